#include "ImportData.h"

#include "DataAccess.h"
#include "ErrorLog.h"
#include "Globals.h"
#include "AmountFormat.h"
#include "TextUtils.h"
#include "WriteGuard.h"
#include "platform/db/TextIndex.h"
#include "platform/db/WriteFault.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <exception>
#include <cmath>
#include <memory>


namespace {

// The page cache of an import's connection, in KiB: the pages a batch touches (the table's
// last pages, its indexes, the search index) stay in memory between batches.
constexpr int kImportCacheKiB = 32768;

struct KindInfo {
    QString table, keyColumn, duplicateLabel, categoryTable, categoryColumn;
    int numberingKind;
    int customerFlag, providerFlag;   // -1: not written
    QString right;                    // the command's right (导入产品, 导入客户, 导入外协)
};

KindInfo kindInfo(int kind)
{
    switch (kind) {
    case ikCustomers:
        return {QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("客户编号"),
                QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"), 2, 1, 0,
                QStringLiteral("0101003")};
    case ikSuppliers:
        return {QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("外协编号"),
                QStringLiteral("aa_providertype"), QStringLiteral("providertypeid"), 5, 0, 1,
                QStringLiteral("0101303")};
    default:
        return {QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("产品编号"),
                QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), 1, -1, -1,
                QStringLiteral("0100703")};
    }
}

const QStringList kPriceModes = {
    QStringLiteral("单价1"), QStringLiteral("单价2"), QStringLiteral("单价3"), QStringLiteral("单价4"),
    QStringLiteral("单价5"), QStringLiteral("单价6"), QStringLiteral("最新历史价"), QStringLiteral("客户产品价格"),
    QStringLiteral("客户最新历史价")};

bool isNumberColumn(const QString &c)
{
    return c == QLatin1String("price") || c == QLatin1String("price2") || c == QLatin1String("price3")
           || c == QLatin1String("price4") || c == QLatin1String("price5") || c == QLatin1String("price6")
           || c == QLatin1String("costprice") || c == QLatin1String("disc");
}

// The name look-ups of one run (units, categories) on the run's connection: each name is asked
// once per table, the first id by name as the lists show them; 0 when there is none.
class NameLookUps {
public:
    // Names are looked up again from here on (a new transaction: a unit or a category may have
    // gone or come meanwhile).
    void forget() { m_known.clear(); }

    int id(vdb::Connection &con, const QString &table, const QString &idColumn, const QString &name)
    {
        QHash<QString, int> &known = m_known[table];
        const auto it = known.constFind(name);
        if (it != known.cend())
            return *it;
        const QVariant v = con.scalar(QStringLiteral("select ") + idColumn + QStringLiteral(" from ") + table
                                          + QStringLiteral(" where name=? order by name asc limit 1"),
                                      {name});
        const int id = v.isNull() ? 0 : v.toInt();
        known.insert(name, id);
        return id;
    }

private:
    QHash<QString, QHash<QString, int>> m_known;
};

// One worksheet row made ready for its insert.
struct PreparedRow {
    int index = 0;          // in the sheet's rows, the header being 0
    QString refusal;        // set: the row is refused before anything is written
    QString columns, marks; // the insert's column list and its '?' marks
    vdb::Params values;
    QString code;           // the row's own code; empty when it has none
    bool numbering = false; // the code column is mapped and empty: the row is numbered
    // The names of units and categories whose keys go into values[at], looked up inside the
    // transaction that writes the row.
    struct Name {
        int at = 0;
        QString table, column, name;
    };
    QVector<Name> names;
};

