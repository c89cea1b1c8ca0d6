// The import of customers from a workbook: 10 000 and 100 000 rows through the import code
// (the rows as the reader gives them, into a new data file) and through the import wizard
// offscreen (workbook chosen, sheet read, columns matched, every row imported and listed).
// Reported: rows per second of the import, its wall time, and the peak resident memory of
// the process; the wizard also reports the time of reading the sheet. The reading of the
// sheet alone is timed beside the plain way to read it: libzip and a QXmlStreamReader loop
// that make each row's cells into values.
//
// The workbooks are written by the bench (in a process of its own) in the two forms an .xlsx
// holds its texts in (arg form): 0 inline in the cells, as the program's own XLSX writer
// writes them, 1 in the shared strings table, as Excel writes them (written here through
// libxlsxwriter's standard mode). Every tenth row has no code (it is numbered), every
// thousandth repeats an earlier code (a duplicate), and the category, discount and price-mode
// columns are filled. Each iteration imports into a data file of its own, made before the
// clock starts.
//
// Run each benchmark in a process of its own for a meaningful memory peak:
//   bench/run_each.sh build/bench/bench_import
#include "BenchShop.h"

#include "core/Globals.h"
#include "core/ImportData.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "data/DataFiles.h"
#include "partners/AA_InputData1.h"
#include "platform/db/Database.h"
#include "platform/excel/Workbook.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString workDir()
{
    return QDir::tempPath() + QStringLiteral("/vel-bench-import");
}

// The forms of a workbook's texts.
enum BookForm { kInlineStrings = 0, kSharedStrings = 1 };

QString customerBookPath(int rows, int form)
{
    return workDir() + QStringLiteral("/customers-%1%2.xlsx").arg(rows).arg(form == kSharedStrings ? "-sst" : "");
}

// The customer workbook's sheet of `rows` data rows.
vexcel::Sheet customerSheet(int rows)
{
    vexcel::Sheet sheet;
    sheet.name = QStringLiteral("客户资料");
    sheet.headers = QStringList{QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("联系电话"),
                                QStringLiteral("类别"),     QStringLiteral("联系人"),   QStringLiteral("地址"),
                                QStringLiteral("折扣"),     QStringLiteral("使用价格"), QStringLiteral("备注")};
    static const char *const kCategories[] = {"老客户", "新客户", "同行", "没有此类"};
    static const char *const kPriceModes[] = {"单价1", "单价2", "客户产品价格", ""};
    sheet.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QVariant code;
        if (i % 1000 == 999)
            code = QStringLiteral("C%1").arg(i - 501, 7, 10, QLatin1Char('0'));   // an earlier row's code
        else if (i % 10 != 9)
            code = QStringLiteral("C%1").arg(i, 7, 10, QLatin1Char('0'));
        sheet.rows << QVector<QVariant>{code,
                                        QStringLiteral("客户广告传媒%1号店").arg(i),
                                        QStringLiteral("0371-%1").arg(60000000 + i),
                                        QString::fromUtf8(kCategories[i % 4]),
                                        QStringLiteral("联系人%1").arg(i % 300),
                                        QStringLiteral("郑州市金水区文化路%1号").arg(i % 2000),
                                        i % 5 == 0 ? QVariant(0.95) : QVariant(),
                                        QString::fromUtf8(kPriceModes[i % 4]),
                                        i % 3 == 0 ? QVariant(QStringLiteral("批量导入")) : QVariant()};
    }
    return sheet;
}

