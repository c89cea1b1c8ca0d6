#include "SS_FileInfo1.h"

#include "billframe/AA_OneQuery.h"
#include "billframe/AA_TwoQuery.h"
#include "billframe/BillFrameBase.h"
#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Formula.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const char *const kConversions[] = {"原始尺寸", "/100", "/1000", "*100", "*1000"};

// A recognition hands its rows to the list in batches: at most this many rows, or what the
// worker has after this many milliseconds, whichever comes first.
constexpr int kRowBatch = 2000;
constexpr qint64 kRowBatchMs = 200;

QLabel *fieldLabel(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TFrm_SS_FileInfo1::TFrm_SS_FileInfo1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_SS_FileInfo1"));
    setWindowTitle(QStringLiteral("文件开单"));
    setMinimumSize(835, 500);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    // ---- top: what is recognised ----
    auto *top = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("    说明：\r\n   1、自动识别图片(支持JPG、PNG、BMP、TIF、PSD等)中的宽和高；\r\n"
                                       "   2、自动识别文件名称中宽、高和数量。"),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    top->addWidget(Label3, 1);
    AID_Tree = new TActivityIndicator(this);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->hide();
    top->addWidget(AID_Tree);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedWidth(200);
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    ProgressBar1->hide();
    top->addWidget(ProgressBar1);
    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("停止"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    SpeedButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton3->setMinimumHeight(28);
    SpeedButton3->hide();
    top->addWidget(SpeedButton3);
    root->addLayout(top);

    // ---- settings ----
    auto *settings = new QWidget(this);
    GridPanel1 = settings;
    settings->setObjectName(QStringLiteral("GridPanel1"));
    auto *g = new QGridLayout(settings);
    g->setContentsMargins(0, 4, 0, 4);
    Label1 = fieldLabel(settings, QStringLiteral("产品名称："), "Label1");
    Box_Goods = new vui::PopupEdit(settings);
    Box_Goods->setObjectName(QStringLiteral("Box_Goods"));
    Box_Goods->setTextReadOnly(true);
    Box_Goods->setToolTip(QStringLiteral("下拉选择"));
    Label11 = fieldLabel(settings, QStringLiteral("材料类型："), "Label11");
    Box_Texture = new vui::PopupEdit(settings);
    Box_Texture->setObjectName(QStringLiteral("Box_Texture"));
    Box_Texture->setTextReadOnly(true);
    Box_Texture->setToolTip(QStringLiteral("下拉选择或双击删除"));
    Label2 = fieldLabel(settings, QStringLiteral("单位转换："), "Label2");
    Box_Unit = new QComboBox(settings);
    Box_Unit->setObjectName(QStringLiteral("Box_Unit"));
    Label4 = fieldLabel(settings, QStringLiteral("分隔符："), "Label4");
    Edit1 = new QLineEdit(QStringLiteral("-"), settings);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(80);
    Label5 = new QLabel(QStringLiteral("图片格式：产品名称+分隔符+数量，如：条幅-2"), settings);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6 = new QLabel(QStringLiteral("文件格式：产品名称+分隔符+宽+分隔符+高+分隔符+数量，如：条幅-2.1-3.6-10"), settings);
    Label6->setObjectName(QStringLiteral("Label6"));
    for (QLabel *l : {Label5, Label6})
        l->setStyleSheet(QStringLiteral("color: #1f5fa8;"));
    SpeedButton1 = new QToolButton(settings);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("选择文件"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    SpeedButton2 = new QToolButton(settings);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("选择文件夹"));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    for (QToolButton *b : {SpeedButton1, SpeedButton2}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumHeight(28);
    }
    g->addWidget(Label1, 0, 0);
    g->addWidget(Box_Goods, 0, 1);
    g->addWidget(Label11, 0, 2);
    g->addWidget(Box_Texture, 0, 3);
    g->addWidget(Label2, 0, 4);
    g->addWidget(Box_Unit, 0, 5);
    g->addWidget(Label4, 0, 6);
    g->addWidget(Edit1, 0, 7);
    g->addWidget(Label5, 1, 0, 1, 3);
    g->addWidget(Label6, 1, 3, 1, 5);
    g->addWidget(SpeedButton1, 0, 8);
    g->addWidget(SpeedButton2, 1, 8);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(3, 2);
    g->setColumnStretch(5, 1);
    root->addWidget(settings);

    // ---- the goods and material pickers ----
    Frm_AA_TwoQuery1 = NewTwoQueryPanel(this, 600, 260, &PL_TwoQuery);
    Box_Goods->setPopupControl(PL_TwoQuery);
    PL_OneQuery = new QWidget(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    auto *po = new QVBoxLayout(PL_OneQuery);
    po->setContentsMargins(0, 0, 0, 0);
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery(PL_OneQuery);
    po->addWidget(Frm_AA_OneQuery1);
    PL_OneQuery->resize(300, 260);
    PL_OneQuery->hide();
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Texture, QStringLiteral("aa_texture"),
                        QStringLiteral("textureid"));
    connect(Box_Goods, &vui::PopupEdit::initPopup, this, [this]() {
        InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, Box_Goods, nullptr,
                        nullptr, nullptr, nullptr, sFromGoods, QStringLiteral("goodsid"), sFldGoods, QString(),
                        QStringLiteral("1=1"));
    });
    Box_Texture->lineEdit()->installEventFilter(this);

    // ---- the list of files ----
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAlternatingRowColors(true);
    ListView1->setSortingEnabled(false);
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    QPalette pal = ListView1->palette();
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::ToolTipBase));
    ListView1->setPalette(pal);
    ListView1->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: #00ffff; color: black; }"));
    ListView1->setHeaderLabels({QStringLiteral("识别状态"), QStringLiteral("原始信息"), QStringLiteral("文件名称"),
                                QStringLiteral("原始宽"), QStringLiteral("原始高"), QStringLiteral("数量")});
    const int widths[] = {100, 300, 200, 90, 90, 90};
    for (int c = 0; c < 6; ++c) {
        ListView1->setColumnWidth(c, widths[c]);
        if (c >= 3)
            ListView1->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ListView1->header()->setSectionsClickable(true);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    root->addWidget(ListView1, 1);
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N2 = AutoResfreshPop1->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("删除"));
    N3 = AutoResfreshPop1->addAction(QStringLiteral("清空"));
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(N2, &QAction::triggered, this, &TFrm_SS_FileInfo1::DeleteRow);
    connect(N3, &QAction::triggered, this, &TFrm_SS_FileInfo1::ClearRows);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this]() { DeleteRow(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TFrm_SS_FileInfo1::SortBy);

    // ---- bottom ----
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton *b : {BitBtn1, BitBtn3}) {
        b->setAutoDefault(false);
        b->setMinimumSize(100, 32);
        bottom->addWidget(b);
    }
    root->addLayout(bottom);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_SS_FileInfo1::ChooseFiles);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrm_SS_FileInfo1::ChooseFolder);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_SS_FileInfo1::StopRecognition);
    m_iconOk = style()->standardIcon(QStyle::SP_DialogApplyButton);
    m_iconFailed = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_SS_FileInfo1::SaveLines);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TFrm_SS_FileInfo1::~TFrm_SS_FileInfo1()
{
    DetachWorkers(this);
    if (m_recognising) {
        m_stop->store(true);
        setRecognising(false, 0, 0);
    }
}