// The search index of aa_company is kept by a trigger per inserted row, and each row's insert
// then keeps a statement journal of its own (every page it touches written there, encrypted).
// A batch instead drops the trigger inside its own transaction and indexes its rows with one
// statement per run of consecutive keys before the commit, which also puts the trigger back:
// a batch that fails rolls the trigger back with everything else, and the index always holds
// exactly the table's rows.
class BatchSearchIndex {
public:
    void load(vdb::Connection &con, const QString &table)
    {
        if (table != QLatin1String("aa_company"))
            return;
        m_create = con.scalar(QStringLiteral("select sql from sqlite_master where type='trigger' and name=?"),
                              {QString::fromLatin1(kTrigger)})
                       .toString();
        // The index's own columns, as the trigger writes them.
        const QString cols = vdb::textIndexColumns(con, table).join(QLatin1Char(','));
        m_fill = QStringLiteral("insert into aa_company_fts(docid,") + cols + QStringLiteral(") select companyid,") + cols
                 + QStringLiteral(" from aa_company where companyid between ? and ?");
    }
    void begin(vdb::Connection &con)
    {
        m_keys.clear();
        if (!m_create.isEmpty())
            con.exec(QStringLiteral("drop trigger ") + QLatin1String(kTrigger));
    }
    void added(int key)
    {
        if (!m_create.isEmpty())
            m_keys << key;
    }
    void finish(vdb::Connection &con)
    {
        if (m_create.isEmpty())
            return;
        std::sort(m_keys.begin(), m_keys.end());
        for (int i = 0; i < m_keys.size();) {
            int j = i;
            while (j + 1 < m_keys.size() && m_keys.at(j + 1) == m_keys.at(j) + 1)
                ++j;
            con.exec(m_fill, {m_keys.at(i), m_keys.at(j)});
            i = j + 1;
        }
        m_keys.clear();
        con.exec(m_create);
    }

private:
    static constexpr const char *kTrigger = "trg_aa_company_fts_ai";
    QString m_create;   // the trigger's statement; empty: nothing to do
    QString m_fill;     // indexes the rows of a run of keys
    QVector<int> m_keys;
};

bool rowIsBlank(const QVector<QVariant> &row)
{
    for (const QVariant &v : row)
        if (!ImportCellText(v).isEmpty())
            return false;
    return true;
}

} // namespace

QVector<ImportTarget> ImportTargets(int kind)
{
    auto rows = [](std::initializer_list<const char *> pairs) {
        QVector<ImportTarget> out;
        for (auto it = pairs.begin(); it != pairs.end(); it += 2)
            out.append({QString::fromUtf8(*it), QString::fromUtf8(*(it + 1))});
        return out;
    };
    switch (kind) {
    case ikCustomers:
        return rows({"*客户编号", "tablecode", "*客户名称", "name", "联系电话", "phone", "类别", "customertypeid",
                     "联系人", "linkman", "微信", "wxcode", "邮编", "zip", "地址", "adr", "网址", "url", "邮箱",
                     "e_mail", "QQ", "qq", "客户区域", "carea_name", "折扣", "disc", "使用价格", "useprice", "备注",
                     "remark"});
    case ikSuppliers:
        return rows({"*外协编号", "tablecode", "*外协名称", "name", "联系电话", "phone", "类别", "providertypeid",
                     "联系人", "linkman", "微信", "wxcode", "邮编", "zip", "地址", "adr", "网址", "url", "邮箱",
                     "e_mail", "QQ", "qq", "备注", "remark"});
    default:
        return rows({"*产品编号", "tablecode", "*产品名称", "name", "单位", "unitid", "类别", "goodstypeid",
                     "规格型号", "goodsmodal", "材料类型", "texture_name", "工艺要求", "craftwork_name", "装订要求",
                     "bind_name", "产地", "parea_name", "品牌", "brand_name", "颜色", "color_name", "单价1", "price",
                     "单价2", "price2", "单价3", "price3", "单价4", "price4", "单价5", "price5", "单价6", "price6",
                     "成本价", "costprice", "自定义1", "suserdef1", "自定义2", "suserdef2", "自定义3", "suserdef3",
                     "自定义4", "suserdef4", "自定义5", "suserdef5", "自定义6", "suserdef6", "备注", "remark",
                     "外协标志", "myprocessflag"});
    }
}

QString ImportKindName(int kind)
{
    switch (kind) {
    case ikCustomers: return QStringLiteral("客户资料");
    case ikSuppliers: return QStringLiteral("外协资料");
    default: return QStringLiteral("产品资料");
    }
}

QString ImportTemplateName(int kind, bool xlsx)
{
    return QStringLiteral("/Template/") + ImportKindName(kind) + QStringLiteral("导入模板")
           + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
}

