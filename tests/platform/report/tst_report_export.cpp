#include <QtTest>
class TestReportExport : public QObject { Q_OBJECT private slots: void none() {} };
QTEST_MAIN(TestReportExport)
#include "tst_report_export.moc"
