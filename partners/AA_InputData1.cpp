#include "AA_InputData1.h"

#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/ImportData.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/excel/Workbook.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

QTreeWidget *makeResultList(const QString &title, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(1);
    list->setHeaderLabels({title});
    list->header()->resizeSection(0, 270);
    list->setRootIsDecorated(false);
    // Every line is one text line: the view never measures lines one by one.
    list->setUniformRowHeights(true);
    list->setToolTip(QStringLiteral("单击右键操作更多......"));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TFrm_AA_InputData1::TFrm_AA_InputData1(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("导入数据"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *top = new QFrame(this);
    top->setFrameShape(QFrame::StyledPanel);
    top->setStyleSheet(QStringLiteral("QFrame{background:#eef3fa;}"));
    auto *topLay = new QHBoxLayout(top);
    topLay->addWidget(new QLabel(QStringLiteral("    说明：通过Excel文件数据快速导入到系统中！"), top));
    root->addWidget(top);

    PageControl1 = new QTabWidget(this);
    root->addWidget(PageControl1, 1);

    // Page 1: kind, workbook, worksheet.
    auto *p1 = new QWidget(PageControl1);
    auto *g1 = new QGridLayout(p1);
    g1->setContentsMargins(40, 30, 40, 30);
    g1->setVerticalSpacing(14);
    g1->addWidget(boldLabel(QStringLiteral("1、请选择导入类别："), p1), 0, 0, 1, 3);
    Box_InputFlag = new QComboBox(p1);
    g1->addWidget(Box_InputFlag, 1, 0, 1, 2);
    g1->addWidget(boldLabel(QStringLiteral("2、请选择文件："), p1), 2, 0, 1, 3);
    Edit1 = new QLineEdit(p1);
    Edit1->setReadOnly(true);
    g1->addWidget(Edit1, 3, 0);
    SpeedButton1 = new QToolButton(p1);
    SpeedButton1->setText(QStringLiteral("选择文件"));
    g1->addWidget(SpeedButton1, 3, 1);
    Label5 = new QLabel(QStringLiteral("<a href=\"#\">查看导入模板</a>"), p1);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setToolTip(QStringLiteral("查看导入模板"));
    g1->addWidget(Label5, 3, 2);
    g1->addWidget(boldLabel(QStringLiteral("3、请选择工作表："), p1), 4, 0, 1, 3);
    Box_Sheet = new QComboBox(p1);
    g1->addWidget(Box_Sheet, 5, 0, 1, 2);
    g1->setRowStretch(6, 1);
    g1->setColumnStretch(0, 1);
    PageControl1->addTab(p1, QStringLiteral("请操作......"));

    // Page 2: the mapping.
    auto *p2 = new QWidget(PageControl1);
    auto *v2 = new QVBoxLayout(p2);
    auto *h2 = new QHBoxLayout;
    h2->addWidget(boldLabel(QStringLiteral("请选择系统和文件字段进行匹配："), p2));
    auto *req = new QLabel(QStringLiteral("(带*号的为必选字段)"), p2);
    req->setStyleSheet(QStringLiteral("color:#c00000;"));
    h2->addWidget(req);
    h2->addStretch(1);
    v2->addLayout(h2);
    ValueListEditor1 = new QTableWidget(0, 2, p2);
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    ValueListEditor1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ValueListEditor1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    ValueListEditor1->verticalHeader()->setVisible(false);
    ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor1->installEventFilter(this);
    v2->addWidget(ValueListEditor1, 1);
    PageControl1->addTab(p2, QStringLiteral("请操作......"));

    // Page 3: the results.
    auto *p3 = new QWidget(PageControl1);
    auto *g3 = new QGridLayout(p3);
    g3->addWidget(boldLabel(QStringLiteral("以下成功导入的单据："), p3), 0, 0);
    g3->addWidget(boldLabel(QStringLiteral("以下由于错误未成功导入的单据："), p3), 0, 1);
    ListView3 = makeResultList(QStringLiteral("成功信息"), p3);
    ListView2 = makeResultList(QStringLiteral("错误信息"), p3);
    g3->addWidget(ListView3, 1, 0);
    g3->addWidget(ListView2, 1, 1);
    PageControl1->addTab(p3, QStringLiteral("请操作......"));

    ResultMenu = new QMenu(this);
    N1 = ResultMenu->addAction(QStringLiteral("导出成功信息(Txt)"));
    ResultMenu->addSeparator();
    N2 = ResultMenu->addAction(QStringLiteral("导出错误信息(Txt)"));
    connect(N1, &QAction::triggered, this, &TFrm_AA_InputData1::N1Click);
    connect(N2, &QAction::triggered, this, &TFrm_AA_InputData1::N2Click);
    for (QTreeWidget *list : {ListView3, ListView2})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { ResultMenu->popup(list->viewport()->mapToGlobal(pos)); });

    // Bottom: progress and the three buttons.
    auto *bottom = new QFrame(this);
    bottom->setStyleSheet(QStringLiteral("QFrame{background:#eef3fa;}"));
    auto *hb = new QHBoxLayout(bottom);
    ProgressBar1 = new QProgressBar(bottom);
    ProgressBar1->setVisible(false);
    hb->addWidget(ProgressBar1, 1);
    hb->addStretch(0);
    BitBtn1 = new QPushButton(QStringLiteral("上一步(&P)"), bottom);
    BitBtn2 = new QPushButton(QStringLiteral("下一步(&N)"), bottom);
    BitBtn3 = new QPushButton(QStringLiteral("停止导入(&S)"), bottom);
    BitBtn4 = new QPushButton(QStringLiteral("退出(&C)"), bottom);
    BitBtn1->setEnabled(false);
    BitBtn3->setVisible(false);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
        hb->addWidget(b);
    }
    root->addWidget(bottom);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_AA_InputData1::SpeedButton1Click);
    connect(Label5, &QLabel::linkActivated, this, [this] { Label5Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_AA_InputData1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_AA_InputData1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_AA_InputData1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_AA_InputData1::close);
    connect(Box_InputFlag, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        if (i >= 0)
            InputMode = Box_InputFlag->itemData(i).toInt();
    });
}

