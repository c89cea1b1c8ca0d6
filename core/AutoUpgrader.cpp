#include "AutoUpgrader.h"
#include "Clt_DM2.h"
#include "ErrorLog.h"
#include "Globals.h"

#include "platform/db/FileSafety.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qint64 kMaxDownload = 512LL * 1024 * 1024;

// Reads one address; false with the reason when it gave no whole answer with status 200, or
// one longer than maxBytes (stopped as soon as its length is known to be more).
bool fetch(const QString &address, int timeoutMs, qint64 maxBytes, QByteArray *body, QString *error)
{
    const QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty()) {
        *error = QStringLiteral("地址无效：%1").arg(address);
        return false;
    }
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.get(req);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool tooBig = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooBig = true;
            reply->abort();
        }
    });
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    if (tooBig)
        *error = QStringLiteral("文件太大");
    else if (reply->error() != QNetworkReply::NoError)
        *error = reply->errorString();
    else if (url.scheme().startsWith(QLatin1String("http")) && status != 200)
        *error = QStringLiteral("服务器应答 %1").arg(status);
    else if (reply->bytesAvailable() > maxBytes)
        *error = QStringLiteral("文件太大");
    else {
        *body = reply->readAll();
        ok = true;
    }
    delete reply;
    return ok;
}

QString fileNameOf(const QString &address)
{
    return QUrl(address).fileName();
}

const QByteArray kSignatureSection = "[Signature]";

// Where the signature section starts (the start of its line), or -1.
qsizetype signatureStart(const QByteArray &file)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = file.indexOf(kSignatureSection, from);
        if (at < 0)
            return -1;
        if (at == 0 || file.at(at - 1) == '\n')
            return at;
        from = at + 1;
    }
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

// ---------------------------------------------------------------------------

bool ParseUpdateInfo(const QByteArray &text, UpdateInfo *info, QString *error)
{
    UpdateInfo out;
    QString section;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("update")) {
            const QString k = key.toLower();
            if (k == QLatin1String("versionnumber"))
                out.versionNumber = value;
            else if (k == QLatin1String("versiondate"))
                out.versionDate = value;
            else if (k == QLatin1String("notes"))
                out.notes = QString(value).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        } else if (section == QLatin1String("sha256")) {
            out.sha256.insert(key.toLower(), value.toLower().toLatin1());
        }
    }
    if (out.versionNumber.isEmpty() || CompareVersionNumbers(out.versionNumber, QStringLiteral("0")) < 0) {
        if (error)
            *error = QStringLiteral("升级信息文件中没有有效的版本号");
        return false;
    }
    *info = out;
    return true;
}

