// The publisher's signing tool for the update information file (clt.inf).
//   vel-sign-update keygen <secret-key-file>        makes a key pair: the secret key goes into
//                                                  the new file (private to the user), the public
//                                                  key (base64) is printed for "updatepubkey"
//   vel-sign-update sign <secret-key-file> <clt.inf> signs the file in place (an old signature
//                                                  is replaced)
//   vel-sign-update verify <public-key> <clt.inf>    checks a signed file
#include "core/AutoUpgrader.h"
#include "platform/db/FileSafety.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: vel-sign-update keygen <secret-key-file>\n"
               "       vel-sign-update sign <secret-key-file> <information-file>\n"
               "       vel-sign-update verify <public-key-base64> <information-file>\n",
               stderr);
    return 2;
}

bool readFile(const QString &path, QByteArray *bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 3 && a.at(1) == QLatin1String("keygen")) {
        QByteArray pub, sec;
        NewUpdateSigningKeys(&pub, &sec);
        if (!vdb::createPrivateFile(a.at(2))) {
            std::fprintf(stderr, "cannot create %s (it must not exist)\n", qPrintable(a.at(2)));
            return 1;
        }
        QFile f(a.at(2));
        if (!f.open(QIODevice::WriteOnly) || f.write(sec.toBase64() + "\n") < 0 || !f.flush())
            return 1;
        std::printf("%s\n", pub.toBase64().constData());
        return 0;
    }
    if (a.size() == 4 && a.at(1) == QLatin1String("sign")) {
        QByteArray secText, info;
        if (!readFile(a.at(2), &secText) || !readFile(a.at(3), &info)) {
            std::fputs("cannot read the key or the information file\n", stderr);
            return 1;
        }
        const QByteArray signedFile = SignUpdateInfo(info, QByteArray::fromBase64(secText.trimmed()));
        if (signedFile.isEmpty()) {
            std::fputs("not a secret key\n", stderr);
            return 1;
        }
        QSaveFile out(a.at(3));
        if (!out.open(QIODevice::WriteOnly) || out.write(signedFile) != signedFile.size() || !out.commit()) {
            std::fputs("cannot write the information file\n", stderr);
            return 1;
        }
        return 0;
    }
    if (a.size() == 4 && a.at(1) == QLatin1String("verify")) {
        QByteArray info;
        QString error;
        if (!readFile(a.at(3), &info))
            return 1;
        if (!VerifyUpdateInfo(info, QByteArray::fromBase64(a.at(2).toLatin1()), nullptr, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        std::puts("signature good");
        return 0;
    }
    return usage();
}