void TFrm_SS_FileInfo1::done(int r)
{
    // Closing ends a running recognition: its worker stops after the file at hand and is never
    // called back; the busy state ends here.
    if (m_recognising) {
        m_stop->store(true);
        DetachWorkers(this);
        setRecognising(false, 0, 0);
    }
    QDialog::done(r);
}

void TFrm_SS_FileInfo1::reject()
{
    if (!m_rows.isEmpty() && !ShowQuestion(TBillFrameBase::DropChangesQuestion(), this))
        return;
    QDialog::reject();
}

void TFrm_SS_FileInfo1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    Box_Unit->clear();
    for (const char *c : kConversions)
        Box_Unit->addItem(QString::fromUtf8(c));
    Box_Unit->setCurrentIndex(0);
    SizeToThreeQuarters(this);
    EnforceMinSize(this);
}

bool TFrm_SS_FileInfo1::eventFilter(QObject *watched, QEvent *event)
{
    // A double click empties the material.
    if (watched == Box_Texture->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        Box_Texture->setText(QString());
        Box_Texture->setTag(0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_SS_FileInfo1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnforceMinSize(this);
}

// ---- choosing and recognising ----

void TFrm_SS_FileInfo1::ChooseFiles()
{
    const QStringList files = ChooseFilesHook ? ChooseFilesHook()
                                              : QFileDialog::getOpenFileNames(this, QStringLiteral("选择文件"));
    if (files.isEmpty())
        return;
    ChosenFiles = files;
    SourceMode = 0;
    RecogniseFiles();
}

void TFrm_SS_FileInfo1::ChooseFolder()
{
    FolderPath.clear();
    bool cancelled = false;
    QString path;
    if (ChooseFolderHook) {
        path = ChooseFolderHook();
        cancelled = path.isNull();
    } else {
        QFileDialog dlg(this, QStringLiteral("请选择文件夹路径"));
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
        cancelled = dlg.exec() != QDialog::Accepted;
        if (!cancelled)
            path = dlg.selectedFiles().value(0);
    }
    if (cancelled)
        return;
    if (path.isEmpty()) {
        ShowInfo(QStringLiteral("文件夹路径不能为空，请重新选择！"), this);
        return;
    }
    FolderPath = path;
    SourceMode = 1;
    RecogniseFiles();
}

void TFrm_SS_FileInfo1::setFileBusy(bool busy, const QString &text, bool stoppable)
{
    if (busy) {
        m_lockedGrid = DetailGrid;
        if (m_lockedGrid)
            m_lockedGrid->beginUpdate();
    } else {
        if (m_lockedGrid)
            m_lockedGrid->endUpdate();
        m_lockedGrid = nullptr;
    }
    if (!stoppable) {
        SetBusyShared(this, busy, text);
        return;
    }
    // The dialog itself stays enabled for 停止 and for closing; what would change the list or
    // start other work waits.
    SetBusyShared(nullptr, busy, text);
    for (QWidget *w : {GridPanel1, static_cast<QWidget *>(ListView1), static_cast<QWidget *>(BitBtn1)})
        w->setEnabled(!busy);
    if (busy)
        SpeedButton3->setFocus();
    else
        setFocus();
}

void TFrm_SS_FileInfo1::setRecognising(bool on, int mode, int files)
{
    m_recognising = on;
    if (on) {
        setFileBusy(true, QStringLiteral("正在加载识别，请稍候......"), true);
        ListView1->setUpdatesEnabled(false);
        SetIndicatorBusy(AID_Tree, true);
        // A folder's files are counted once it has been scanned; till then the bar only moves.
        ProgressBar1->setRange(0, mode == 0 ? files : 0);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        SpeedButton3->setEnabled(true);
        SpeedButton3->show();
        return;
    }
    SpeedButton3->hide();
    ProgressBar1->hide();
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    SetIndicatorBusy(AID_Tree, false);
    ListView1->setUpdatesEnabled(true);
    setFileBusy(false, QString(), true);
}

void TFrm_SS_FileInfo1::StopRecognition()
{
    if (!m_recognising)
        return;
    m_stop->store(true);
    SpeedButton3->setEnabled(false);
}

void TFrm_SS_FileInfo1::RecogniseFiles()
{
    if (m_recognising)
        return;
    const QString separators = EffectiveSeparators(Edit1->text());
    if (Edit1->text().trimmed().isEmpty())
        Edit1->setText(QStringLiteral("-"));
    const int mode = SourceMode;
    const QStringList files = ChosenFiles;
    const QString folder = FolderPath;
    const auto stop = m_stop = std::make_shared<std::atomic<bool>>(false);
    setRecognising(true, mode, int(files.size()));
    StartWorker(this, [this, mode, files, folder, separators, stop]() {
        const auto stopped = [this, stop]() { return stop->load() || !WorkerOwnerAlive(this); };
        try {
            // Headers only: a picture is never decoded, so the worker reads each file briefly.
            const QStringList paths = mode == 1 ? ScanFolderFiles(folder, stopped) : files;
            const int total = int(paths.size());
            if (mode == 1 && !Synchronize(this, [this, total]() { ProgressBar1->setRange(0, total); }))
                return;
            // The rows go to the list in batches, each taken in one insert: a row at a time
            // made the list slower with every row it held.
            QVector<FileRowKey> batch;
            int done = 0;
            QElapsedTimer clock;
            clock.start();
            auto handOver = [this, &batch, &done, &clock]() {
                const bool ran = Synchronize(this, [this, &batch, &done]() {
                    appendRows(batch);
                    ProgressBar1->setValue(done);
                    emit rowsListed(int(m_rows.size()));
                });
                batch.clear();
                clock.restart();
                return ran;
            };
            for (const QString &path : paths) {
                if (stopped())
                    break;
                FileRowKey row;
                row.info = RecogniseFileLine(path, separators);
                row.recognised = row.info.recognised;
                batch.append(row);
                ++done;
                if ((batch.size() >= kRowBatch || clock.elapsed() >= kRowBatchMs) && !handOver())
                    return;
            }
            if (!batch.isEmpty() && !handOver())
                return;
        } catch (...) {
        }
        Synchronize(this, [this]() {
            setRecognising(false, 0, 0);
            emit recognised();
        });
    });
}

QTreeWidgetItem *TFrm_SS_FileInfo1::newItem(const FileRowKey &row) const
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, row.recognised ? QStringLiteral("识别成功") : QStringLiteral("识别失败"));
    item->setIcon(0, row.recognised ? m_iconOk : m_iconFailed);
    item->setText(1, row.info.path);
    item->setText(2, row.info.name);
    item->setText(3, GeneralNumberText(row.info.width));
    item->setText(4, GeneralNumberText(row.info.height));
    item->setText(5, GeneralNumberText(row.info.qty));
    for (int c = 3; c < 6; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

void TFrm_SS_FileInfo1::appendRows(const QVector<FileRowKey> &rows)
{
    // Items made outside the list and inserted at once: one insert for the model and the view.
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const FileRowKey &r : rows)
        items << newItem(r);
    m_rows += rows;
    ListView1->addTopLevelItems(items);
}

void TFrm_SS_FileInfo1::refill()
{
    const bool updates = ListView1->updatesEnabled();
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    const QVector<FileRowKey> rows = std::move(m_rows);
    m_rows.clear();
    appendRows(rows);
    ListView1->setUpdatesEnabled(updates);
}

// ---- the list ----

void TFrm_SS_FileInfo1::SortBy(int column)
{
    SortAsText = column <= 2;
    SortColumn = column;
    SortToggle = SortToggle == 1 ? 0 : 1;
    const int toggle = SortToggle;
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, toggle](const FileRowKey &a, const FileRowKey &b) {
        return CompareFileRows(a, b, column, toggle) < 0;
    });
    refill();
}