int CompareVersionNumbers(const QString &a, const QString &b)
{
    auto parse = [](const QString &s, bool *ok) {
        QVector<qlonglong> parts;
        *ok = !s.trimmed().isEmpty();
        for (const QString &p : s.trimmed().split(QLatin1Char('.'))) {
            bool n = false;
            const qlonglong v = p.toLongLong(&n);
            if (!n || v < 0 || p.isEmpty()) {
                *ok = false;
                break;
            }
            parts << v;
        }
        return parts;
    };
    bool okA = false, okB = false;
    QVector<qlonglong> pa = parse(a, &okA), pb = parse(b, &okB);
    if (!okA || !okB)
        return okA == okB ? 0 : (okA ? 1 : -1);
    const int n = std::max(pa.size(), pb.size());
    pa.resize(n);
    pb.resize(n);
    for (int i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

QByteArray Sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool VerifyUpdateInfo(const QByteArray &file, const QByteArray &publicKey, QByteArray *signedPart, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!sodiumReady())
        return fail(QStringLiteral("无法初始化签名库"));
    if (publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return fail(QStringLiteral("没有有效的升级签名公钥"));
    if (file.size() > kMaxUpdateInfoBytes)
        return fail(QStringLiteral("文件太大"));
    const qsizetype at = signatureStart(file);
    if (at < 0)
        return fail(QStringLiteral("升级信息文件没有签名"));
    QByteArray signature;
    for (const QByteArray &raw : file.mid(at + kSignatureSection.size()).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.toLower().startsWith("ed25519="))
            signature = QByteArray::fromBase64(line.mid(8), QByteArray::AbortOnBase64DecodingErrors);
    }
    const QByteArray body = file.left(at);
    if (signature.size() != int(crypto_sign_BYTES)
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
               != 0)
        return fail(QStringLiteral("升级信息文件的签名无效"));
    if (signedPart)
        *signedPart = body;
    return true;
}

QByteArray SignUpdateInfo(const QByteArray &file, const QByteArray &secretKey)
{
    if (!sodiumReady() || secretKey.size() != int(crypto_sign_SECRETKEYBYTES))
        return QByteArray();
    QByteArray body = file;
    const qsizetype at = signatureStart(body);
    if (at >= 0)
        body.truncate(at);
    if (!body.isEmpty() && !body.endsWith('\n'))
        body += '\n';
    QByteArray signature(int(crypto_sign_BYTES), Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(body.constData()), size_t(body.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return body + kSignatureSection + "\nEd25519=" + signature.toBase64() + "\n";
}

void NewUpdateSigningKeys(QByteArray *publicKey, QByteArray *secretKey)
{
    sodiumReady();
    publicKey->resize(int(crypto_sign_PUBLICKEYBYTES));
    secretKey->resize(int(crypto_sign_SECRETKEYBYTES));
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey->data()),
                        reinterpret_cast<unsigned char *>(secretKey->data()));
}

QByteArray DefaultUpdatePublicKey()
{
    return QByteArray::fromBase64("Vspb1QWl7jPZq3KlS+g647/q02gvc3kPYPI1mYv4ua4=");
}

QByteArray UpdatePublicKey()
{
    const QString setting = ProgramIniValue(QStringLiteral("updatepubkey")).trimmed();
    if (setting.isEmpty())
        return DefaultUpdatePublicKey();
    const QByteArray key = QByteArray::fromBase64(setting.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return key.size() == int(crypto_sign_PUBLICKEYBYTES) ? key : QByteArray();
}

// ---------------------------------------------------------------------------

QString TAutoUpgrader::NoInfoFileText()
{
    return QStringLiteral("无法获取升级信息，请检查网络连接后再试！");
}

QString TAutoUpgrader::NoUpdateText()
{
    return QStringLiteral("当前已是最新版本，无需升级！");
}

QString TAutoUpgrader::AskText(const UpdateInfo &info)
{
    QString s = QStringLiteral("发现新版本（版本号：%1").arg(info.versionNumber);
    if (!info.versionDate.isEmpty())
        s += QStringLiteral("，发布日期：%1").arg(info.versionDate);
    s += QStringLiteral("），是否立即升级？");
    if (!info.notes.isEmpty())
        s += QStringLiteral("\r\n\r\n") + info.notes;
    s += QStringLiteral("\r\n\r\n升级时系统将退出。");
    return s;
}

QString TAutoUpgrader::DownloadFailedText()
{
    return QStringLiteral("下载升级程序失败，请稍后再试！");
}

QString TAutoUpgrader::ChecksumMismatchText()
{
    return QStringLiteral("升级程序校验失败，文件可能已被篡改，已取消升级！");
}

QString TAutoUpgrader::BadSignatureText()
{
    return QStringLiteral("升级信息文件的签名无效，可能已被篡改，已取消升级！");
}

QString TAutoUpgrader::SetupFailedText()
{
    return QStringLiteral("无法启动升级程序！");
}

void TAutoUpgrader::Configure(const TClt_DM1 &dm)
{
    VersionNumber = dm.updateVersion();
    InfoFileFiles = dm.updateFileList();
    InfoFileURL = dm.updateInfoUrl();
    PublicKey = UpdatePublicKey();
}

void TAutoUpgrader::message(int kind, const QString &text)
{
    if ((kind == 0 || (ShowMessages & kind)) && OnMessage)
        OnMessage(text);
}

TAutoUpgrader::Outcome TAutoUpgrader::CheckUpdate()
{
    LastInfo = UpdateInfo();
    DownloadedFiles.clear();
    LastError.clear();

    QByteArray body;
    QString error;
    UpdateInfo info;
    if (!fetch(InfoFileURL, TimeoutMs, kMaxUpdateInfoBytes, &body, &error)) {
        LastError = error;
        message(mNoInfoFile, NoInfoFileText());
        return NoInfoFile;
    }
    // Only what the publisher signed is read; a file without a valid signature is refused
    // before anything of it is believed.
    QByteArray signedPart;
    if (!VerifyUpdateInfo(body, PublicKey, &signedPart, &error)) {
        LastError = error;
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20005"), LastError);
        message(0, BadSignatureText());
        return BadSignature;
    }
    if (!ParseUpdateInfo(signedPart, &info, &error)) {
        LastError = error;
        message(mNoInfoFile, NoInfoFileText());
        return NoInfoFile;
    }
    LastInfo = info;
    if (CompareVersionNumbers(info.versionNumber, VersionNumber) <= 0) {
        message(mNoUpdateAvailable, NoUpdateText());
        return NoUpdate;
    }
    if ((ShowMessages & mAskUpgrade) && OnAskUpgrade && !OnAskUpgrade(info))
        return Declined;

    // Download every file and hold it to its published checksum before anything is written,
    // into a folder only this user can enter: nobody can swap the file before it starts.
    QString folder = DownloadFolder;
    std::unique_ptr<QTemporaryDir> runFolder;
    if (folder.isEmpty()) {
        runFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/VEL63Clt-update-XXXXXX"));
        folder = runFolder->isValid() ? runFolder->path() : QString();
    }
    if (folder.isEmpty() || !vdb::makePrivateFolder(folder)) {
        LastError = QStringLiteral("无法建立文件夹：%1").arg(folder);
        message(0, DownloadFailedText());
        return DownloadFailed;
    }
    struct Got {
        QString path;
        QByteArray bytes;
    };
    QVector<Got> got;
    for (const QString &address : InfoFileFiles) {
        const QString name = fileNameOf(address);
        QByteArray bytes;
        if (name.isEmpty() || !fetch(address, TimeoutMs, kMaxDownload, &bytes, &error)) {
            LastError = error;
            message(0, DownloadFailedText());
            return DownloadFailed;
        }
        const QByteArray expected = info.sha256.value(name.toLower());
        if (expected.isEmpty() || Sha256Hex(bytes) != expected) {
            LastError = expected.isEmpty() ? QStringLiteral("升级信息文件中没有 %1 的校验值").arg(name)
                                           : QStringLiteral("%1 的校验值不符").arg(name);
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20005"), LastError);
            message(0, ChecksumMismatchText());
            return ChecksumMismatch;
        }
        got.push_back({folder + QLatin1Char('/') + name, bytes});
    }
    for (const Got &g : got) {
        QSaveFile f(g.path);
        if (!QFileInfo::exists(g.path))
            vdb::createPrivateFile(g.path);   // a rewrite keeps the rights of the file it replaces
        if (!f.open(QIODevice::WriteOnly) || f.write(g.bytes) != g.bytes.size() || !f.commit()) {
            LastError = QStringLiteral("无法写入文件：%1").arg(g.path);
            message(0, DownloadFailedText());
            return DownloadFailed;
        }
        QFile::setPermissions(g.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DownloadedFiles << g.path;
    }
    if (DownloadedFiles.isEmpty()) {
        LastError = QStringLiteral("没有升级文件");
        message(0, DownloadFailedText());
        return DownloadFailed;
    }
    // Nothing between the check and the start may have changed the file.
    {
        QFile f(DownloadedFiles.first());
        const QByteArray expected = info.sha256.value(fileNameOf(InfoFileFiles.first()).toLower());
        if (!f.open(QIODevice::ReadOnly) || Sha256Hex(f.readAll()) != expected) {
            LastError = QStringLiteral("升级程序在启动前被改动");
            message(0, ChecksumMismatchText());
            return ChecksumMismatch;
        }
    }
    const QString setup = DownloadedFiles.first();
    const bool started = OnRunSetup ? OnRunSetup(setup)
                                    : QProcess::startDetached(setup, {}, QFileInfo(setup).absolutePath());
    if (!started) {
        LastError = QStringLiteral("无法启动：%1").arg(setup);
        message(0, SetupFailedText());
        return SetupFailed;
    }
    if (runFolder)
        runFolder->setAutoRemove(false);   // the setup program runs from it
    return SetupStarted;
}
