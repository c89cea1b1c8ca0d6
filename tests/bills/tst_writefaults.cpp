// Writes that meet a fault of the file: a full disk, a read-only data file or folder, a write
// lock held by another copy of the program, a data file removed, replaced or emptied under
// the running program. Every write path says its own failure text and then the reason in Chinese, and
// nothing is reported saved that the data file does not hold.
//
// The full disk is a small file system of its own and the read-only file an immutable one:
// both need root (the tests run as root, where file rights do not stop a write) and are
// skipped elsewhere.

#include "BillFixture.h"
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/ImportData.h"
#include "core/Maintenance.h"
#include "data/DataFiles.h"
#include "platform/db/FileSafety.h"
#include "platform/db/WriteFault.h"
#include "platform/grid/GridExport.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace fx;

namespace {

enum Fault { DiskFull, ReadOnly, Busy, Removed, Replaced, Emptied };
enum Path { BillSave, Audit, ChargeSave, MasterSave, Import, Backup, Restore, Compaction, ExportXlsx, ExportText };

QString reason(Fault f)
{
    switch (f) {
    case DiskFull: return QStringLiteral("磁盘空间已满，请清理磁盘后再试。");
    case ReadOnly: return QStringLiteral("文件或其所在的文件夹为只读，无法写入，请检查文件和文件夹的权限后再试。");
    case Busy: return QStringLiteral("数据文件正被其他程序占用，请稍后再试。");
    case Removed:
    case Replaced: return QStringLiteral("数据文件已被删除或替换，本次操作未保存。请重新启动程序，或从备份恢复数据。");
    case Emptied: return QStringLiteral("数据文件已损坏或被清空，本次操作未保存。请退出程序，用最近的备份恢复数据文件。");
    }
    return QString();
}

// Sets or clears the immutable mark of a file or folder (even root can't write into it);
// false where the file system or the user can't.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Takes every byte left on the file system of folder but `leave`.
bool fillUp(const QString &folder, qint64 leave = 0)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (leave > 0) {
        const qint64 room = QStorageInfo(folder).bytesAvailable() - leave;
        return room > 0 && filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(int(room), 'f')) == room;
    }
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (int chunk : {1 << 20, 1 << 16, 1 << 12, 1}) {
        const QByteArray block(chunk, 'f');
        while (filler.write(block) == chunk) {
        }
        filler.unsetError();
    }
    filler.close();
    return true;
}

// The rows of a customer import: a header and n customers.
QVector<QVector<QVariant>> customerRows(int n)
{
    QVector<QVector<QVariant>> rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")}};
    for (int i = 1; i <= n; ++i)
        rows.append({QStringLiteral("K%1").arg(i), QStringLiteral("客户%1").arg(i)});
    return rows;
}

} // namespace

class TestWriteFaults : public QObject {
    Q_OBJECT

    // The program folder of one case, on a small file system of its own for a full disk.
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_program;
    bool m_mounted = false;
    QStringList m_immutable;                 // cleared again in cleanup()
    std::unique_ptr<vdb::Connection> m_other;   // the second copy's connection holding the lock

    QString base(const QString &name) const { return m_base->path() + QLatin1Char('/') + name; }

    // False when the folder can't have a file system of its own here.
    bool makeProgramFolder(bool ownFileSystem)
    {
        m_base = std::make_unique<QTemporaryDir>();
        m_program = base(QStringLiteral("prog"));
        QDir().mkpath(m_program);
        if (ownFileSystem) {
            if (::mount("tmpfs", QFile::encodeName(m_program).constData(), "tmpfs", 0, "size=8m") != 0)
                return false;
            m_mounted = true;
        }
        vdb::Pool::instance().closeAll();
        InitGlobals(m_program);
        ClearOperatorState();
        sOperName = QStringLiteral("管理员");
        const QString made = vdata::createDataFiles(m_program, DefaultDbKey(), true);
        RegisterConnectionDefs();
        return made.isEmpty();
    }

    bool makeImmutable(const QString &path)
    {
        if (!setImmutable(path, true))
            return false;
        m_immutable << path;
        return true;
    }

