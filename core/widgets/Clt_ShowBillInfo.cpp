/*
 * Shows a fixed-size modal notice listing the records a batch operation failed on: a heading of
 * three labels, the middle one red and bold, above a read-only text area and one exit button.
 * AddText puts the text into the area with all line endings turned into plain line feeds.
 * ShowFailedRecords creates the dialog for one text, runs it and frees it.
 */
#include "Clt_ShowBillInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

TFrm_Clt_ShowBillInfo::TFrm_Clt_ShowBillInfo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_ShowBillInfo"));
    setWindowTitle(QStringLiteral("提示"));
    // Single border, system menu only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(9, 10, 9, 10);
    root->setSpacing(8);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(0);
    QFont hf = font();
    hf.setPixelSize(14);
    Label1 = new QLabel(QStringLiteral("以下为"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(hf);
    Label2 = new QLabel(QStringLiteral("失败"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bf = hf;
    bf.setBold(true);
    Label2->setFont(bf);
    Label2->setStyleSheet(QStringLiteral("color: red;"));
    Label3 = new QLabel(QStringLiteral("的记录："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(hf);
    heading->addWidget(Label1);
    heading->addWidget(Label2);
    heading->addWidget(Label3);
    heading->addStretch(1);
    root->addLayout(heading);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedSize(425, 201);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    root->addWidget(Memo1, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setMinimumSize(90, 28);
    // As the default button, Enter closes the dialog.
    BitBtn3->setDefault(true);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(BitBtn3);
    root->addLayout(buttons);
}

// CR LF and lone CR both become LF, and one trailing LF is dropped. For example "A\r\nB\r\n"
// becomes "A\nB". A second call starts on a new line, since appendPlainText adds a new paragraph.
void TFrm_Clt_ShowBillInfo::AddText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);   // the last line's CR LF ends it; it opens no empty line
    Memo1->appendPlainText(t);
    // The cursor goes back to the start, so the view opens at the first line, not the last.
    Memo1->moveCursor(QTextCursor::Start);
}

void TFrm_Clt_ShowBillInfo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The focus goes to the exit button rather than the text area.
    BitBtn3->setFocus();
}

void ShowFailedRecords(QWidget *owner, const QString &failureText)
{
    if (failureText.isEmpty())
        return;
    auto *dlg = new TFrm_Clt_ShowBillInfo(owner);
    dlg->AddText(failureText);
    dlg->exec();
    // The dialog is freed at once. Otherwise it would stay alive as a child of owner.
    delete dlg;
}
