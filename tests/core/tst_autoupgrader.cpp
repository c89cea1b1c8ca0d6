// The online update against a small HTTP server on 127.0.0.1 run by the test: the
// information file and its publisher's signature, the version comparison, and the setup
// program that runs only when its SHA-256 is the one the signed file publishes.
#include "LocalServers.h"
#include "TestSupport.h"

#include "core/AutoUpgrader.h"
#include "core/Clt_DM2.h"
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

const QString kInfoPath = QStringLiteral("/down/upload/soft/x86/6.3/c/clt.inf");
const QString kSetupPath = QStringLiteral("/down/upload/soft/x86/6.3/c/cltupdate.exe");

// The publisher's key pair of the test; the program folder's setting names the public key.
QByteArray gPublicKey, gSecretKey;

QByteArray unsignedInfoFile(const QString &version, const QByteArray &sha)
{
    QByteArray s = "# update information\n[Update]\nVersionNumber=" + version.toUtf8()
                   + "\nVersionDate=2021-08-01\nNotes=修正了打印\\n新增了导出\n";
    if (!sha.isEmpty())
        s += "[SHA256]\ncltupdate.exe=" + sha.toUpper() + "\n";
    return s;
}

QByteArray infoFile(const QString &version, const QByteArray &sha)
{
    return SignUpdateInfo(unsignedInfoFile(version, sha), gSecretKey);
}

} // namespace

class TestAutoUpgrader : public QObject {
    Q_OBJECT
    HttpTestServer server;
    QTemporaryDir programDir;
    std::unique_ptr<TClt_DM1> dm;
    QString host;
    const QByteArray setup = QByteArray("#!/bin/sh\necho setup\n") + QByteArray(5000, 'S');
    std::unique_ptr<QTemporaryDir> downloads;

