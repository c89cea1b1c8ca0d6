#pragma once
// The online update: reads the information file that the update server publishes, checks
// the publisher's Ed25519 signature on it, compares its version number with this program's,
// downloads the setup program into a private folder made for the run and starts it, but only
// when the file's SHA-256 equals the one the signed information file publishes for it. The
// transport may be plain HTTP: whoever answers for the host cannot sign.
//
// The information file (UTF-8 text, "key=value" lines in sections; '#' and ';' start comments):
//   [Update]
//   VersionNumber=2
//   VersionDate=2021-08-01
//   Notes=修正了……(\n in the text for a line break)
//   [SHA256]
//   cltupdate.exe=<64 hex digits>
//   [Signature]
//   Ed25519=<base64 of the signature>
// Each file of the update's file list must have its SHA-256 line. The signature covers every
// byte before the line "[Signature]", which comes last; the program holds only the public
// key (the setting "updatepubkey" of VEL63Clt.ini, base64, else the built-in one), the
// publisher keeps the secret key (tools/vel-sign-update signs a file).
//
// CheckUpdate is blocking (it runs its own event loop for the downloads); the main window
// runs it on a worker and hands the questions and messages to the UI thread through the hooks.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TClt_DM1;

struct UpdateInfo {
    QString versionNumber;
    QString versionDate;
    QString notes;
    QHash<QString, QByteArray> sha256;   // file name (lower case) -> SHA-256, lower-case hex
};

// Parses an information file; false with the reason when it is not one.
bool ParseUpdateInfo(const QByteArray &text, UpdateInfo *info, QString *error);
// Compares dotted version numbers numerically ("1.10" > "1.9"); -1, 0, 1. A text that is not
// a version number compares as lower than any version number.
int CompareVersionNumbers(const QString &a, const QString &b);
// The SHA-256 of bytes, lower-case hex.
QByteArray Sha256Hex(const QByteArray &bytes);

// The longest information file: a real one holds a few lines (a few hundred bytes). A longer
// one is refused as soon as its length is known, before it is read whole or split into lines.
constexpr qint64 kMaxUpdateInfoBytes = 64 * 1024;

// The signed part of an information file when its signature section holds a valid Ed25519
// signature of it under publicKey (32 bytes); false with the reason otherwise ("文件太大"
// for a file longer than kMaxUpdateInfoBytes).
bool VerifyUpdateInfo(const QByteArray &file, const QByteArray &publicKey, QByteArray *signedPart, QString *error);
// The file signed with secretKey (64 bytes, libsodium's form): any signature section is
// dropped, the text ends with a line break, and the new section is appended.
QByteArray SignUpdateInfo(const QByteArray &file, const QByteArray &secretKey);
// A new key pair (public 32 bytes, secret 64 bytes).
void NewUpdateSigningKeys(QByteArray *publicKey, QByteArray *secretKey);
// The public key the program trusts: the setting "updatepubkey" (base64) of VEL63Clt.ini,
// else DefaultUpdatePublicKey(). Empty when the setting is not a key.
QByteArray UpdatePublicKey();
QByteArray DefaultUpdatePublicKey();

class TAutoUpgrader {
public:
    // Messages the check shows besides its failures (ShowMessages is a set of them).
    enum Message { mAskUpgrade = 0x1, mNoInfoFile = 0x2, mNoUpdateAvailable = 0x4 };
    enum Outcome {
        NoInfoFile,        // the information file could not be read or is not one
        BadSignature,      // the information file is unsigned or not signed by the publisher
        NoUpdate,          // the published version is not newer
        Declined,          // the user did not want the update
        DownloadFailed,    // a file could not be downloaded
        ChecksumMismatch,  // a downloaded file is not the published one; nothing was run
        SetupFailed,       // the setup program would not start
        SetupStarted       // the setup program runs; the program should close now
    };

    QString VersionNumber = QStringLiteral("1");
    QDate VersionDate = QDate(2021, 7, 23);
    QString InfoFileURL;
    QStringList InfoFileFiles;     // the files of the update (addresses)
    int ShowMessages = 0;
    int TimeoutMs = 30000;         // per request
    QString DownloadFolder;        // empty: a new private folder in the system's temporary folder
    QByteArray PublicKey;          // the publisher's Ed25519 public key (32 bytes)

    // Hooks, called on the thread that runs CheckUpdate:
    std::function<bool(const UpdateInfo &)> OnAskUpgrade;     // true: go on (without it: go on)
    std::function<void(const QString &)> OnMessage;           // an information text
    // Starts the setup program (the first file); true when it started. Without it the file
    // is made executable and started detached.
    std::function<bool(const QString &file)> OnRunSetup;

    // Takes the version number and the addresses that the data module builds from the update
    // host setting.
    void Configure(const TClt_DM1 &dataModule);

    Outcome CheckUpdate();

    // What the last check read and wrote.
    UpdateInfo LastInfo;
    QStringList DownloadedFiles;
    QString LastError;

    // Message texts.
    static QString NoInfoFileText();
    static QString NoUpdateText();
    static QString AskText(const UpdateInfo &info);
    static QString DownloadFailedText();
    static QString ChecksumMismatchText();
    static QString BadSignatureText();
    static QString SetupFailedText();

private:
    void message(int kind, const QString &text);
};