void TFrm_SS_FileInfo1::DeleteRow()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    const int index = ListView1->indexOfTopLevelItem(item);
    if (index < 0 || !ShowQuestion(QStringLiteral("是否确定删除？"), this))
        return;
    m_rows.remove(index);
    delete item;
}

void TFrm_SS_FileInfo1::ClearRows()
{
    if (m_rows.isEmpty() || !ShowQuestion(QStringLiteral("是否确定清空？"), this))
        return;
    m_rows.clear();
    ListView1->clear();
}

// ---- the lines ----

void TFrm_SS_FileInfo1::SaveLines()
{
    if (m_rows.isEmpty()) {
        reject();
        return;
    }
    if (Box_Goods->text().isEmpty()) {
        ShowInfo(DropLastChar(Label1->text()) + QStringLiteral("不能为空，请重新选择！"), this);
        return;
    }
    setFileBusy(true, sWaitSave);
    const QString failures = AddFileLines();
    setFileBusy(false, QString());
    // Rows that gave no line are told, never passed over as if every line had been made.
    if (!failures.isEmpty())
        ShowFailedRecords(this, failures);
    accept();
}

QString TFrm_SS_FileInfo1::AddFileLines()
{
    if (!DetailData)
        return QString();
    MemTable goods;
    RunQuery(goods, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("goodsid asc"), 0, QStringLiteral("goodsid"), 1,
             QStringLiteral("a.goodsid=?"), {Box_Goods->tag()});
    if (goods.isEmpty())
        return QStringLiteral("操作失败：") + DropLastChar(Label1->text()) + QStringLiteral("不存在！\r\n");
    MemTable &lines = *DetailData;
    const BillSide side = BillKind == 0 ? kSaleSide : kSupplySide;
    const QString conversion = Box_Unit->currentIndex() > 0 ? Box_Unit->currentText() : QString();
    const QString texture = Box_Texture->text();
    QString failures;
    // A conversion of one operator and a number ("/100") is worked out without its formula
    // text, to the same number.
    double operand = 0;
    const bool simple = conversion.size() > 1 && (conversion.at(0) == QLatin1Char('*') || conversion.at(0) == QLatin1Char('/'))
                        && ParseNumber(conversion.mid(1), &operand) && PlainNumberText(operand) == conversion.mid(1);
    auto convert = [&conversion, simple, operand](double v, double *out) {
        if (conversion.isEmpty()) {
            *out = v;
            return QString();
        }
        double scaled = 0;
        if (simple && EvalScaledNumber(v, conversion.at(0), operand, &scaled)) {
            *out = AreaRounded(scaled);
            return QString();
        }
        const QString r = EvalFormula(PlainNumberText(v) + conversion);
        double x = 0;
        if (!ParseNumber(r, &x))
            return r;
        *out = AreaRounded(x);
        return QString();
    };

    // Every line starts as the same goods line (its price looked up once); each file then gives
    // its name, quantity and size. The lines are posted in batches, each computed by the
    // table's own hook as a single post would, with the bill's totals and the progress between
    // the batches.
    QVector<QVariant> goodsLine;
    try {
        MemTable start;
        start.setFields(lines.fields());
        start.append();
        FillGoodsLine(goods, 0, start, side, PartnerId, Pricing);
        start.setFieldValue(QStringLiteral("texture_name"), texture);
        goodsLine.reserve(start.fieldCount());
        for (int c = 0; c < start.fieldCount(); ++c)
            goodsLine << start.fieldValue(c);
    } catch (const std::exception &e) {
        return QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("\r\n");
    }
    const int fName = lines.fieldIndex(QStringLiteral("workcontent"));
    const int fQty = lines.fieldIndex(QStringLiteral("qty"));
    const int fWidth = lines.fieldIndex(QStringLiteral("d_width"));
    const int fHeight = lines.fieldIndex(QStringLiteral("d_height"));
    auto put = [&lines](QVector<QVariant> &v, int f, const QVariant &x) {
        if (f >= 0)
            v[f] = vdb::coerce(x, lines.field(f).type);
    };

    constexpr int kBatch = 2000;
    QVector<QVector<QVariant>> batch;
    QVector<int> batchRow;          // the list row of each line of the batch
    auto postBatch = [&]() {
        lines.appendRows(std::move(batch), [&](int index, const QString &reason) {
            failures += QStringLiteral("序号") + QString::number(batchRow[index] + 1) + QStringLiteral("：") + reason
                        + QStringLiteral("\r\n");
        });
        batch.clear();
        batchRow.clear();
        if (LinesAppended)
            LinesAppended();
    };
    const bool progress = m_rows.size() > kBatch;
    if (progress) {
        ProgressBar1->setRange(0, int(m_rows.size()));
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const FileRowKey &row = m_rows[i];
        if (!row.recognised)
            continue;
        double width = 0, height = 0;
        QString problem = convert(row.info.width, &width);
        if (problem.isEmpty())
            problem = convert(row.info.height, &height);
        if (!problem.isEmpty()) {
            failures += QStringLiteral("序号") + QString::number(i + 1) + QStringLiteral("：") + problem
                        + QStringLiteral("\r\n");
            continue;
        }
        QVector<QVariant> line = goodsLine;
        put(line, fName, row.info.name);
        put(line, fQty, row.info.qty);
        put(line, fWidth, width);
        put(line, fHeight, height);
        batch << std::move(line);
        batchRow << i;
        if (batch.size() >= kBatch) {
            postBatch();
            if (progress) {
                ProgressBar1->setValue(i + 1);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
    }
    if (!batch.isEmpty())
        postBatch();
    else if (LinesAppended)
        LinesAppended();
    if (progress) {
        ProgressBar1->hide();
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
    }
    return failures;
}

void OpenFileLines(TBillFrameBase *frame)
{
    if (!frame)
        return;
    TFrm_SS_FileInfo1 dlg(frame);
    dlg.TakeBill(frame);
    dlg.DetailGrid = frame->cxGrid2;
    dlg.exec();
}
