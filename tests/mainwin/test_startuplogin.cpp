// The login at start waits for the data file's whole check: while it runs the window shows
// that the file is being checked and can't be used, and nothing upgrades or reads the file; a
// file that fails (a value past its bounds in an older version's file, damaged pages) ends the
// start with its bytes as they were.
#include "TestHelpers.h"
#include "TestSupport.h"

#include "core/widgets/WaitLoading1.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Startup.h"
#include "platform/ui/PopupEdit.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <future>

namespace {

QVariant readOnlyScalar(const QString &sql)
{
    vdb::OpenOptions o;
    o.readOnly = true;
    vdb::Connection c(DataFilePath(), DbKey(), o);
    return c.scalar(sql);
}

// Some pages of goods in the data file, which is then left in the rollback-journal mode a
// file of an earlier version or a copy has (a writing connection would switch it).
void fillAndLeaveUnjournalled(const QString &key, const QString &extraSql = QString())
{
    vdb::Pool::instance().closeIdle();
    vdb::Connection c(DataFilePath(), key, vdb::OpenOptions{});
    c.begin();
    for (int i = 0; i < 300; ++i)
        c.exec(QStringLiteral("insert into aa_goods(goodsid,name) values(?,?)"), {5000 + i, QString(300, QLatin1Char('n'))});
    if (!extraSql.isEmpty())
        c.exec(extraSql);
    c.commit();
    c.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

void damageAt(const QString &file, double where)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / vdb::kPageSize;
    QVERIFY(pages > 8);
    const qint64 page = where < 0 ? pages - 1 : qMax<qint64>(1, qint64(pages * where));
    QVERIFY(f.seek(page * vdb::kPageSize + 100));
    f.write(QByteArray(24, 'X'));
}

} // namespace

class TestStartUpLogin : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        bLoginFirstShow = true;
        bLoginOK = false;
    }

    void refusedFileIsLeftAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("where");   // the damaged page, as a share of the file; -1 the last
        QTest::addColumn<QString>("message");
        QTest::newRow("version 2, a goods name of 32 768 characters") << "longName" << 0.0 << "数据文件中含有本程序不会写入的数据";
        QTest::newRow("the second page damaged") << "damaged" << 0.0 << "数据文件";
        QTest::newRow("a page at a quarter damaged") << "damaged" << 0.25 << "数据文件";
        QTest::newRow("a page in the middle damaged") << "damaged" << 0.5 << "数据文件";
        QTest::newRow("a page at three quarters damaged") << "damaged" << 0.75 << "数据文件";
        QTest::newRow("the last page damaged") << "damaged" << -1.0 << "数据文件";
    }
    void refusedFileIsLeftAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(double, where);
        QFETCH(QString, message);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeIdle();
        const QString data = DataFilePath();
        if (kind == QLatin1String("longName")) {
            QCOMPARE(makeBusinessFileOfVersion(data, dir.key(), 2, vdb::kPageSize), QString());
            fillAndLeaveUnjournalled(
                dir.key(), QStringLiteral("insert into aa_goods(goodsid,name) values(9000, replace(hex(zeroblob(16384)), '0', 'g'))"));
        } else {
            fillAndLeaveUnjournalled(dir.key());
            damageAt(data, where);
        }
        vdb::Pool::instance().closeIdle();
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("-wal")));
        const QByteArray before = fileSha256(data);

        // (a login window that stayed open would wait for an operator: it is closed, and fails the test)
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, []() {
            if (QWidget *w = QApplication::activeModalWidget())
                static_cast<QDialog *>(w)->reject();
        });
        guard.start(60000);
        const QString got = StartUpLogin();
        QVERIFY(guard.isActive());
        QVERIFY2(got.startsWith(message), qPrintable(got));
        QVERIFY2(got.contains(QStringLiteral("文件没有被改动")), qPrintable(got));
        QVERIFY(!bLoginOK);
        vdb::Pool::instance().closeIdle();
        QCOMPARE(fileSha256(data), before);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("-wal")));
        VERIFY_ERROR_LOG_ONLY_ENGINE_WORDS("A_20002");
    }

    // While the check runs the window can't be used and the file is neither upgraded nor read;
    // once it passed the upgrade runs and the window becomes usable. A check that fails closes
    // the window.
    void loginWaitsForTheCheck_data()
    {
        QTest::addColumn<bool>("passes");
        QTest::newRow("the check passes") << true;
        QTest::newRow("the check fails") << false;
    }
    void loginWaitsForTheCheck()
    {
        QFETCH(bool, passes);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeIdle();
        QCOMPARE(makeBusinessFileOfVersion(DataFilePath(), dir.key(), 3, vdb::kPageSize), QString());
        const QByteArray before = fileSha256(DataFilePath());

        std::promise<bool> check;
        TFrm_Clt_LoginUser login(nullptr);
        login.iMode = 1;
        login.SetStartCheck(check.get_future().share());
        QSignalSpy ready(&login, &TFrm_Clt_LoginUser::preparationDone);
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QTest::qWait(300);
        QVERIFY(ready.isEmpty());
        QVERIFY(login.IsBusy());
        QVERIFY(!login.BitBtn1->isEnabled());
        QVERIFY(!login.Box_LoginUser->isEnabled());
        QVERIFY(Frm_DialogWait && Frm_DialogWait->isVisible());
        QVERIFY2(Frm_DialogWait->LB_Content->text().contains(QStringLiteral("正在检查数据文件")),
                 qPrintable(Frm_DialogWait->LB_Content->text()));
        QCOMPARE(vdb::Pool::instance().idleCount(sConDefData), 0);   // no connection to it yet
        QCOMPARE(fileSha256(DataFilePath()), before);   // neither upgraded nor read by a writer

        check.set_value(passes);
        QVERIFY(ready.wait(20000) || !ready.isEmpty());
        QCOMPARE(login.StartCheckFailed(), !passes);
        if (passes) {
            QVERIFY(login.isVisible());
            QVERIFY(login.BitBtn1->isEnabled());
            QCOMPARE(readOnlyScalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toInt(), iAppDbVer);
            login.reject();
        } else {
            QVERIFY(QTest::qWaitFor([&]() { return !login.isVisible(); }, 5000));
            QCOMPARE(login.result(), int(QDialog::Rejected));
            QCOMPARE(vdb::Pool::instance().idleCount(sConDefData), 0);
            QCOMPARE(fileSha256(DataFilePath()), before);
        }
        QVERIFY(!bLoginOK);
        VERIFY_ERROR_LOG_EMPTY();
    }
};

QTEST_MAIN(TestStartUpLogin)
#include "test_startuplogin.moc"