    TAutoUpgrader make(QStringList *messages, QStringList *started, bool agree = true)
    {
        TAutoUpgrader u;
        u.Configure(*dm);
        u.DownloadFolder = downloads->path() + QStringLiteral("/update");
        u.TimeoutMs = 5000;
        u.ShowMessages = TAutoUpgrader::mAskUpgrade | TAutoUpgrader::mNoInfoFile | TAutoUpgrader::mNoUpdateAvailable;
        u.OnMessage = [messages](const QString &m) { messages->append(m); };
        u.OnAskUpgrade = [agree](const UpdateInfo &) { return agree; };
        u.OnRunSetup = [started](const QString &f) {
            started->append(f);
            return true;
        };
        return u;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(programDir.isValid());
        InitGlobals(programDir.path());
        server.start();
        host = QStringLiteral("http://127.0.0.1:%1").arg(server.waitForPort());
        server.setBody(kSetupPath, setup);
        NewUpdateSigningKeys(&gPublicKey, &gSecretKey);
        QSettings ini(programDir.filePath(QStringLiteral("VEL63Clt.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("updatehost"), host + QLatin1Char('/'));
        ini.setValue(QStringLiteral("updatepubkey"), QString::fromLatin1(gPublicKey.toBase64()));
        ini.sync();
        dm = std::make_unique<TClt_DM1>();
    }
    void cleanupTestCase() { server.stop(); }
    void init() { downloads = std::make_unique<QTemporaryDir>(); }

    // The update host is a setting of VEL63Clt.ini; the data module builds the addresses.
    void addressesFromTheHostSetting()
    {
        TAutoUpgrader u;
        u.Configure(*dm);
        QCOMPARE(u.InfoFileURL, host + kInfoPath);
        QCOMPARE(u.InfoFileFiles, QStringList{host + kSetupPath});
        QCOMPARE(u.VersionNumber, QStringLiteral("1"));
        QCOMPARE(u.PublicKey, gPublicKey);   // the setting; without it the built-in key
    }

    void publicKeySetting()
    {
        QSettings ini(programDir.filePath(QStringLiteral("VEL63Clt.ini")), QSettings::IniFormat);
        ini.remove(QStringLiteral("updatepubkey"));
        ini.sync();
        QCOMPARE(UpdatePublicKey(), DefaultUpdatePublicKey());
        QCOMPARE(DefaultUpdatePublicKey().size(), 32);
        ini.setValue(QStringLiteral("updatepubkey"), QStringLiteral("not a key"));
        ini.sync();
        QCOMPARE(UpdatePublicKey(), QByteArray());   // trusts nothing rather than the default
        ini.setValue(QStringLiteral("updatepubkey"), QString::fromLatin1(gPublicKey.toBase64()));
        ini.sync();
        QCOMPARE(UpdatePublicKey(), gPublicKey);
    }

    void signatureCoversEveryByteBeforeIt()
    {
        const QByteArray body = unsignedInfoFile(QStringLiteral("2"), Sha256Hex(setup));
        const QByteArray file = SignUpdateInfo(body, gSecretKey);
        QByteArray part;
        QString error;
        QVERIFY(VerifyUpdateInfo(file, gPublicKey, &part, &error));
        QCOMPARE(part, body);
        QCOMPARE(SignUpdateInfo(file, gSecretKey), file);   // signing again replaces the signature
        QByteArray other = file;
        other.replace("VersionNumber=2", "VersionNumber=3");
        QVERIFY(!VerifyUpdateInfo(other, gPublicKey, &part, &error));
        QVERIFY(!VerifyUpdateInfo(body, gPublicKey, &part, &error));
        QVERIFY(!VerifyUpdateInfo(file, QByteArray(), &part, &error));
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("newer") << "2" << "1" << 1;
        QTest::newRow("same") << "1" << "1" << 0;
        QTest::newRow("older") << "1" << "2" << -1;
        QTest::newRow("numeric, not text") << "1.10" << "1.9" << 1;
        QTest::newRow("trailing zero") << "1.0" << "1" << 0;
        QTest::newRow("not a version") << "abc" << "1" << -1;
        QTest::newRow("empty") << "" << "1" << -1;
    }
    void versionComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(CompareVersionNumbers(a, b), result);
    }

    void infoFileParsed()
    {
        UpdateInfo info;
        QString error;
        QVERIFY(ParseUpdateInfo(infoFile(QStringLiteral("3"), Sha256Hex(setup)), &info, &error));
        QCOMPARE(info.versionNumber, QStringLiteral("3"));
        QCOMPARE(info.versionDate, QStringLiteral("2021-08-01"));
        QCOMPARE(info.notes, QStringLiteral("修正了打印\n新增了导出"));
        QCOMPARE(info.sha256.value(QStringLiteral("cltupdate.exe")), Sha256Hex(setup));
        QVERIFY(!ParseUpdateInfo("<html>404</html>", &info, &error));
    }

    void goodSetupIsDownloadedAndRun()
    {
        server.setBody(kInfoPath, infoFile(QStringLiteral("2"), Sha256Hex(setup)));
        QStringList messages, started;
        TAutoUpgrader u = make(&messages, &started);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::SetupStarted);
        QCOMPARE(started.size(), 1);
        QFile f(started.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), setup);
        QVERIFY(QFileInfo(started.first()).isExecutable());
        QCOMPARE(fileMode(started.first()), 0700);
        QCOMPARE(messages, QStringList());
    }

