// The settings file VEL63Clt.ini: read while it is of a sane size; one too large is never
// read, is set aside at start with a message naming it, and the defaults (the database key
// too) apply. Files are made by the test in a temporary program folder.
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A settings file holding dbkey and timeserver, padded with a comment to `size` bytes.
QByteArray iniOfSize(qint64 size)
{
    QByteArray b("[General]\ndbkey=s3cret\ntimeserver=ntp.example\n");
    const qint64 pad = size - b.size() - 2;
    if (pad > 0)
        b += ';' + QByteArray(pad, 'x') + '\n';
    return b;
}

} // namespace

class TestProgramIni : public QObject {
    Q_OBJECT
private slots:
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("a few settings") << qint64(0) << true;
        QTest::newRow("a few KB") << qint64(4096) << true;
        QTest::newRow("at the limit") << kMaxProgramIniBytes << true;
        QTest::newRow("one byte past the limit") << kMaxProgramIniBytes + 1 << false;
        QTest::newRow("two MB") << 2 * kMaxProgramIniBytes << false;
    }
    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        InitGlobals(dir.path());
        const QByteArray content = iniOfSize(size);
        QVERIFY(content.size() >= size);
        {
            QFile f(ProgramIniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(ProgramIniTooLarge(), !read);
        // Before the start sets it aside, a file too large is not read: no setting is there.
        QCOMPARE(ProgramIniValue(QStringLiteral("timeserver")), read ? QStringLiteral("ntp.example") : QString());
        QCOMPARE(DbKey(), read ? QStringLiteral("s3cret") : DefaultDbKey());

        const QString message = SetAsideOversizeProgramIni();
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("VEL63Clt.ini.*.toolarge")}, QDir::Files);
        if (read) {
            QCOMPARE(message, QString());
            QVERIFY(aside.isEmpty());
            QCOMPARE(QFileInfo(ProgramIniPath()).size(), qint64(content.size()));
            return;
        }
        // Set aside whole under a new name the message gives; the defaults apply from then on.
        QCOMPARE(aside.size(), 1);
        const QString asidePath = dir.filePath(aside.first());
        QCOMPARE(QFileInfo(asidePath).size(), qint64(content.size()));
        QVERIFY(!QFileInfo::exists(ProgramIniPath()));
        QVERIFY(message.contains(QDir::toNativeSeparators(ProgramIniPath())));
        QVERIFY(message.contains(QDir::toNativeSeparators(asidePath)));
        QVERIFY(message.contains(QStringLiteral("默认设置")));
        QCOMPARE(DbKey(), DefaultDbKey());
        QCOMPARE(ProgramIniValue(QStringLiteral("timeserver")), QString());
        QCOMPARE(SetAsideOversizeProgramIni(), QString());
    }

    // Whatever is not a regular file under the settings file's name is never opened (a pipe
    // would hold the start for good, a device be read without end): the defaults apply, and
    // the start sets it aside with a message naming it.
    void notAFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a link to /dev/zero") << "zero";
    }
    void notAFileIsNeverOpened()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        InitGlobals(dir.path());
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(ProgramIniPath()).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), ProgramIniPath()));
        QVERIFY(ProgramIniUnreadable());
        QCOMPARE(ProgramIniValue(QStringLiteral("timeserver")), QString());
        QCOMPARE(DbKey(), DefaultDbKey());
        const QString message = SetAsideOversizeProgramIni();
        QVERIFY2(message.startsWith(QStringLiteral("设置文件不是普通文件，没有读取：")), qPrintable(message));
        QVERIFY(message.contains(QDir::toNativeSeparators(ProgramIniPath())));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("VEL63Clt.ini.*.notafile")}, QDir::System | QDir::Files).size(),
                 1);
        QVERIFY(!QFileInfo::exists(ProgramIniPath()));
        QCOMPARE(SetAsideOversizeProgramIni(), QString());
    }
};

QTEST_GUILESS_MAIN(TestProgramIni)
#include "tst_programini.moc"