    // Rows of the tables a write path adds to, as one text.
    static QString tableCounts()
    {
        QStringList n;
        for (const char *t : {"ss_sale", "ss_saledetail", "ac_charge", "aa_company", "aa_unit", "xt_log"})
            n << QString::number(count(QStringLiteral("select count(*) from ") + QLatin1String(t)));
        return n.join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        // A write lock held by another copy is given up on after a short wait here.
        vdb::setBusyTimeout(300);
    }

    void cleanup()
    {
        m_other.reset();
        for (const QString &p : std::as_const(m_immutable))
            setImmutable(p, false);
        m_immutable.clear();
        vdb::Pool::instance().closeAll();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_program).constData(), MNT_DETACH);
        m_mounted = false;
        m_base.reset();
    }

    void failureNamesItsReason_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("failure");   // the path's own text before "\r\n原因："
        auto row = [](const char *name, Fault f, Path p, const char *failure) {
            QTest::newRow(name) << int(f) << int(p) << QString::fromUtf8(failure);
        };
        const char *saveFailed = "保存失败！";
        row("full disk: bill save", DiskFull, BillSave, saveFailed);
        row("full disk: audit", DiskFull, Audit, "审核失败！");
        row("full disk: receipt save", DiskFull, ChargeSave, saveFailed);
        row("full disk: master data", DiskFull, MasterSave, saveFailed);
        row("full disk: import", DiskFull, Import, saveFailed);
        row("full disk: backup", DiskFull, Backup, "备份失败！");
        row("full disk: restore", DiskFull, Restore, "恢复失败，现有数据没有任何改动！");
        row("full disk: compaction", DiskFull, Compaction, "压缩失败！");
        row("full disk: xlsx export", DiskFull, ExportXlsx, "");
        row("full disk: text export", DiskFull, ExportText, "");
        row("read-only: bill save", ReadOnly, BillSave, saveFailed);
        row("read-only: audit", ReadOnly, Audit, "审核失败！");
        row("read-only: master data", ReadOnly, MasterSave, saveFailed);
        row("read-only: import", ReadOnly, Import, saveFailed);
        row("read-only: backup", ReadOnly, Backup, "备份失败！");
        row("read-only: restore", ReadOnly, Restore, "恢复失败，现有数据没有任何改动！");
        row("read-only: xlsx export", ReadOnly, ExportXlsx, "");
        row("read-only: text export", ReadOnly, ExportText, "");
        row("busy: bill save", Busy, BillSave, saveFailed);
        row("busy: audit", Busy, Audit, "审核失败！");
        row("busy: receipt save", Busy, ChargeSave, saveFailed);
        row("busy: master data", Busy, MasterSave, saveFailed);
        row("busy: import", Busy, Import, saveFailed);
        row("removed: bill save", Removed, BillSave, saveFailed);
        row("removed: audit", Removed, Audit, "审核失败！");
        row("removed: receipt save", Removed, ChargeSave, saveFailed);
        row("removed: master data", Removed, MasterSave, saveFailed);
        row("removed: import", Removed, Import, saveFailed);
        row("replaced: bill save", Replaced, BillSave, saveFailed);
        row("replaced: audit", Replaced, Audit, "审核失败！");
        row("replaced: master data", Replaced, MasterSave, saveFailed);
        row("emptied: bill save", Emptied, BillSave, saveFailed);
        row("emptied: audit", Emptied, Audit, "审核失败！");
        row("emptied: receipt save", Emptied, ChargeSave, saveFailed);
        row("emptied: master data", Emptied, MasterSave, saveFailed);
    }

    void failureNamesItsReason()
    {
        QFETCH(int, fault);
        QFETCH(int, path);
        QFETCH(QString, failure);
        const Fault f = Fault(fault);
        const Path p = Path(path);
        const bool export_ = p == ExportXlsx || p == ExportText;
        if (!makeProgramFolder(f == DiskFull))
            QSKIP("no file system of its own can be mounted here (needs root)");

        // What each path starts from, written while the file is sound.
        const int customer = addPartner(1001, QStringLiteral("客户甲"), true);
        const Saved bill = newBill(true, customer, {{QStringLiteral("A"), 2, 100}});
        QCOMPARE(bill.msg, QString());
        if (p == ChargeSave)
            QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(bill.id)), QString());
        const QString outside = base(QStringLiteral("outside.bak"));
        if (p == Restore)
            QCOMPARE(BackupDataFile(outside), QString());
        const QString target = f == DiskFull ? m_program + QStringLiteral("/out") : base(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(target));
        // The bill's lines are read while the file is sound, as a window has them before it saves.
        vdb::MemTable lines = loadLines(true, -1);
        appendLine(lines, {QStringLiteral("B"), 1, 50});
        const SaveRequest billSave = billRequest(true, 1, 0, QString(), header(true, customer, lines, 0), lines);
        // The program's connections are open, as in a running program; the data file's
        // journal is folded in, so that a full disk meets the next write.
        vdb::Pool::instance().closeIdle();
        const QString before = tableCounts();

        const QString data = DataFilePath();
        switch (f) {
        case DiskFull:
            QVERIFY(fillUp(m_program));
            break;
        case ReadOnly:
            // The data file for the data paths; the target folder (or, for a restore, the
            // program folder) for the file paths.
            if (!makeImmutable(p == Backup || export_ ? target : p == Restore ? m_program : data))
                QSKIP("files can't be made read-only for root here (needs an ext2/3/4 folder and root)");
            vdb::Pool::instance().closeIdle();
            break;
        case Busy:
            m_other = std::make_unique<vdb::Connection>(data, DefaultDbKey(), vdb::OpenOptions{});
            m_other->begin();
            break;
        case Removed:
            QVERIFY(QFile::remove(data));
            break;
        case Replaced: {
            const QString copy = base(QStringLiteral("copy.mdb"));
            QVERIFY(QFile::copy(data, copy));
            QVERIFY(vdb::renameReplacing(copy, data));
            break;
        }
        case Emptied:
            QVERIFY(QFile::resize(data, 0));
            break;
        }

        QString got;
        switch (p) {
        case BillSave:
            got = run(billSave).msg;
            break;
        case Audit:
            got = ChangeBillState(btSale, opAudit, 0, int(bill.id));
            break;
        case ChargeSave:
            got = newCharge(true, bill.id, customer, 80).msg;
            break;
        case MasterSave:
            got = InsertRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name"), QStringLiteral("'米'"),
                               NoDuplicateCondition(), QStringLiteral("单位名称"), QStringLiteral("unitid"), 0, 0, 0,
                               QString(), QString());
            break;
        case Import: {
            // The run stops at the first batch instead of failing every row after it.
            int told = 0;
            QStringList lines;
            const ImportSummary s = ImportRows(
                ikCustomers, customerRows(20), AutoMatchColumns(ikCustomers, {QStringLiteral("客户编号"), QStringLiteral("客户名称")}),
                sOperName, [&](const ImportRowResult &r) { ++told; lines << r.message; }, {}, {}, 5);
            QVERIFY(s.aborted);
            QCOMPARE(s.imported, 0);
            QCOMPARE(s.failed, 5);
            QCOMPARE(told, 5);
            QCOMPARE(lines.value(0), QStringLiteral("保存失败！\r\n原因：") + reason(f));
            QCOMPARE(ImportSummaryText(s), QStringLiteral("导入中途停止：行(6)：保存失败！\r\n原因：") + reason(f)
                                               + QStringLiteral("\r\n成功导入 0 行，失败 5 行。"));
            got = s.abortReason.mid(s.abortReason.indexOf(QStringLiteral("：")) + 1);
            break;
        }
        case Backup:
            got = BackupDataFile(target + QStringLiteral("/b.bak"));
            break;
        case Restore:
            got = RestoreDataFile(outside);
            break;
        case Compaction: {
            QString detail;
            got = CompactDataFile(&detail) + QStringLiteral("\r\n原因：") + detail;
            break;
        }
        case ExportXlsx:
        case ExportText: {
            vdb::MemTable t;
            t.setFields({vdb::Field{QStringLiteral("name"), vdb::FieldType::Text}});
            for (int i = 0; i < 50; ++i) {
                t.append();
                t.setFieldValue(QStringLiteral("name"), QStringLiteral("客户%1").arg(i));
                t.post();
            }
            vgrid::GridColumn c;
            c.field = QStringLiteral("name");
            c.caption = QStringLiteral("名称");
            QString error;
            const QString file = target + (p == ExportXlsx ? QStringLiteral("/a.xlsx") : QStringLiteral("/a.txt"));
            QVERIFY(!vgrid::exportTable(t, {c}, p == ExportXlsx ? vgrid::ExportFormat::Xlsx : vgrid::ExportFormat::Text,
                                        file, &error));
            // shown after "导出失败！\r\n"
            got = error.mid(QStringLiteral("原因：").size());
            QVERIFY2(error.startsWith(QStringLiteral("原因：")), qPrintable(error));
            QVERIFY(!QFileInfo::exists(file));
            break;
        }
        }
        const QString expected = failure.isEmpty() ? reason(f) : failure + QStringLiteral("\r\n原因：") + reason(f);
        QCOMPARE(got, expected);

        // Nothing was written that the operator was not told of.
        m_other.reset();
        for (const QString &i : std::as_const(m_immutable))
            setImmutable(i, false);
        m_immutable.clear();
        QFile::remove(m_program + QStringLiteral("/filler"));
        vdb::Pool::instance().closeAll();
        RegisterConnectionDefs();
        if (f == Emptied)
            QCOMPARE(QFileInfo(data).size(), 0);   // not taken for a new, empty file and written into
        else if (f != Removed && p != Compaction && p != Restore)
            QCOMPARE(tableCounts(), before);
    }

    // Opening the data file on a full disk (the shared memory of its log can't be made) names
    // the full disk, not the key; and a save then says so too.
    void openingOnAFullDiskNamesTheDisk()
    {
        if (!makeProgramFolder(true))
            QSKIP("no file system of its own can be mounted here (needs root)");
        addPartner(1001, QStringLiteral("客户甲"), true);   // the file in use, as every day
        vdb::Pool::instance().closeAll();                   // the program ended: no log beside it
        RegisterConnectionDefs();
        QVERIFY(fillUp(m_program));
        try {
            vdb::Connection c(sConDefData);
            c.scalar(QStringLiteral("select count(*) from aa_goods"));
            QFAIL("opened on a full disk");
        } catch (const vdb::DbError &e) {
            QCOMPARE(e.message(), QStringLiteral("无法打开数据文件：") + reason(DiskFull));
            QCOMPARE(vdb::writeFaultOf(e), vdb::WriteFault::DiskFull);
        }
        QCOMPARE(InsertRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name"), QStringLiteral("'米'"),
                              NoDuplicateCondition(), QStringLiteral("单位名称"), QStringLiteral("unitid"), 0, 0, 0, QString(),
                              QString()),
                 QStringLiteral("保存失败！\r\n原因：") + reason(DiskFull));
    }

    // Room for half the compacted copy of the data file: the engine's export says "database or
    // disk is full" as a plain error, and the compaction still names the full disk.
    void compactionOutOfRoomForItsCopy()
    {
        if (!makeProgramFolder(true))
            QSKIP("no file system of its own can be mounted here (needs root)");
        {
            vdb::Connection c(sConDefData);
            c.begin();
            for (int i = 1; i <= 300; ++i)
                c.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,namecode) values(?,?,?,?)"),
                       {i, QStringLiteral("G%1").arg(i), QStringLiteral("写真喷绘%1").arg(i) + QString(300, QLatin1Char('x')),
                        QStringLiteral("XZPH")});
            c.commit();
        }
        vdb::Pool::instance().closeAll();
        RegisterConnectionDefs();
        const qint64 size = QFileInfo(DataFilePath()).size();
        QVERIFY(fillUp(m_program, size / 2));
        QString detail;
        QCOMPARE(CompactDataFile(&detail), QStringLiteral("压缩失败！"));
        QCOMPARE(detail, reason(DiskFull));
    }
};

QTEST_MAIN(TestWriteFaults)
#include "tst_writefaults.moc"