TFrm_AA_InputData1::~TFrm_AA_InputData1()
{
    if (m_readStop)
        *m_readStop = true;
    DetachWorkers(this);
}

void TFrm_AA_InputData1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_AA_InputData1::FormShow()
{
    SizeToThreeQuarters(this);
    Box_InputFlag->blockSignals(true);
    Box_InputFlag->clear();
    Box_InputFlag->addItem(ImportKindName(InputMode), InputMode);
    Box_InputFlag->setCurrentIndex(0);
    Box_InputFlag->blockSignals(false);
    setWindowTitle(QStringLiteral("导入") + ImportKindName(InputMode));
    showPage(0);
}

void TFrm_AA_InputData1::showPage(int page)
{
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->tabBar()->setTabVisible(i, i == page);
    PageControl1->setCurrentIndex(page);
}

void TFrm_AA_InputData1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnforceMinSize(this);
}

void TFrm_AA_InputData1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_AA_InputData1::closeEvent(QCloseEvent *e)
{
    if (m_busy) {
        // The wizard closes once the run has stopped after its current row and said how far
        // it came; the rows already imported stay.
        e->ignore();
        if (!m_closeWhenStopped && askStop()) {
            m_closeWhenStopped = true;
            if (!m_busy)   // the run ended while the question was open
                QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        }
        return;
    }
    m_closeWhenStopped = false;
    // A sheet still being read is of no use any more: the read stops at its next piece.
    if (m_readStop)
        *m_readStop = true;
    DetachWorkers(this);
    QDialog::closeEvent(e);
}

bool TFrm_AA_InputData1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ValueListEditor1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && ValueListEditor1->currentRow() >= 0) {
            if (auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(ValueListEditor1->currentRow(), 1)))
                box->setCurrentIndex(0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_AA_InputData1::SpeedButton1Click()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), QString(),
                                                      QStringLiteral("Excel文件(*.xls *.xlsx)"));
    if (!path.isEmpty())
        ChooseFile(path);
}