    // Whoever answers for the update host can change the information file but cannot sign
    // it: nothing is downloaded and nothing runs.
    void infoFileNotSignedByThePublisherIsRefused_data()
    {
        QTest::addColumn<QByteArray>("served");
        const QByteArray evil = QByteArray("#!/bin/sh\necho evil\n");
        const QByteArray good = SignUpdateInfo(unsignedInfoFile(QStringLiteral("2"), Sha256Hex(setup)), gSecretKey);
        QTest::newRow("unsigned") << unsignedInfoFile(QStringLiteral("2"), Sha256Hex(evil));
        QByteArray tampered = good;
        tampered.replace(Sha256Hex(setup).toUpper(), Sha256Hex(evil).toUpper());
        QTest::newRow("checksum changed after signing") << tampered;
        QByteArray otherPub, otherSec;
        NewUpdateSigningKeys(&otherPub, &otherSec);
        QTest::newRow("signed with another key")
            << SignUpdateInfo(unsignedInfoFile(QStringLiteral("2"), Sha256Hex(evil)), otherSec);
        QByteArray cut = good;
        cut.chop(10);
        QTest::newRow("signature cut short") << cut;
    }
    void infoFileNotSignedByThePublisherIsRefused()
    {
        QFETCH(QByteArray, served);
        server.setBody(kInfoPath, served);
        server.setBody(kSetupPath, QByteArray("#!/bin/sh\necho evil\n"));
        QStringList messages, started;
        TAutoUpgrader u = make(&messages, &started);
        const int before = server.requested().count(kSetupPath);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::BadSignature);
        server.setBody(kSetupPath, setup);
        QCOMPARE(started, QStringList());
        QCOMPARE(messages, QStringList{TAutoUpgrader::BadSignatureText()});
        QCOMPARE(server.requested().count(kSetupPath), before);   // nothing downloaded
    }

    // Lines added after the signature are not signed and never read.
    void linesAfterTheSignatureAreIgnored()
    {
        const QByteArray evil = QByteArray("#!/bin/sh\necho evil\n");
        server.setBody(kInfoPath, infoFile(QStringLiteral("2"), Sha256Hex(setup)) + "[SHA256]\ncltupdate.exe="
                                      + Sha256Hex(evil) + "\n");
        server.setBody(kSetupPath, evil);
        QStringList messages, started;
        TAutoUpgrader u = make(&messages, &started);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::ChecksumMismatch);
        server.setBody(kSetupPath, setup);
        QCOMPARE(started, QStringList());
    }

    // Without a chosen folder the download goes to a new folder only this user can enter.
    void downloadGoesToAPrivateFolderOfTheRun()
    {
        server.setBody(kInfoPath, infoFile(QStringLiteral("2"), Sha256Hex(setup)));
        QStringList messages, started;
        TAutoUpgrader u = make(&messages, &started);
        u.DownloadFolder.clear();
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::SetupStarted);
        QCOMPARE(started.size(), 1);
        const QString folder = QFileInfo(started.first()).absolutePath();
        QVERIFY(folder.startsWith(QDir::tempPath() + QStringLiteral("/VEL63Clt-update-")));
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(started.first()), 0700);
        TAutoUpgrader second = make(&messages, &started);
        second.DownloadFolder.clear();
        QCOMPARE(second.CheckUpdate(), TAutoUpgrader::SetupStarted);
        QVERIFY(QFileInfo(started.last()).absolutePath() != folder);   // a new one for each run
        for (const QString &f : started)
            QDir(QFileInfo(f).absolutePath()).removeRecursively();
    }

    void tamperedSetupNeverRuns_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QByteArray>("published");
        QTest::newRow("a byte changed") << QByteArray(setup).replace(10, 1, "X") << Sha256Hex(setup);
        QTest::newRow("cut short") << setup.left(100) << Sha256Hex(setup);
        QTest::newRow("no checksum published") << setup << QByteArray();
    }
    void tamperedSetupNeverRuns()
    {
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, published);
        server.setBody(kSetupPath, served);
        server.setBody(kInfoPath, infoFile(QStringLiteral("2"), published));
        QStringList messages, started;
        TAutoUpgrader u = make(&messages, &started);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::ChecksumMismatch);
        server.setBody(kSetupPath, setup);
        QCOMPARE(started, QStringList());
        QCOMPARE(messages, QStringList{TAutoUpgrader::ChecksumMismatchText()});
        QVERIFY(!QFileInfo::exists(u.DownloadFolder + QStringLiteral("/cltupdate.exe")));
    }

    void noNewerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("messages");
        QTest::newRow("same, reported") << "1" << int(TAutoUpgrader::mNoUpdateAvailable) << 1;
        QTest::newRow("older, reported") << "0.9" << int(TAutoUpgrader::mNoUpdateAvailable) << 1;
        QTest::newRow("same, silent") << "1" << 0 << 0;
    }
    void noNewerVersion()
    {
        QFETCH(QString, version);
        QFETCH(int, flags);
        QFETCH(int, messages);
        server.setBody(kInfoPath, infoFile(version, Sha256Hex(setup)));
        QStringList shown, started;
        TAutoUpgrader u = make(&shown, &started);
        u.ShowMessages = flags;
        const int before = server.requested().count(kSetupPath);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::NoUpdate);
        QCOMPARE(shown.size(), messages);
        QCOMPARE(started, QStringList());
        QCOMPARE(server.requested().count(kSetupPath), before);   // nothing downloaded
    }

    void missingInfoFile()
    {
        QStringList shown, started;
        TAutoUpgrader u = make(&shown, &started);
        u.InfoFileURL = host + QStringLiteral("/nothing/here.inf");
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::NoInfoFile);
        QCOMPARE(shown, QStringList{TAutoUpgrader::NoInfoFileText()});
        u.InfoFileURL = QStringLiteral("http://127.0.0.1:1/clt.inf");   // nobody listens
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::NoInfoFile);
    }

    // An information file longer than a real one can be is refused as soon as its length is
    // known, before it is read whole or split into lines; one at the limit is read.
    void oversizedInfoFileIsRefusedUnread_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the limit") << kMaxUpdateInfoBytes << true;
        QTest::newRow("one byte more") << kMaxUpdateInfoBytes + 1 << false;
        QTest::newRow("8 MB of line breaks") << qint64(8 << 20) << false;
    }
    void oversizedInfoFileIsRefusedUnread()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        const QByteArray plain = unsignedInfoFile(QStringLiteral("2"), Sha256Hex(setup));
        const qint64 signature = SignUpdateInfo(plain, gSecretKey).size() - plain.size();
        // line breaks before the signed lines: the signature stays valid
        const QByteArray served = SignUpdateInfo(QByteArray(size - signature - plain.size(), '\n') + plain, gSecretKey);
        QCOMPARE(qint64(served.size()), size);
        server.setBody(kInfoPath, served);
        QStringList shown, started;
        TAutoUpgrader u = make(&shown, &started, false);
        const int before = server.requested().count(kSetupPath);
        if (read) {
            QCOMPARE(u.CheckUpdate(), TAutoUpgrader::Declined);
            return;
        }
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::NoInfoFile);
        QCOMPARE(u.LastError, QStringLiteral("文件太大"));
        QCOMPARE(shown, QStringList{TAutoUpgrader::NoInfoFileText()});
        QCOMPARE(server.requested().count(kSetupPath), before);
        QCOMPARE(started, QStringList());
        // the check of the signature refuses it by its length alone
        QString error;
        QVERIFY(!VerifyUpdateInfo(served, gPublicKey, nullptr, &error));
        QCOMPARE(error, QStringLiteral("文件太大"));
    }

    void declinedUpdateDownloadsNothing()
    {
        server.setBody(kInfoPath, infoFile(QStringLiteral("2"), Sha256Hex(setup)));
        QStringList shown, started;
        TAutoUpgrader u = make(&shown, &started, false);
        const int before = server.requested().count(kSetupPath);
        QCOMPARE(u.CheckUpdate(), TAutoUpgrader::Declined);
        QCOMPARE(server.requested().count(kSetupPath), before);
        QCOMPARE(started, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAutoUpgrader)
#include "tst_autoupgrader.moc"