QVector<int> AutoMatchColumns(int kind, const QStringList &headers)
{
    const QVector<ImportTarget> targets = ImportTargets(kind);
    QVector<int> mapping(targets.size(), -1);
    for (int r = 0; r < targets.size(); ++r) {
        for (int c = 0; c < headers.size(); ++c) {
            const QString h = headers.at(c).trimmed();
            if (!h.isEmpty() && (h == targets.at(r).caption || QLatin1Char('*') + h == targets.at(r).caption)) {
                mapping[r] = c;
                break;
            }
        }
    }
    return mapping;
}

int FirstUnmappedRequired(int kind, const QVector<int> &mapping)
{
    const QVector<ImportTarget> targets = ImportTargets(kind);
    for (int r = 0; r < targets.size(); ++r)
        if (targets.at(r).caption.contains(QLatin1Char('*')) && mapping.value(r, -1) < 0)
            return r;
    return -1;
}

QString ImportCellText(const QVariant &cell)
{
    if (!cell.isValid() || cell.isNull())
        return QString();
    switch (cell.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = cell.toDouble();
        if (!std::isfinite(v))
            return QString();
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(static_cast<qlonglong>(v));
        return PlainNumberText(v);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(cell.toLongLong());
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QTime:
        return cell.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return cell.toString().trimmed();
    }
}

QString ImportResultLine(const ImportRowResult &r)
{
    return (r.ok ? QStringLiteral("导入成功！行(") : QStringLiteral("导入失败！行(")) + QString::number(r.rowNumber)
           + QLatin1Char(')') + r.message;
}

void ImportSheet::attach(vexcel::ReadOptions *options)
{
    options->rowRead = [this](const QVector<QVariant> &row) {
        append(row);
        return true;
    };
    options->sharedStrings = [this](std::shared_ptr<const vexcel::SharedStrings> strings) {
        setSharedStrings(std::move(strings));
    };
}

void ImportSheet::setSharedStrings(std::shared_ptr<const vexcel::SharedStrings> strings)
{
    m_shared = std::move(strings);
    m_trimmed.fill(kUntrimmed, m_shared ? m_shared->size() : 0);
}

void ImportSheet::appendText(QStringView text, int column)
{
    if (text.isEmpty())
        return;
    Cell c;
    c.at = quint32(m_text.size());
    c.size = quint32(text.size());
    c.column = quint16(column);
    c.kind = Text;
    m_text += text;
    m_cells.append(c);
}

void ImportSheet::appendBad(const QString &reason, int column)
{
    Cell c;
    c.column = quint16(column);
    c.kind = Bad;
    c.at = kNoReason;
    if (!reason.isEmpty() && m_bad.size() < kKeptReasons) {
        c.at = quint32(m_bad.size());
        m_bad << reason;
    }
    ++m_badCells;
    m_cells.append(c);
}

void ImportSheet::append(const QVector<QVariant> &row)
{
    // Columns past the largest sheet are not the reader's: they can't come.
    const int columns = std::min<int>(int(row.size()), 0x10000);
    for (int column = 0; column < columns; ++column) {
        const QVariant &cell = row.at(column);
        if (cell.isNull())
            continue;
        if (vexcel::isBadCell(cell)) {
            appendBad(cell.value<vexcel::BadCell>().reason, column);
        } else if (vexcel::isSharedText(cell)) {
            const quint32 i = cell.value<vexcel::SharedText>().index;
            if (!m_shared || i >= quint32(m_shared->size())) {
                appendBad(QString(), column);
                continue;
            }
            // The string is trimmed when the first cell holds it, once for all.
            quint32 &trimmed = m_trimmed[qsizetype(i)];
            if (trimmed == kUntrimmed) {
                const QStringView whole = m_shared->view(qsizetype(i));
                const QStringView text = whole.trimmed();
                const qsizetype begin = text.data() - whole.data();
                if (begin > 0xffff || text.size() > 0xffff) {
                    // (no reader makes a string this long: kept as a text of its own)
                    appendText(text, column);
                    continue;
                }
                trimmed = quint32(begin) << 16 | quint32(text.size());
            }
            if ((trimmed & 0xffff) == 0)
                continue;
            Cell c;
            c.at = i;
            c.column = quint16(column);
            c.kind = Shared;
            m_cells.append(c);
        } else {
            appendText(ImportCellText(cell), column);
        }
    }
    m_rowEnd.append(int(m_cells.size()));
}