void TFrm_AA_InputData1::ChooseFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"), this);
        Edit1->setFocus();
        return;
    }
    Edit1->setText(path);
    Box_Sheet->clear();
    m_rows.clear();
    m_headers.clear();
    QString error;
    m_book = std::make_shared<vexcel::WorkbookFile>();
    QStringList names;
    if (m_book->open(path, &error))
        names = m_book->sheetNames(&error);
    if (names.isEmpty() && !error.isEmpty()) {
        ShowInfo(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：") + error, this);
        return;
    }
    for (QString n : names)
        Box_Sheet->addItem(n.remove(QLatin1Char('`')));
    if (Box_Sheet->count() > 0)
        Box_Sheet->setCurrentIndex(0);
    Box_Sheet->setFocus();
}

void TFrm_AA_InputData1::Label5Click()
{
    QString path = AppFile(ImportTemplateName(InputMode));
    if (!QFileInfo::exists(path))
        path = AppFile(ImportTemplateName(InputMode, true));
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("导入模板不存在！"), this);
        return;
    }
    OpenWithDesktop(path, this);
}

void TFrm_AA_InputData1::setReading(bool reading)
{
    m_reading = reading;
    PageControl1->setEnabled(!reading);
    BitBtn2->setEnabled(!reading);
    if (reading)
        BitBtn1->setEnabled(false);
    // No count of rows is known before the sheet is read: the bar runs without one.
    ProgressBar1->setRange(0, reading ? 0 : 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(reading);
    // the read can be stopped at any stage, from the workbook's shared strings to its last row
    BitBtn3->setVisible(reading);
    BitBtn3->setEnabled(reading);
}

// Reads the chosen worksheet on a worker; the mapping page follows when it has been read.
void TFrm_AA_InputData1::startSheetRead()
{
    const QString path = Edit1->text();
    vexcel::ReadOptions opt;
    opt.sheet = Box_Sheet->currentIndex();
    m_rows.clear();
    m_headers.clear();
    setReading(true);
    if (m_readStop)
        *m_readStop = true;
    m_readStop = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> stop = m_readStop;
    // The bar follows the bytes of the sheet read, a few times a second; a closed wizard stops
    // the read.
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    opt.progress = [this, stop, shown](qint64 done, qint64 total) {
        if (*stop)
            return false;
        if (total > 0 && shown->elapsed() >= 200) {
            shown->restart();
            const int percent = int(done * 100 / total);
            Synchronize(this, [this, percent] {
                ProgressBar1->setRange(0, 100);
                ProgressBar1->setValue(percent);
            });
        }
        return !*stop;
    };
    if (!m_book || m_book->path() != path)
        m_book = std::make_shared<vexcel::WorkbookFile>();
    const std::shared_ptr<vexcel::WorkbookFile> book = m_book;
    StartWorker(this, [this, path, opt, book, stop]() mutable {
        // The rows are kept as the import reads them, each as soon as the reader has it.
        auto rows = std::make_shared<ImportSheet>();
        rows->attach(&opt);
        QString error;
        bool ok = false;
        const QString failure = RunGuarded([&] {
            QVector<QVector<QVariant>> none;
            // a book that could not be opened when chosen is tried again for its message
            ok = (book->isOpen() || book->open(path, &error, opt)) && book->read(&none, &error, opt);
            return QString();
        });
        if (!failure.isEmpty()) {
            ok = false;
            error = failure;
        }
        QStringList headers;
        if (ok && !rows->isEmpty())
            for (const QVariant &v : rows->row(0))
                headers << ImportCellText(v);
        Synchronize(this, [this, rows, ok, error, headers, stop] {
            setReading(false);
            if (!ok) {
                if (!*stop)   // a read the operator stopped needs no message
                    ShowInfo(QStringLiteral("您要导入的文件错误，请重新选择！详细信息：") + error, this);
                return;
            }
            m_rows = std::move(*rows);
            m_headers = headers;
            buildMapping();
            showPage(1);
            BitBtn1->setEnabled(true);
            BitBtn2->setEnabled(true);
        });
    });
}

void TFrm_AA_InputData1::buildMapping()
{
    const QVector<ImportTarget> targets = ImportTargets(InputMode);
    const QVector<int> matched = AutoMatchColumns(InputMode, m_headers);
    TargetColumns.clear();
    ValueListEditor1->clearContents();
    ValueListEditor1->setRowCount(targets.size());
    QStringList pick{QString()};
    pick << m_headers;
    for (int r = 0; r < targets.size(); ++r) {
        TargetColumns << targets.at(r).column;
        auto *key = new QTableWidgetItem(targets.at(r).caption);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (targets.at(r).caption.startsWith(QLatin1Char('*')))
            key->setForeground(QColor(0xc0, 0, 0));
        ValueListEditor1->setItem(r, 0, key);
        auto *box = new QComboBox(ValueListEditor1);
        box->addItems(pick);
        box->setCurrentIndex(matched.at(r) + 1);
        ValueListEditor1->setCellWidget(r, 1, box);
    }
}

int TFrm_AA_InputData1::MappedColumn(int row) const
{
    auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1));
    return box ? box->currentIndex() - 1 : -1;
}