// The sheet with its texts in the shared strings table, as Excel writes it.
bool writeSharedStringsBook(const vexcel::Sheet &sheet, const QString &path)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name.toUtf8().constData());
    for (int c = 0; c < sheet.headers.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), sheet.headers[c].toUtf8().constData(), nullptr);
    for (int r = 0; r < sheet.rows.size(); ++r)
        for (int c = 0; c < sheet.rows[r].size(); ++c) {
            const QVariant &v = sheet.rows[r][c];
            if (v.typeId() == QMetaType::Double)
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
            else if (!v.isNull() && !v.toString().isEmpty())
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Writes the customer workbook of `rows` data rows in one form.
void writeCustomerBook(int rows, int form)
{
    const QString path = customerBookPath(rows, form);
    const vexcel::Sheet sheet = customerSheet(rows);
    QDir().mkpath(workDir());
    QString error;
    const bool ok = form == kSharedStrings ? writeSharedStringsBook(sheet, path) : vexcel::writeXlsx(sheet, path, &error);
    if (!ok) {
        std::fprintf(stderr, "workbook %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(1);
    }
}

// The customer workbook of `rows` data rows, written once per process by a process of its own
// (this program with --write-book), so that the memory of writing it is not in the peak.
QString customerBook(int rows, int form = kInlineStrings)
{
    const QString path = customerBookPath(rows, form);
    static QStringList made;
    if (made.contains(path))
        return path;
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write-book"), QString::number(rows), QString::number(form)})
        != 0) {
        std::fprintf(stderr, "workbook %s not written\n", qPrintable(path));
        std::exit(1);
    }
    made << path;
    return path;
}

// A program folder with new data files and the categories the workbook names; the
// definitions registered on it. Lives as long as the object.
class FreshShop {
public:
    FreshShop()
    {
        InitGlobals(m_dir.path());
        vdb::Pool::instance().closeAll();
        const QString err = vdata::createDataFiles(m_dir.path(), DefaultDbKey(), true);
        if (!err.isEmpty()) {
            std::fprintf(stderr, "data files: %s\n", qPrintable(err));
            std::exit(1);
        }
        vdb::Pool::instance().registerDef(sConDefData, DataFilePath(), DefaultDbKey());
        vdb::Pool::instance().registerDef(sConDefGrid, GridFilePath(), DefaultDbKey());
        vdb::Pool::instance().registerDef(sConDefUpdate, UpdateFilePath(), DefaultDbKey());
        sOperName = QStringLiteral("基准");
        vdb::Connection con(sConDefData);
        con.exec(QStringLiteral("insert into aa_customertype(customertypeid,name,levelcode,tablecode) values"
                                "(71,'老客户','01','01'),(72,'新客户','02','02'),(73,'同行','03','03')"));
    }
    ~FreshShop() { vdb::Pool::instance().closeAll(); }
    int companies() const
    {
        vdb::Connection con(sConDefData);
        return con.scalar(QStringLiteral("select count(*) from aa_company")).toInt();
    }

private:
    QTemporaryDir m_dir{workDir() + QStringLiteral("/shop-XXXXXX")};
};

// Rows expected in: all but the duplicates.
int expectedImported(int rows)
{
    return rows - rows / 1000;
}

void setCounters(benchmark::State &state, int rows, double seconds)
{
    state.counters["rows"] = rows;
    state.counters["rows_per_s"] = seconds > 0 ? rows / seconds : 0;
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

void BM_ImportRows(benchmark::State &state)
{
    const int n = int(state.range(0));
    // The rows kept as the wizard keeps them.
    ImportSheet rows;
    vexcel::ReadOptions opt;
    rows.attach(&opt);
    QVector<QVector<QVariant>> none;
    QString error;
    if (!vexcel::readWorkbook(customerBook(n), &none, &error, opt)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QStringList headers;
    for (const QVariant &v : rows.row(0))
        headers << ImportCellText(v);
    const QVector<int> mapping = AutoMatchColumns(ikCustomers, headers);
    double seconds = 0;
    for (auto _ : state) {
        FreshShop shop;
        int lines = 0;
        QElapsedTimer t;
        t.start();
        const ImportSummary sum = ImportRows(ikCustomers, rows, mapping, sOperName,
                                             [&](const ImportRowResult &) { ++lines; });
        seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (sum.imported != expectedImported(n) || lines != n || shop.companies() != sum.imported) {
            state.SkipWithError("wrong import");
            break;
        }
    }
    setCounters(state, n, seconds);
}

void BM_ImportWizard(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString book = customerBook(n, int(state.range(1)));
    double seconds = 0, readSeconds = 0;
    for (auto _ : state) {
        FreshShop shop;
        TFrm_AA_InputData1 dlg;
        dlg.InputMode = ikCustomers;
        dlg.show();
        dlg.ChooseFile(book);
        QElapsedTimer t;
        t.start();
        dlg.BitBtn2Click();   // the sheet is read, the columns matched
        if (!WaitForWorkers(&dlg, 600000) || dlg.MappedColumn(1) != 1) {
            state.SkipWithError("sheet not read");
            break;
        }
        readSeconds = double(t.nsecsElapsed()) / 1e9;
        // The import, with the program's event loop running meanwhile (as the running program
        // has it): each batch's lines are shown as soon as they are handed over.
        QEventLoop loop;
        QObject::connect(&dlg, &TFrm_AA_InputData1::importFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        t.restart();
        dlg.BitBtn2Click();
        loop.exec();
        if (!WaitForWorkers(&dlg, 600000)) {
            state.SkipWithError("import did not end");
            break;
        }
        seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (dlg.ListView3->topLevelItemCount() != expectedImported(n)
            || dlg.ListView2->topLevelItemCount() != n / 1000 || shop.companies() != expectedImported(n)) {
            state.SkipWithError("wrong import");
            break;
        }
        dlg.close();
    }
    setCounters(state, n, seconds);
    state.counters["read_s"] = readSeconds;
}

// ---- reading the sheet ----

// The sheet read through the program's workbook reader as the import wizard reads it: each
// row kept as it is read, cells holding shared strings by the string's number.
void BM_ReadBook_Layer(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString book = customerBook(n, int(state.range(1)));
    int rowsRead = 0;
    for (auto _ : state) {
        ImportSheet rows;
        vexcel::ReadOptions opt;
        rows.attach(&opt);
        QVector<QVector<QVariant>> none;
        QString error;
        if (!vexcel::readWorkbook(book, &none, &error, opt)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rowsRead = rows.rowCount();
    }
    if (rowsRead != n + 1)
        state.SkipWithError("not every row read");
    state.counters["rows"] = double(rowsRead);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// A zip entry whole; false when it is missing or cannot be read.
bool readEntry(zip_t *z, const char *name, QByteArray *out)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t *f = zip_fopen(z, name, 0);
    if (!f)
        return false;
    out->resize(qsizetype(st.size));
    const zip_int64_t got = zip_fread(f, out->data(), st.size);
    zip_fclose(f);
    return got == zip_int64_t(st.size);
}

// The column of a cell reference ("C12" is 2).
int columnOf(QStringView ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z'))
            break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return c - 1;
}

// The plain way to read the first sheet of an .xlsx: libzip takes the shared strings (when
// there are any) and the sheet out whole, and a QXmlStreamReader loop makes every row's cells
// into values: the text of a shared or inline string, or a number.
bool plainReadSheet(const QString &path, QVector<QVector<QVariant>> *rows)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return false;
    QStringList shared;
    QByteArray bytes;
    if (readEntry(z, "xl/sharedStrings.xml", &bytes)) {
        QXmlStreamReader x(bytes);
        QString text;
        while (!x.atEnd()) {
            const QXmlStreamReader::TokenType t = x.readNext();
            if (t == QXmlStreamReader::StartElement && x.name() == u"si")
                text.clear();
            else if (t == QXmlStreamReader::StartElement && x.name() == u"t")
                text += x.readElementText();
            else if (t == QXmlStreamReader::EndElement && x.name() == u"si")
                shared << text;
        }
    }
    const bool sheetRead = readEntry(z, "xl/worksheets/sheet1.xml", &bytes);
    zip_close(z);
    if (!sheetRead)
        return false;
    QXmlStreamReader x(bytes);
    QVector<QVariant> row;
    int col = 0;
    QString type;
    auto put = [&row, &col](const QVariant &v) {
        if (col >= row.size())
            row.resize(col + 1);
        row[col] = v;
    };
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QStringView name = x.name();
            if (name == u"row") {
                row.clear();
            } else if (name == u"c") {
                const QXmlStreamAttributes a = x.attributes();
                col = columnOf(a.value(QLatin1String("r")));
                type = a.value(QLatin1String("t")).toString();
            } else if (name == u"v") {
                const QString v = x.readElementText();
                if (type == QLatin1String("s"))
                    put(shared.value(v.toInt()));
                else if (type == QLatin1String("str"))
                    put(v);
                else
                    put(v.toDouble());
            } else if (name == u"t") {
                put(x.readElementText());
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == u"row") {
            rows->append(row);
        }
    }
    return !x.hasError();
}

void BM_ReadBook_Bare(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString book = customerBook(n, int(state.range(1)));
    QVector<QVector<QVariant>> rows;
    for (auto _ : state) {
        rows.clear();
        if (!plainReadSheet(book, &rows)) {
            state.SkipWithError("plain read failed");
            return;
        }
    }
    if (rows.size() != n + 1)
        state.SkipWithError("not every row read");
    state.counters["rows"] = double(rows.size());
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

} // namespace

BENCHMARK(BM_ImportRows)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWizard)->ArgsProduct({{10000, 100000}, {kInlineStrings, kSharedStrings}})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBook_Layer)->ArgsProduct({{10000, 100000}, {kInlineStrings, kSharedStrings}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBook_Bare)->ArgsProduct({{10000, 100000}, {kInlineStrings, kSharedStrings}})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--write-book") == 0) {
        QCoreApplication app(argc, argv);
        writeCustomerBook(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnsureWaitWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WaitForAllWorkers();
    return 0;
}