QVector<QVariant> ImportSheet::row(int i) const
{
    const int begin = i > 0 ? m_rowEnd.at(i - 1) : 0;
    const int end = m_rowEnd.at(i);
    QVector<QVariant> out;
    if (end == begin)
        return out;
    out.resize(m_cells.at(end - 1).column + 1);
    for (int k = begin; k < end; ++k) {
        const Cell &c = m_cells.at(k);
        QVariant &v = out[c.column];
        switch (c.kind) {
        case Text:
            v = QString(m_text.constData() + c.at, qsizetype(c.size));
            break;
        case Shared: {
            const quint32 t = m_trimmed.at(qsizetype(c.at));
            v = m_shared->view(qsizetype(c.at)).mid(t >> 16, t & 0xffff).toString();
            break;
        }
        default:
            v = QVariant::fromValue(vexcel::BadCell{
                c.at != kNoReason ? m_bad.at(int(c.at)) : QStringLiteral("单元格%1无法读取").arg(vexcel::cellName(i, c.column))});
            break;
        }
    }
    return out;
}

QString ImportSheet::badCellsNote() const
{
    if (m_badCells <= kKeptReasons)
        return QString();
    return QStringLiteral("无法读取的单元格共%1个，只记下了前%2个的原因").arg(m_badCells).arg(kKeptReasons);
}

void ImportSheet::clear()
{
    m_text.clear();
    m_cells.clear();
    m_rowEnd.clear();
    m_bad.clear();
    m_badCells = 0;
    m_shared.reset();
    m_trimmed.clear();
}

