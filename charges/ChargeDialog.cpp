#include "ChargeDialog.h"

#include "ChargeData.h"
#include "billframe/AA_OneQuery.h"
#include "billframe/AA_TwoQuery.h"
#include "bills/PrintEngine.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/ui/PopupEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

TChargeDialog::TChargeDialog(QWidget *owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(694, 424);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 10);
    root->setSpacing(8);
    Fields = new QGridLayout;
    Fields->setHorizontalSpacing(6);
    Fields->setVerticalSpacing(8);
    for (int pair = 0; pair < 3; ++pair) {
        Fields->setColumnStretch(pair * 2 + 1, 1);
        Fields->setColumnMinimumWidth(pair * 2, 64);
    }
    root->addLayout(Fields);
    root->addStretch(1);

    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Panel2"));
    strip->setFrameShape(QFrame::StyledPanel);
    BottomStrip = new QHBoxLayout(strip);
    BottomStrip->setContentsMargins(8, 6, 8, 6);
    auto *styleLabel = new QLabel(QStringLiteral("打印样式："), strip);
    styleLabel->setObjectName(QStringLiteral("Label1"));
    BoxPrintStyle = new QComboBox(strip);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    BoxPrintStyle->setMinimumWidth(170);
    BoxPrintStyle->setMaxVisibleItems(50);
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), strip);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("打印(&P)"), strip);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("退出(&C)"), strip);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(86);
    }
    // Saving and printing wait for the load to fill the dialog.
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    BottomStrip->addWidget(styleLabel);
    BottomStrip->addWidget(BoxPrintStyle);
    BottomStrip->addStretch(1);
    BottomStrip->addWidget(BitBtn1);
    BottomStrip->addWidget(BitBtn2);
    BottomStrip->addWidget(BitBtn3);
    root->addWidget(strip);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // The picker frames live on hidden panels that the boxes drop down.
    auto makePanel = [this](const QString &name, TFrm_AA_TwoQuery **frame) {
        auto *panel = new QWidget(this);
        panel->setObjectName(name);
        auto *l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        *frame = new TFrm_AA_TwoQuery(panel);
        l->addWidget(*frame);
        panel->resize(400, 260);
        panel->hide();
        return panel;
    };
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    PL_TwoQuery = makePanel(QStringLiteral("PL_TwoQuery"), &Frm_AA_TwoQuery1);
}

TChargeDialog::~TChargeDialog()
{
    DetachWorkers(this);
}

QLabel *TChargeDialog::addPair(int row, int pair, const QString &caption, QWidget *field, int pairSpan)
{
    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    Fields->addWidget(label, row, pair * 2, Qt::AlignRight | (qobject_cast<QPlainTextEdit *>(field) ? Qt::AlignTop : Qt::AlignVCenter));
    Fields->addWidget(field, row, pair * 2 + 1, 1, pairSpan * 2 - 1);
    return label;
}

QLabel *TChargeDialog::LabelOf(QWidget *field) const
{
    const int idx = Fields->indexOf(field);
    if (idx < 0)
        return nullptr;
    int row = 0, col = 0, rs = 0, cs = 0;
    Fields->getItemPosition(idx, &row, &col, &rs, &cs);
    QLayoutItem *item = col > 0 ? Fields->itemAtPosition(row, col - 1) : nullptr;
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

QLineEdit *TChargeDialog::newEdit(const QString &name, bool readOnly, int maxLength)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setReadOnly(readOnly);
    if (readOnly) {
        e->setFocusPolicy(Qt::ClickFocus);
        e->setStyleSheet(QStringLiteral("QLineEdit{background:#f0f0f0;}"));
    }
    return e;
}

QPlainTextEdit *TChargeDialog::newMemo(const QString &name, bool readOnly, int maxLength)
{
    auto *m = new QPlainTextEdit(this);
    m->setObjectName(name);
    m->setReadOnly(readOnly);
    m->setTabChangesFocus(true);
    m->setFixedHeight(52);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (readOnly)
        m->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#f0f0f0;}"));
    connect(m, &QPlainTextEdit::textChanged, m, [m, maxLength]() {
        const QString t = m->toPlainText();
        if (t.size() > maxLength) {
            m->setPlainText(t.left(maxLength));
            m->moveCursor(QTextCursor::End);
        }
    });
    return m;
}

