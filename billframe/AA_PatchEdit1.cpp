/*
 * Builds the fixed-size 批量更新 dialog and fills its single combo box according to PatchKind whenever
 * the program shows the dialog. The kinds -10 to -13 get fixed items built in place. A kind found
 * in kLookups sets PatchTable, PatchIdField and PatchTextField, then loads that table's rows with
 * useflag=0 on a worker, headed by a blank item with id 0. itemsLoaded is emitted when filling
 * ends, on every path, including an unknown kind. OK stores the current item's data and text in
 * ChosenId and ChosenText and sets Confirmed, but does nothing while a load is running.
 */
#include "AA_PatchEdit1.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

struct LookupKind {
    int kind;
    const char *label;
    const char *table;
    const char *idField;
    const char *textField;
};

// Kind 7 is absent, so lookupOf(7) returns nullptr and KindLabel(7) is empty, the same as for any
// kind outside this table and the four negative codes.
const LookupKind kLookups[] = {
    {0, "更新材料类型为：", "aa_texture", "textureid", "texture_name"},
    {1, "更新产品产地为：", "aa_parea", "pareaid", "parea_name"},
    {2, "更新产品单位为：", "aa_unit", "unitid", "by_goodsunit"},
    {3, "更新产品品牌为：", "aa_brand", "brandid", "brand_name"},
    {4, "更新产品颜色为：", "aa_color", "colorid", "color_name"},
    {5, "更新工艺要求为：", "aa_craftwork", "craftworkid", "craftwork_name"},
    {6, "更新装订要求为：", "aa_bind", "bindid", "bind_name"},
    {8, "更新客户区域为：", "aa_carea", "careaid", "carea_name"},
};

const LookupKind *lookupOf(int kind)
{
    for (const LookupKind &k : kLookups) {
        if (k.kind == kind)
            return &k;
    }
    return nullptr;
}

} // namespace