void TFrm_AA_InputData1::SetMapping(int row, const QString &header)
{
    if (auto *box = qobject_cast<QComboBox *>(ValueListEditor1->cellWidget(row, 1)))
        box->setCurrentIndex(header.isEmpty() ? 0 : std::max<int>(0, int(m_headers.indexOf(header)) + 1));
}

void TFrm_AA_InputData1::BitBtn2Click()
{
    if (m_busy || m_reading)
        return;
    if (PageControl1->currentIndex() == 0) {
        if (Edit1->text().isEmpty()) {
            ShowInfo(QStringLiteral("请选择您要导入的文件！"), this);
            Edit1->setFocus();
            return;
        }
        if (!QFileInfo::exists(Edit1->text())) {
            ShowInfo(QStringLiteral("您要导入的文件不存在，请重新选择！"), this);
            Edit1->setFocus();
            return;
        }
        if (Box_Sheet->count() == 0 || Box_Sheet->currentText().isEmpty()) {
            ShowInfo(QStringLiteral("请选择您要导入的工作表！"), this);
            Box_Sheet->setFocus();
            return;
        }
        startSheetRead();
        return;
    }
    if (PageControl1->currentIndex() == 1) {
        for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
            if (ValueListEditor1->item(r, 0)->text().contains(QLatin1Char('*')) && MappedColumn(r) < 0) {
                ShowInfo(QStringLiteral("带*号的为必选字段，请重新选择！"), this);
                ValueListEditor1->setCurrentCell(r, 1);
                return;
            }
        }
        ListView3->clear();
        ListView2->clear();
        showPage(2);
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(false);
        startImport();
    }
}

void TFrm_AA_InputData1::BitBtn1Click()
{
    if (m_busy || m_reading)
        return;
    if (PageControl1->currentIndex() == 2) {
        showPage(1);
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(true);
    } else if (PageControl1->currentIndex() == 1) {
        showPage(0);
        BitBtn1->setEnabled(false);
        BitBtn2->setEnabled(true);
    }
}

// The busy state of an import: the wait window shows, the pages and the step buttons rest;
// 停止导入 and 退出 stay usable, so the wizard keeps painting (the lines come in by batches).
void TFrm_AA_InputData1::setBusy(bool busy)
{
    m_busy = busy;
    SetBusyShared(nullptr, busy, sWaitSave);
    PageControl1->setEnabled(!busy);
    BitBtn1->setEnabled(!busy);
    BitBtn2->setEnabled(false);
    BitBtn3->setVisible(busy);
    BitBtn3->setEnabled(busy);
    if (!busy) {
        activateWindow();
        setFocus();
    }
}

bool TFrm_AA_InputData1::askStop()
{
    // The wait window stays on top of every window: out of the way of the question.
    HideSharedWait();
    const bool yes = ShowQuestion(QStringLiteral("正在导入数据，是否停止导入？"), this);
    if (yes) {
        if (m_stop)
            *m_stop = true;
        BitBtn3->setEnabled(false);
    } else if (m_busy) {
        SetBusyShared(nullptr, true, sWaitSave);
    }
    return yes;
}

