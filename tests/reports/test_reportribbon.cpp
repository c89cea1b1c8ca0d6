// The eight commands of 统计 open their report windows as children of the main window: the
// two sides of a report side by side, a second click activates the open one.
#include "ReportFixture.h"
#include "TestSupport.h"

#include "core/Globals.h"
#include "mainwin/Main.h"
#include "reports/RE_ReportFrame.h"
#include "core/widgets/Worker.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QtTest>

class TestReportRibbon : public QObject {
    Q_OBJECT
private slots:
    void eightCommandsOpenTheirReports();
};

void TestReportRibbon::eightCommandsOpenTheirReports()
{
    TestProgramDir dir;
    QVERIFY2(dir.ok(), qPrintable(dir.error()));
    sOperName = QStringLiteral("admin");
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    iIdleMin = 0;
    bLoginFirstShow = false;
    auto *main = new TFrm_Main;
    QSignalSpy done(main, &TFrm_Main::loadFinished);
    main->resize(1366, 768);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(done.wait(20000));

    const QList<QPair<const char *, const char *>> commands{
        {"dxBarLargeButton5", "业务对账明细"}, {"dxBarLargeButton8", "外协对账明细"},  {"dxBarLargeButton10", "业务汇总统计"},
        {"dxBarLargeButton11", "外协汇总统计"}, {"dxBarLargeButton12", "员工业务统计"}, {"dxBarLargeButton13", "员工外协统计"},
        {"dxBarLargeButton9", "财务收支明细"},  {"dxBarLargeButton14", "月度汇总统计"}};
    QStringList expected{QStringLiteral("导航窗口")};
    for (const auto &c : commands) {
        QVERIFY(main->RunCommand(QString::fromLatin1(c.first)));
        expected << QString::fromUtf8(c.second);
        QCOMPARE(main->ChildCaptions(), expected);
        const QList<TRE_ReportFrame *> reports = main->findChildren<TRE_ReportFrame *>();
        QCOMPARE(reports.size(), expected.size() - 1);
        // its first report runs
        QSignalSpy loaded(reports.last(), &TRE_ReportFrame::reportLoaded);
        QVERIFY(loaded.wait(20000));
    }
    // again: the open window comes forward, no second one
    QVERIFY(main->RunCommand(QStringLiteral("dxBarLargeButton5")));
    QCOMPARE(main->ChildCaptions(), expected);
    const QByteArray shots = qgetenv("VEL_SHOTS");
    if (!shots.isEmpty())
        main->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/ribbon.png"));
    delete main;
    QVERIFY(WaitForAllWorkers(30000));
}

QTEST_MAIN(TestReportRibbon)
#include "test_reportribbon.moc"