namespace {

ImportSummary importRows(int kind, int rowCount, const std::function<QVector<QVariant>(int)> &rowAt,
                         const QVector<int> &mapping, const QString &operatorName,
                         const std::function<void(const ImportRowResult &)> &onRow,
                         const std::function<bool()> &cancelled, const std::function<void(int)> &onBatch,
                         int batchRows)
{
    const KindInfo info = kindInfo(kind);
    const QVector<ImportTarget> targets = ImportTargets(kind);
    const QString saveFailed = QStringLiteral("保存失败！");
    batchRows = std::max(1, batchRows);
    ImportSummary sum;
    int rowNumber = 1;
    int rowsRead = 0;
    std::unique_ptr<vdb::Connection> con;
    QVariant cacheWas;   // the pooled connection's page cache size, given back at the end
    BillCodeRun codes(info.numberingKind);
    TableKeyRun keys(info.table);
    NameLookUps lookUps;
    BatchSearchIndex search;
    QVector<PreparedRow> batch;         // the rows read since the last batch was written
    QVector<ImportRowResult> results;   // their results, in the same order

    auto connection = [&]() -> vdb::Connection & {
        if (!con) {
            con = std::make_unique<vdb::Connection>(sConDefData);
            // (The same few statements run for every row: the pooled handle keeps them
            // prepared.) The pages a run touches (the table, its indexes, the search index)
            // stay in memory instead of being written out and read back (each page encrypted
            // again) as a large import goes on.
            cacheWas = con->scalar(QStringLiteral("PRAGMA cache_size"));
            con->exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kImportCacheKiB));
            con->exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
            search.load(*con, info.table);
        }
        return *con;
    };

    // Writes batch[from..] in one transaction, with or without a savepoint around each row.
    // Without savepoints, a row that fails undoes the whole transaction (wsRedo): the caller
    // writes the rows again with savepoints, from the same keys and codes, as the numbering
    // runs start again from what the data file holds. With savepoints, a failed row is undone
    // alone; a fault that made the engine undo the whole transaction ends it at that row
    // (wsUndone, *lastRow).
    enum WriteState { wsWritten, wsRedo, wsUndone };
    auto writeRows = [&](int from, bool savepoints, int *lastRow) -> WriteState {
        vdb::Connection &c = *con;
        c.begin();
        // The one who started the import may still write, each batch: an operator deleted,
        // stopped or stripped of the right meanwhile ends the run with the reason.
        CheckOperator(c, iOperStaffId, info.right);
        lookUps.forget();
        codes.forget();
        keys.forget();
        search.begin(c);
        for (int b = from; b < batch.size(); ++b) {
            const PreparedRow &p = batch.at(b);
            rowNumber = p.index + 1;
            *lastRow = b;
            if (!p.refusal.isEmpty()) {
                results[b] = ImportRowResult{false, rowNumber, p.refusal};
                continue;
            }
            InsertParts parts;
            parts.valueParams = p.values;
            for (const PreparedRow::Name &n : p.names)
                parts.valueParams[n.at] = lookUps.id(c, n.table, n.column, n.name);
            parts.keys = &keys;
            parts.codes = &codes;
            // An empty code is numbered: it can't be a duplicate of anything.
            QString duplicate = NoDuplicateCondition();
            if (!p.code.isEmpty()) {
                duplicate = QStringLiteral("tablecode=?");
                parts.duplicateParams << p.code;
            }
            QString msg;
            int key = 0;
            if (savepoints) {
                keys.markRow();
                c.exec(QStringLiteral("SAVEPOINT import_row"));
            }
            try {
                key = InsertRecordIn(c, info.table, p.columns, p.marks, duplicate, info.duplicateLabel,
                                     info.keyColumn, p.numbering ? 1 : 0, info.numberingKind, &msg, parts);
                if (key > 0 && !p.numbering)
                    codes.noteCode(p.code);
                if (savepoints)
                    c.exec(QStringLiteral("RELEASE import_row"));
                if (key > 0)
                    search.added(key);
            } catch (const std::exception &e) {
                // A full disk, a read-only, busy or vanished data file fails every row alike:
                // the run stops here.
                if (vdb::writeFaultOf(e) != vdb::WriteFault::None)
                    throw;
                const auto *refusal = dynamic_cast<const CustomException *>(&e);
                if (!savepoints) {
                    c.rollback();
                    return wsRedo;
                }
                // A row that fails is undone alone; the rest of its batch stays.
                if (c.inTransaction()) {
                    c.exec(QStringLiteral("ROLLBACK TO import_row"));
                    c.exec(QStringLiteral("RELEASE import_row"));
                }
                codes.forget();
                keys.undoRow();
                // A row refused (a unit or category deleted meanwhile) says why; a fault is logged.
                if (refusal) {
                    msg = refusal->text;
                } else {
                    msg = saveFailed;
                    WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
                }
            }
            results[b] = ImportRowResult{msg.isEmpty(), rowNumber, msg};
            if (!c.inTransaction())
                return wsUndone;
        }
        return wsWritten;
    };

    // Commits rows [from, to) of the batch and reports them; rows written in a transaction that
    // did not commit came to nothing and are failures.
    auto commitRows = [&](int from, int to) {
        QString fault;
        QString failed = saveFailed;
        std::exception_ptr stop;   // a fault of the data file ends the run once the rows are told
        if (!con->inTransaction()) {
            fault = QStringLiteral("事务已被数据库回滚");
        } else {
            try {
                keys.write(*con);
                search.finish(*con);
                con->commit();
            } catch (const std::exception &e) {
                fault = ExceptionText(e);
                con->rollback();
                if (vdb::writeFaultOf(e) != vdb::WriteFault::None) {
                    failed = vdb::withWriteFault(saveFailed, e);
                    stop = std::current_exception();
                }
            }
        }
        if (!fault.isEmpty())
            WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), fault);
        for (int b = from; b < to; ++b) {
            ImportRowResult &r = results[b];
            if (!fault.isEmpty() && r.ok) {
                r.ok = false;
                r.message = failed;
            }
            if (r.ok)
                ++sum.imported;
            else
                ++sum.failed;
            onRow(r);
        }
        if (stop)
            std::rethrow_exception(stop);
    };

    // Writes the rows read since the last batch: in one transaction when none fails, else
    // again row by row, so that a failed row is reported alone. A fault outside the rows' own
    // inserts reports the rows not yet written as failed and ends the run.
    auto writeBatch = [&] {
        if (batch.isEmpty()) {
            if (onBatch)
                onBatch(rowsRead);
            return;
        }
        int from = 0;
        results.resize(batch.size());
        try {
            while (from < batch.size()) {
                int last = from;
                WriteState state = writeRows(from, false, &last);
                if (state == wsRedo)
                    state = writeRows(from, true, &last);
                const int to = state == wsUndone ? last + 1 : int(batch.size());
                const int start = from;
                from = to;   // rows [start, to) are told by commitRows, also when it throws
                commitRows(start, to);
                if (onBatch)
                    onBatch(to < batch.size() ? batch.at(last).index : rowsRead);
            }
        } catch (...) {
            con->rollback();
            QString failed = saveFailed;
            try {
                throw;
            } catch (const std::exception &e) {
                failed = vdb::withWriteFault(saveFailed, e);
            } catch (...) {
            }
            for (int b = from; b < batch.size(); ++b) {
                ++sum.failed;
                onRow(ImportRowResult{false, batch.at(b).index + 1, failed});
            }
            batch.clear();
            throw;
        }
        batch.clear();
    };

    // The first stop of the run (a cancel or a fault) is the one it reports.
    auto stopOn = [&](const std::exception &e) {
        if (sum.aborted)
            return;
        sum.aborted = true;
        const vdb::WriteFault fault = vdb::writeFaultOf(e);
        const auto *refusal = dynamic_cast<const CustomException *>(&e);
        sum.abortReason = QStringLiteral("行(") + QString::number(rowNumber) + QStringLiteral(")：")
                          + (refusal                          ? refusal->text
                             : fault != vdb::WriteFault::None ? vdb::withWriteFault(saveFailed, fault)
                                                              : ExceptionText(e));
    };
    try {
        for (int i = 1; i < rowCount; ++i) {
            rowNumber = i + 1;
            if (cancelled && cancelled()) {
                sum.aborted = true;
                sum.abortReason = QStringLiteral("导入已取消");
                break;
            }
            const QVector<QVariant> row = rowAt(i);
            // A cell the reader could not read fails its row rather than pass as empty.
            const QString unreadable = vexcel::rowReadError(row, mapping);
            if (!unreadable.isEmpty()) {
                ++sum.failed;
                onRow(ImportRowResult{false, rowNumber, unreadable + QStringLiteral("！")});
                continue;
            }
            rowsRead = i;
            if (rowIsBlank(row)) {
                ++sum.skipped;
                continue;
            }
            connection();   // opened before the first batch: the search index is loaded once
            // Values go in as parameters: every row runs the same statements.
            PreparedRow p;
            p.index = i;
            QStringList cols;
            QString name;
            for (int r = 0; r < targets.size(); ++r) {
                const int src = mapping.value(r, -1);
                if (src < 0)
                    continue;
                const QString column = targets.at(r).column;
                QString cell = ImportCellText(row.value(src));
                if (column == QLatin1String("tablecode")) {
                    p.code = cell;
                    if (cell.isEmpty()) {
                        p.numbering = true;
                        continue;
                    }
                    cols << column;
                    p.values << cell;
                } else if (column == QLatin1String("name")) {
                    if (kind != ikGoods)
                        cell = UpperAscii(cell);
                    name = cell;
                    cols << column << QStringLiteral("namecode");
                    p.values << cell << PinyinInitials(cell);
                } else if (column == QLatin1String("unitid")) {
                    cols << column;
                    p.names << PreparedRow::Name{int(p.values.size()), QStringLiteral("aa_unit"), column, cell};
                    p.values << 0;
                } else if (column == info.categoryColumn) {
                    cols << column;
                    p.names << PreparedRow::Name{int(p.values.size()), info.categoryTable, column, cell};
                    p.values << 0;
                } else if (isNumberColumn(column)) {
                    bool ok = false;
                    double v = cell.toDouble(&ok);
                    if (!ok || !std::isfinite(v))
                        v = 0;
                    // A discount left empty or unreadable is no discount.
                    if (column == QLatin1String("disc") && (!ok || cell.isEmpty()))
                        v = 1;
                    cols << column;
                    p.values << PlainNumberText(v).toDouble();   // as written back in general format
                } else if (column == QLatin1String("useprice")) {
                    cols << column;
                    p.values << std::max(0, static_cast<int>(kPriceModes.indexOf(cell)));
                } else if (column == QLatin1String("myprocessflag")) {
                    cols << column;
                    p.values << (cell == QLatin1String("True") ? 1 : 0);
                } else {
                    cols << column;
                    p.values << cell;
                }
            }
            if (name.isEmpty()) {
                p.refusal = targets.at(1).caption.mid(1) + QStringLiteral("不能为空！");
                p.values.clear();
            } else {
                const QDateTime now = QDateTime::currentDateTime();
                cols << QStringLiteral("startdate") << QStringLiteral("updatetime") << QStringLiteral("updateop");
                p.values << now.date().toString(QStringLiteral("yyyy-MM-dd"))
                         << now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << operatorName;
                if (info.customerFlag >= 0) {
                    cols << QStringLiteral("customerflag") << QStringLiteral("providerflag");
                    p.values << info.customerFlag << info.providerFlag;
                }
                if (p.numbering)
                    cols << QStringLiteral("tablecode");
                p.columns = cols.join(QLatin1Char(','));
                p.marks = QStringLiteral("?") + QStringLiteral(",?").repeated(int(p.values.size()) - 1);
            }
            batch << p;
            if (batch.size() >= batchRows)
                writeBatch();
        }
    } catch (const std::exception &e) {
        stopOn(e);
    }
    // The rows read before the end (or before a stop or a fault) still go in.
    try {
        writeBatch();
    } catch (const std::exception &e) {
        stopOn(e);
    }
    if (con && cacheWas.isValid()) {
        // The connection goes back to the pool as it came.
        try {
            con->exec(QStringLiteral("PRAGMA cache_size=") + QString::number(cacheWas.toLongLong()));
            con->exec(QStringLiteral("PRAGMA temp_store=DEFAULT"));
        } catch (const std::exception &) {
        }
    }
    return sum;
}

} // namespace