vui::PopupEdit *TChargeDialog::newDictBox(const QString &name, const QString &table, const QString &keyColumn,
                                          std::function<QString()> condition)
{
    auto *box = new vui::PopupEdit(this);
    box->setObjectName(name);
    box->setTextReadOnly(true);
    box->setPlaceholderText(QStringLiteral("下拉选择"));
    box->setPopupControl(PL_OneQuery);
    connect(box, &vui::PopupEdit::initPopup, this, [this, box, table, keyColumn, condition]() {
        InitDictionaryPopup(Frm_AA_OneQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_OneQuery, box, table,
                            keyColumn, QStringLiteral("*"), keyColumn, condition ? condition() : QString());
        PL_OneQuery->setFixedWidth(std::max(box->width(), 260));
    });
    box->lineEdit()->installEventFilter(this);
    return box;
}

vui::PopupEdit *TChargeDialog::newStaffBox(const QString &name, std::function<QString()> condition)
{
    auto *box = new vui::PopupEdit(this);
    box->setObjectName(name);
    box->setTextReadOnly(true);
    box->setPlaceholderText(QStringLiteral("下拉选择"));
    box->setPopupControl(PL_TwoQuery);
    connect(box, &vui::PopupEdit::initPopup, this, [this, box, condition]() {
        InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, box, nullptr, nullptr,
                        nullptr, nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("staffid,tablecode,name,namecode,department_name"), QString(), condition());
    });
    box->lineEdit()->installEventFilter(this);
    return box;
}

void TChargeDialog::SetEnterChain(const QList<QWidget *> &chain, QWidget *after)
{
    m_chain = chain;
    m_chainEnd = after;
    for (QWidget *w : chain) {
        if (qobject_cast<vui::PopupEdit *>(w))
            continue;   // their line edits are watched already
        w->installEventFilter(this);
    }
}

void TChargeDialog::LoadDone()
{
    m_loaded = true;
    m_unchanged = EnteredState();
    emit loadFinished();
}

std::function<bool(const QString &)> TChargeDialog::QuestionHook;

QStringList TChargeDialog::EnteredState() const
{
    QStringList s;
    if (DateTimePicker1)
        s << DateTimePicker1->date().toString(Qt::ISODate);
    for (const QLineEdit *e : {Edit13, Edit14})
        s << (e ? e->text() : QString());
    for (const vui::PopupEdit *b : {Box_SKR, Box_SKFS, Box_Invoice})
        s << (b ? b->text() : QString());
    s << (cxRichEdit1 ? cxRichEdit1->toPlainText() : QString());
    return s;
}

bool TChargeDialog::HasUnsavedChanges() const
{
    return m_loaded && BitBtn1->isEnabled() && EnteredState() != m_unchanged;
}

void TChargeDialog::reject()
{
    if (m_busy)
        return;
    if (HasUnsavedChanges()) {
        const QString ask = QStringLiteral("单据尚未保存，是否放弃修改？");
        if (!(QuestionHook ? QuestionHook(ask) : ShowQuestion(ask, this)))
            return;
    }
    QDialog::reject();
}

void TChargeDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

QString TChargeDialog::SaveChargeRequest(bool isNew, const SaveRequest &insert, int mode, int chargeId, int *newIdTarget,
                                         const QString &code, const QString &setList, const QString &right,
                                         const SaveCheck &check)
{
    if (isNew) {
        int newId = 0;
        QString saved;
        SaveRequest request = insert;
        request.setRight(right);
        const QString msg = ExecChargeRequest(request, &newId, check, &saved);
        if (msg.isEmpty()) {
            // Another charge of the kind took the code shown meanwhile: this one got the next free one.
            const QString shown = insert.value(QStringLiteral("m_billcodde"));
            const bool changed = !shown.isEmpty() && !saved.isEmpty() && saved != shown;
            Synchronize(this, [this, newIdTarget, newId, changed, shown, saved]() {
                *newIdTarget = newId;
                if (changed) {
                    ShowSavedCode(saved);
                    m_codeNotice = BillCodeChangedText(shown, saved);
                }
            });
        }
        return msg;
    }
    if (setList.isEmpty())
        return QStringLiteral("no");
    SaveRequest request = ChargeUpdateRequest(mode, chargeId, code, setList);
    request.setRight(right);
    return ExecChargeRequest(request, nullptr, check);
}

