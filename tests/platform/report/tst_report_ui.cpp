#include <QtTest>
class TestReportUi : public QObject { Q_OBJECT private slots: void none() {} };
QTEST_MAIN(TestReportUi)
#include "tst_report_ui.moc"