ImportSummary ImportRows(int kind, const QVector<QVector<QVariant>> &rows, const QVector<int> &mapping,
                         const QString &operatorName, const std::function<void(const ImportRowResult &)> &onRow,
                         const std::function<bool()> &cancelled, const std::function<void(int)> &onBatch,
                         int batchRows)
{
    return importRows(kind, int(rows.size()), [&rows](int i) { return rows.at(i); }, mapping, operatorName, onRow,
                      cancelled, onBatch, batchRows);
}

ImportSummary ImportRows(int kind, const ImportSheet &sheet, const QVector<int> &mapping,
                         const QString &operatorName, const std::function<void(const ImportRowResult &)> &onRow,
                         const std::function<bool()> &cancelled, const std::function<void(int)> &onBatch,
                         int batchRows)
{
    return importRows(kind, sheet.rowCount(), [&sheet](int i) { return sheet.row(i); }, mapping, operatorName, onRow,
                      cancelled, onBatch, batchRows);
}

QString ImportSummaryText(const ImportSummary &s)
{
    QString t;
    if (s.aborted)
        t = QStringLiteral("导入中途停止：") + s.abortReason + QStringLiteral("\r\n");
    else
        t = QStringLiteral("导入完成！\r\n");
    t += QStringLiteral("成功导入 %1 行，失败 %2 行。").arg(s.imported).arg(s.failed);
    return t;
}