bool TChargeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        QWidget *w = qobject_cast<QWidget *>(watched);
        auto *box = w ? qobject_cast<vui::PopupEdit *>(w->parentWidget()) : nullptr;
        if (box && ke->key() == Qt::Key_Down) {
            box->showPopup();
            return true;
        }
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            const int i = int(m_chain.indexOf(box ? static_cast<QWidget *>(box) : w));
            if (i >= 0) {
                QWidget *next = i + 1 < m_chain.size() ? m_chain.at(i + 1)
                                : m_chainEnd                ? m_chainEnd
                                : BitBtn1->isEnabled()      ? BitBtn1
                                                            : BitBtn3;
                if (auto *nb = qobject_cast<vui::PopupEdit *>(next)) {
                    nb->lineEdit()->setFocus();
                    nb->moveCaretToEnd();
                } else if (auto *ne = qobject_cast<QLineEdit *>(next)) {
                    FocusAtEnd(ne);
                } else {
                    next->setFocus();
                }
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TChargeDialog::LoadPrintStyleBox(int kind)
{
    BoxPrintStyle->clear();
    const PrintStyleList list = LoadPrintStyles(QStringLiteral("flag=") + QString::number(kind));
    for (const auto &s : list.styles)
        BoxPrintStyle->addItem(s.second, s.first);
    if (list.defaultIndex >= 0)
        BoxPrintStyle->setCurrentIndex(list.defaultIndex);
}

int TChargeDialog::ChosenPrintStyle() const
{
    return BoxPrintStyle->currentIndex() >= 0 ? BoxPrintStyle->currentData().toInt() : 0;
}

void TChargeDialog::SetChargeBusy(bool busy, const QString &text)
{
    m_busy = busy;
    SetBusyShared(this, busy, text);
}

void TChargeDialog::StartSave(std::function<QString()> build)
{
    StartWorker(this, [this, build]() {
        const QString msg = RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetChargeBusy(b, t); }, sWaitSave, 0, build,
            QStringLiteral("保存失败！"));
        Synchronize(this, [this, msg]() {
            if (!msg.isEmpty() && msg != QLatin1String("no")) {
                ShowInfo(msg, this);
            } else {
                SavedFlag = 1;
                m_unchanged = EnteredState();
                BitBtn1->setEnabled(false);
                BitBtn2->setEnabled(true);
                if (!m_codeNotice.isEmpty())
                    ShowInfo(std::exchange(m_codeNotice, QString()), this);
            }
            emit saveFinished(msg);
        });
    });
}

void TChargeDialog::PrintStored(int chargeId, const QString &right, const QString &rightMenuPath)
{
    if (!CheckRight(right, rightMenuPath, QStringLiteral("打印"), this))
        return;
    if (BoxPrintStyle->count() == 0 || chargeId <= 0)
        return;
    PrintBill(0, chargeId, QString(), nullptr, 0, ChosenPrintStyle(), this);
}

ChargeValues TChargeDialog::EnteredValues(double amount) const
{
    ChargeValues v;
    v.billdate = DateTimePicker1->date();
    v.skr = Box_SKR->text();
    v.skfs = Box_SKFS->text();
    v.fplb = Box_Invoice->text();
    v.fplbNo = Edit14->text();
    v.remark = cxRichEdit1->toPlainText();
    v.amount = amount;
    return v;
}

QString TChargeDialog::FieldName(const QLabel *label)
{
    QString t = label->text();
    if (t.endsWith(QStringLiteral("：")))
        t.chop(1);
    return t;
}

void TChargeDialog::FocusAtEnd(QLineEdit *edit)
{
    edit->setFocus();
    edit->setCursorPosition(int(edit->text().size()));
}
