// Qt's Chinese translation is installed on this machine and speaks in the message boxes that
// the start-up shows before login: a missing package fails here, not silently in English.
#include "platform/ui/Translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void messageBoxButtonsAreChinese()
    {
        QVERIFY2(vui::installQtChinese(*qApp), "qtbase_zh_CN is missing: install qt6-translations-l10n");
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("数据文件丢失！"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("确定"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("取消"));
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
        QVERIFY(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