bool WriteImportTemplate(int kind, const QString &path, bool xlsx, QString *error)
{
    vexcel::Sheet sheet;
    sheet.name = ImportKindName(kind);
    for (const ImportTarget &t : ImportTargets(kind))
        sheet.headers << (t.caption.startsWith(QLatin1Char('*')) ? t.caption.mid(1) : t.caption);
    QVector<QVariant> row(sheet.headers.size());
    for (int c = 0; c < sheet.headers.size(); ++c) {
        const QString h = sheet.headers.at(c);
        if (h.endsWith(QStringLiteral("编号")))
            row[c] = QStringLiteral("001");
        else if (h.endsWith(QStringLiteral("名称")))
            row[c] = kind == ikGoods ? QStringLiteral("写真喷绘") : QStringLiteral("示例单位");
        else if (h.startsWith(QStringLiteral("单价")))
            row[c] = 25.0;
        else if (h == QStringLiteral("折扣"))
            row[c] = 1.0;
        else if (h == QStringLiteral("使用价格"))
            row[c] = QStringLiteral("单价1");
        else if (h == QStringLiteral("外协标志"))
            row[c] = QStringLiteral("False");
    }
    sheet.rows << row;
    return xlsx ? vexcel::writeXlsx(sheet, path, error) : vexcel::writeXls(sheet, path, error);
}