TFrm_AA_PatchEdit1::TFrm_AA_PatchEdit1(QWidget *owner) : QDialog(owner)
{
    QVBoxLayout *root = SetupSmallEditDialog(this, QStringLiteral("Frm_AA_PatchEdit1"), QStringLiteral("批量更新"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(24, 20, 24, 12);
    pl->setSpacing(8);
    Label4 = new QLabel(QStringLiteral("名称："), panel);
    Label4->setObjectName(QStringLiteral("Label4"));
    BoxGoodsFlag = new QComboBox(panel);
    BoxGoodsFlag->setObjectName(QStringLiteral("BoxGoodsFlag"));
    BoxGoodsFlag->setMaxVisibleItems(20);
    BoxGoodsFlag->setMinimumHeight(26);
    // The filter turns Return or Enter in the box into a focus move to OK, so the key does not
    // accept the dialog straight away.
    BoxGoodsFlag->installEventFilter(this);
    pl->addWidget(Label4);
    pl->addWidget(BoxGoodsFlag);
    pl->addStretch(1);
    root->addWidget(panel, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 10);
    bar->addStretch(1);
    BitBtn2 = new QPushButton(QStringLiteral("确定(&O)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {BitBtn2, BitBtn3}) {
        b->setMinimumWidth(90);
        // Both buttons have autoDefault switched off.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    root->addLayout(bar);
    setFixedSize(347, 165);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_AA_PatchEdit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_AA_PatchEdit1::~TFrm_AA_PatchEdit1()
{
    // Runs in the destructor because the worker started by LoadPatchItems captures this.
    DetachWorkers(this);
}

QString TFrm_AA_PatchEdit1::KindLabel(int kind)
{
    switch (kind) {
    case -10:
        return QStringLiteral("更新产品停用标志为：");
    case -11:
        return QStringLiteral("更新客户停用标志为：");
    case -12:
        return QStringLiteral("更新客户使用价格为：");
    case -13:
        return QStringLiteral("更新产品外协标志为：");
    default:
        break;
    }
    const LookupKind *k = lookupOf(kind);
    return k ? QString::fromUtf8(k->label) : QString();
}

bool TFrm_AA_PatchEdit1::IsBusy() const
{
    // Busy while the worker's m_busy flag is set, or while RunningWorkers counts any worker for
    // this dialog. The count also covers the time before the worker's first Synchronize call sets
    // m_busy.
    return m_busy || RunningWorkers(const_cast<TFrm_AA_PatchEdit1 *>(this)) > 0;
}

void TFrm_AA_PatchEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only show events sent by the program refill the box; spontaneous ones from the window system
    // do not, so they do not reset the current choice.
    if (!e->spontaneous())
        fillBox();
}

void TFrm_AA_PatchEdit1::fillBox()
{
    Label4->setText(KindLabel(PatchKind));
    // Negative kinds run no query: the box is filled in place and itemsLoaded is emitted at once.
    if (PatchKind < 0) {
        BoxGoodsFlag->clear();
        QVector<QPair<QString, int>> items;
        QString preselected;
        if (PatchKind == -10 || PatchKind == -11) {
            items = {{QStringLiteral("启用"), 0}, {QStringLiteral("停用"), 1}};
            // Flag items carry 0 and 1 as data. -10 and -11 map 启用 to 0 and 停用 to 1 with 停用
            // preselected; -13 below reverses this, mapping 停用 to 0 and 启用 to 1 with 启用
            // preselected.
            preselected = QStringLiteral("停用");
        } else if (PatchKind == -12) {
            const QStringList names = {QStringLiteral("单价1"), QStringLiteral("单价2"), QStringLiteral("单价3"),
                                       QStringLiteral("单价4"), QStringLiteral("单价5"), QStringLiteral("单价6"),
                                       QStringLiteral("最新历史价"), QStringLiteral("客户产品价格"),
                                       QStringLiteral("客户最新历史价")};
            // Each price rule carries its position as its id: 单价1 is 0 and 客户最新历史价 is 8.
            for (int i = 0; i < names.size(); ++i)
                items.append({names[i], i});
            preselected = names.first();
        } else if (PatchKind == -13) {
            items = {{QStringLiteral("停用"), 0}, {QStringLiteral("启用"), 1}};
            preselected = QStringLiteral("启用");
        }
        for (const auto &it : items)
            BoxGoodsFlag->addItem(it.first, it.second);
        // findText returns -1 when the text is missing, and qMax turns that into index 0. A
        // negative kind other than these four gets an empty box.
        BoxGoodsFlag->setCurrentIndex(qMax(0, BoxGoodsFlag->findText(preselected)));
        emit itemsLoaded();
        return;
    }
    const LookupKind *k = lookupOf(PatchKind);
    if (!k) {
        emit itemsLoaded();
        return;
    }
    PatchTable = QString::fromUtf8(k->table);
    PatchIdField = QString::fromUtf8(k->idField);
    PatchTextField = QString::fromUtf8(k->textField);
    // Only rows with useflag=0 are offered, and this condition is the same for every lookup kind.
    PatchCondition = QStringLiteral("useflag=0");
    LoadPatchItems();
}

void TFrm_AA_PatchEdit1::LoadPatchItems()
{
    // The fields are copied into locals, so the worker uses the values fixed when it starts rather
    // than reading members.
    const QString table = PatchTable, idField = PatchIdField, cond = PatchCondition;
    StartWorker(this, [this, table, idField, cond]() {
        // Every change to widgets and to m_busy from the worker goes through Synchronize.
        Synchronize(this, [this]() {
            m_busy = true;
            SetBusyShared(this, true, sWaitLoad);
        });
        try {
            MemTable rows;
            // Reads the name and id columns, ordered by name in ascending PINYIN collation.
            RunQuery(rows, qmOrdered, table, QStringLiteral("name,") + idField, QStringLiteral(" name collate PINYIN asc"), 0,
                     QString(), 1, cond);
            // A blank item with id 0 heads the list and is current after loading, so OK without a
            // choice gives ChosenId 0 and empty text.
            Synchronize(this, [this, &rows, idField]() {
                BoxGoodsFlag->clear();
                BoxGoodsFlag->addItem(QString(), 0);
                for (int r = 0; r < rows.rowCount(); ++r)
                    BoxGoodsFlag->addItem(rows.value(r, QStringLiteral("name")).toString(),
                                          rows.value(r, idField).toInt());
                BoxGoodsFlag->setCurrentIndex(0);
            });
        } catch (...) {
        }
        Synchronize(this, [this]() {
            m_busy = false;
            SetBusyShared(this, false, QString());
            setFocus();
            emit itemsLoaded();
        });
    });
}

void TFrm_AA_PatchEdit1::BitBtn2Click()
{
    if (IsBusy())
        return;
    // The currentData of an empty box is an invalid QVariant, which converts to 0.
    ChosenId = BoxGoodsFlag->currentData().toInt();
    ChosenText = BoxGoodsFlag->currentText();
    Confirmed = 1;
    accept();
}

void TFrm_AA_PatchEdit1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFrm_AA_PatchEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == BoxGoodsFlag && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Return or Enter is consumed and moves the focus to OK; other keys pass on as usual.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            BitBtn2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