void TFrm_AA_InputData1::BitBtn3Click()
{
    if (m_busy) {
        askStop();
    } else if (m_reading && m_readStop) {
        // nothing is kept of a sheet read in part: it stops without a question
        *m_readStop = true;
        BitBtn3->setEnabled(false);
    }
}

void TFrm_AA_InputData1::startImport()
{
    const int kind = InputMode;
    QVector<int> mapping;
    for (int r = 0; r < ValueListEditor1->rowCount(); ++r)
        mapping << MappedColumn(r);
    const ImportSheet rows = m_rows;
    const QString op = sOperName;
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    setBusy(true);
    ProgressBar1->setRange(0, std::max(0, rows.rowCount() - 1));
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    StartWorker(this, [this, kind, mapping, rows, op, stop] {
        ImportSummary sum;
        QStringList errors;           // this run's error lines, for the error log
        QStringList okLines, errorLines;   // the lines of the batch not yet shown
        const QString failure = RunGuarded([&] {
            sum = ImportRows(
                kind, rows, mapping, op,
                [&](const ImportRowResult &r) {
                    const QString line = ImportResultLine(r);
                    if (r.ok) {
                        okLines << line;
                    } else {
                        errorLines << line;
                        errors << line;
                    }
                },
                [this, stop] { return *stop || !WorkerOwnerAlive(this); },
                // One hand-over per batch: its lines and the progress.
                [&](int rowsRead) {
                    Synchronize(this, [&] {
                        for (QTreeWidget *list : {ListView3, ListView2}) {
                            QStringList &lines = list == ListView3 ? okLines : errorLines;
                            QList<QTreeWidgetItem *> items;
                            items.reserve(lines.size());
                            for (const QString &line : std::as_const(lines))
                                items << new QTreeWidgetItem(QStringList{line});
                            list->addTopLevelItems(items);
                        }
                        ProgressBar1->setValue(rowsRead);
                    });
                    okLines.clear();
                    errorLines.clear();
                });
            return QString();
        });
        if (!failure.isEmpty()) {
            sum.aborted = true;
            sum.abortReason = failure;
        }
        // The sheet kept the reasons of its first unreadable cells only: one line says so.
        const QString unlisted = rows.badCellsNote();
        if (!unlisted.isEmpty())
            errors << unlisted;
        for (const QString &line : std::as_const(errors))
            WriteErrorLog(0, -1, -1, QStringLiteral("C_10000"), line);
        if (sum.aborted)
            WriteErrorLog(0, -1, -1, QStringLiteral("C_10000"), ImportSummaryText(sum));
        Synchronize(this, [this, sum, unlisted] {
            if (!unlisted.isEmpty())
                ListView2->addTopLevelItem(new QTreeWidgetItem(QStringList{unlisted}));
            ProgressBar1->setValue(0);
            ProgressBar1->setVisible(false);
            m_stop.reset();
            setBusy(false);
            // A run that stopped early must not read as a finished import.
            if (sum.aborted)
                ShowInfo(ImportSummaryText(sum), this);
            emit importFinished();
            if (m_closeWhenStopped)
                QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        });
    });
}

void TFrm_AA_InputData1::exportResults(QTreeWidget *list, const QString &fileName)
{
    if (list->topLevelItemCount() == 0)
        return;
    const QString path = AppFile(fileName);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        ShowInfo(QStringLiteral("导出失败：") + f.errorString(), this);
        return;
    }
    QByteArray out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out += list->topLevelItem(i)->text(0).toUtf8() + "\r\n";
    f.write(out);
    if (!f.commit()) {
        ShowInfo(QStringLiteral("导出失败：") + f.errorString(), this);
        return;
    }
    OpenWithDesktop(path, this);
}

void TFrm_AA_InputData1::N1Click()
{
    exportResults(ListView3, QStringLiteral("InSuccessInfo.txt"));
}

void TFrm_AA_InputData1::N2Click()
{
    exportResults(ListView2, QStringLiteral("InErrorInfo.txt"));
}
