#include <QtTest>
class TestReportWindows : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestReportWindows)
#include "test_reportwindows.moc"
