/*
 * Builds and runs a save request: a JSON object that carries one master record's insert or update
 * as SQL fragments, plus the inserted, edited and deleted rows of any number of detail tables.
 * Callers fill it with setMaster, AddDetailTable (in table order) and SetCodeDrawn, and can call
 * ClearSaveRequest to rebuild the detail part. ExecSaveRequest parses the request and refuses
 * malformed or unwritable values before opening the database. It then applies the checks and
 * writes inside one transaction and commits only when no step threw. The reply carries the
 * message, the record key (0 on failure) and the bill code as finally stored.
 */
#include "SaveRequest.h"

#include "BillStates.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/InUse.h"
#include "core/SqlValues.h"
#include "core/TextUtils.h"
#include "core/WriteGuard.h"
#include "platform/db/WriteFault.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

const QString kSaveFailed = QStringLiteral("保存失败！");
// With this limit, the flush in ExecSaveRequest sends a run of 250 rows that share one column list
// as three statements of 100, 100 and 50 rows.
const int kRowsPerInsert = 100;   // well below the engine's limits on rows and bound values

// What a number that is infinite or not a number becomes in the request: a word that is no
// SQL value, so that the executor refuses the request (and the engine could not store it).
const QString kNonFinite = QStringLiteral("_nonfinite_");
const QString kNonFiniteText = QStringLiteral("数据中有无效的数字（无穷大或非数字），请检查金额、数量和单价。");

// Writes up to 15 significant digits, in fixed or exponent form, whichever is shorter: 0.1 stays
// 0.1 and 1e20 becomes 1e+20. A non-finite value becomes the marker, which requestHoldsNonFinite
// later finds in the fragments.
QString numberText(double d)
{
    if (!std::isfinite(d))
        return kNonFinite;
    return QString::number(d, 'g', 15);
}

// True when kNonFinite stands in text outside every quoted text.
bool holdsNonFinite(const QString &text)
{
    // Scans once and flips inQuote at each apostrophe. A marker inside a quoted text value, such
    // as a memo that happens to contain it, does not count; a bare marker in a values list or a
    // set list does.
    bool inQuote = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\'')) {
            inQuote = !inQuote;   // a doubled apostrophe toggles twice
            continue;
        }
        // Comparing the first character first means the longer startsWith test runs only at
        // candidate positions.
        if (!inQuote && text.at(i) == kNonFinite.at(0) && QStringView(text).mid(i).startsWith(kNonFinite))
            return true;
    }
    return false;
}

bool requestHoldsNonFinite(const QJsonObject &req)
{
    // Only top-level strings and strings directly inside top-level arrays are searched. That
    // covers m_content and every insertdata, editdata and deldata slot; numbers and deeper nesting
    // are not looked at.
    for (auto it = req.begin(); it != req.end(); ++it) {
        if (it.value().isString() && holdsNonFinite(it.value().toString()))
            return true;
        if (it.value().isArray()) {
            for (const QJsonValue &e : it.value().toArray())
                if (e.isString() && holdsNonFinite(e.toString()))
                    return true;
        }
    }
    return false;
}

// The first value of the request that cannot be written (a number the amount boxes would
// refuse, one that is not finite, a text with a NUL), as the message naming its field. The
// lines come first: a header total is only as large as the line that made it.
QString requestValueProblem(const QJsonObject &req, int updateflag, const QString &fldname, const QString &content)
{
    for (auto it = req.begin(); it != req.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray a = it.value().toArray();
        QString problem;
        // An insert entry is judged on its column list and values list together, an edit entry on
        // its set list. Entries too short to hold these are skipped here; entry() refuses them
        // later, when the executor reads them with its minimum sizes of 5 and 4.
        if (it.key().startsWith(QLatin1String("insertdata")) && a.size() >= 2)
            problem = SqlInsertValuesProblem(a.at(0).toString(), a.at(1).toString());
        else if (it.key().startsWith(QLatin1String("editdata")) && !a.isEmpty())
            problem = SqlSetListProblem(a.at(0).toString());
        if (!problem.isEmpty())
            return problem;
    }
    // With updateflag 1 the master fragments are a column list and a values list, with 2 a set
    // list. Any other flag writes no master row, so an empty string (no problem) is returned.
    return updateflag == 1 ? SqlInsertValuesProblem(fldname, content)
           : updateflag == 2 ? SqlSetListProblem(content)
                             : QString();
}

QString dateLiteral(const QVariant &v, bool withTime)
{
    // Accepts a QDate (taken at midnight), a QDateTime, or text in year-month-day form with or
    // without a time. Null, empty text, the all-zero date and anything unparsable become the word
    // null rather than a malformed literal.
    if (v.isNull() || !v.isValid())
        return QStringLiteral("null");
    QDateTime dt;
    if (v.typeId() == QMetaType::QDate)
        dt = QDateTime(v.toDate(), QTime(0, 0));
    else if (v.typeId() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else {
        const QString s = v.toString().trimmed();
        if (s.isEmpty() || s == QLatin1String("0000-00-00"))
            return QStringLiteral("null");
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    }
    if (!dt.isValid())
        return QStringLiteral("null");
    return QLatin1Char('\'')
           + dt.toString(withTime ? QStringLiteral("yyyy-MM-dd hh:mm:ss") : QStringLiteral("yyyy-MM-dd"))
           + QLatin1Char('\'');
}

// The value form of one field of a detail row; an empty optional means "leave the field out".
QString fieldLiteral(const vdb::Field &f, const QVariant &v, const QString &keyColumn)
{
    // Text and memo are quoted after QuoteSql; dates go through dateLiteral; booleans become 1 or
    // 0; integers are written in decimal; numbers go through numberText. A type outside the switch
    // falls through to null.
    switch (f.type) {
    case vdb::FieldType::Text:
    case vdb::FieldType::Memo:
        return QLatin1Char('\'') + QuoteSql(v.toString()) + QLatin1Char('\'');
    case vdb::FieldType::Date:
        return dateLiteral(v, false);
    case vdb::FieldType::DateTime:
        return dateLiteral(v, true);
    case vdb::FieldType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case vdb::FieldType::Integer:
        // A sale line without a unit stores null, not the unit key 0.
        if (v.toLongLong() == 0 && f.name.compare(QLatin1String("unitid"), Qt::CaseInsensitive) == 0
            && keyColumn.compare(QLatin1String("saledetailid"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("null");
        return QString::number(v.toLongLong());
    case vdb::FieldType::Number:
        return numberText(v.toDouble());
    }
    return QStringLiteral("null");
}

bool isDateType(vdb::FieldType t)
{
    return t == vdb::FieldType::Date || t == vdb::FieldType::DateTime;
}

// A request value that must be a decimal integer.
struct RequestError {
    QString text;
};

// Accepts a JSON number, truncated toward zero by the qlonglong cast, or a string holding a
// decimal integer with optional surrounding spaces. A missing or null key throws when required and
// yields 0 otherwise, so an absent optional count means no rows.
qlonglong intValue(const QJsonObject &o, const QString &key, bool required = true)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            throw RequestError{QStringLiteral("保存请求缺少键 %1").arg(key)};
        return 0;
    }
    // A JSON number of 3.9 is read as 3; the cast does no rounding and no range check.
    if (v.isDouble())
        return qlonglong(v.toDouble());
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw RequestError{QStringLiteral("保存请求的键 %1 不是整数：%2").arg(key, v.toString())};
    return n;
}

// A key that is present but not a string yields an empty string, because QJsonValue::toString
// returns its default then. Only a missing key throws.
QString textValue(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        throw RequestError{QStringLiteral("保存请求缺少键 %1").arg(key)};
    return v.toString();
}

// Each element becomes a string, and non-strings become empty. Fewer than minSize elements throw,
// so the executor can index the slots it needs without its own bounds check.
QStringList entry(const QJsonObject &o, const QString &key, int minSize)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        throw RequestError{QStringLiteral("保存请求缺少明细行 %1").arg(key)};
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    if (out.size() < minSize)
        throw RequestError{QStringLiteral("保存请求的明细行 %1 不完整").arg(key)};
    return out;
}

// Skipping empty parts keeps the master insert well formed when fldname and content are both
// empty. The lists then hold only the code and key columns and their two placeholders.
QString joinNonEmpty(std::initializer_list<QString> parts)
{
    QStringList l;
    for (const QString &p : parts)
        if (!p.isEmpty())
            l << p;
    return l.join(QLatin1Char(','));
}

// The keys of n new rows of a table from xt_tablekey, drawn at once inside the open
// transaction: the same keys and the same counter as n successive NextTableKey calls.
// Returns the first key (the others follow it), 0 when the keys cannot be drawn.
qlonglong drawKeys(vdb::Connection &con, const QString &table, int n)
{
    // A single key goes through NextTableKey itself, so one new row draws exactly as a plain call
    // would.
    if (n == 1)
        return NextTableKey(con, table);
    try {
        // Raising maxkey by n in one update reserves the whole block. With maxkey at 40 and n = 3
        // the row becomes 43, and the first key returned is 43 - 3 + 1 = 41, giving the keys 41,
        // 42 and 43.
        const int changed = con.exec(QStringLiteral("update xt_tablekey set maxkey=maxkey+? where tablename=?"), {n, table});
        // There is no counter row for the table yet, so one is created already holding n, and the
        // block starts at 1.
        if (changed == 0) {
            con.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey)values(?,?)"), {table, n});
            return 1;
        }
        // More than one counter row for the name leaves the block's end unknown, so no key is
        // returned.
        if (changed != 1)
            return 0;
        const qlonglong last = con.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {table}).toLongLong();
        return last - n + 1 > 0 ? last - n + 1 : 0;
    } catch (const vdb::DbError &) {
        // A database error also yields 0, which the caller turns into a DrawFailure naming the
        // table.
        return 0;
    }
}

// Bill tables whose rows may only be changed while pending.
bool hasBillState(const QString &table)
{
    // Compared without regard to case, like every table name test in this file.
    return table.compare(QLatin1String("ss_sale"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("ot_out"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("ac_charge"), Qt::CaseInsensitive) == 0;
}

// A bill is written only for a partner that is still there: a customer or supplier deleted
// since the bill's window picked it refuses the save. Runs inside the save's transaction, so
// the partner cannot go before the save commits (a partner's delete tests for bills in its
// own writing transaction). A bill without a partner (0) and a free voucher have none to test.
void refuseMissingPartner(vdb::Connection &con, const QString &table, const QString &keyColumn, qlonglong key)
{
    if (!hasBillState(table))
        return;
    const bool charge = table.compare(QLatin1String("ac_charge"), Qt::CaseInsensitive) == 0;
    // Column 0 is the partner key. Column 1 is the referbilltype of a charge, or 0 for the other
    // tables. Column 2 is how many aa_company rows still carry that key.
    const vdb::MemTable t = con.select(QStringLiteral("select a.companyid,") + (charge ? QStringLiteral("a.referbilltype") : QStringLiteral("0"))
                                           + QStringLiteral(",(select count(*) from aa_company c where c.companyid=a.companyid) from ")
                                           + table + QStringLiteral(" a where a.") + keyColumn + QStringLiteral("=?"),
                                       {key});
    // Nothing is refused when the bill row is not found, has no partner, or its partner still
    // exists.
    if (t.isEmpty() || t.value(0, 0).toLongLong() <= 0 || t.value(0, 2).toLongLong() > 0)
        return;
    PartnerKind kind = PartnerKind::Other;
    // A charge names a customer when referbilltype is 2 and a supplier when it is 3; any other
    // charge reports its partner kind as Other.
    if (table.compare(QLatin1String("ss_sale"), Qt::CaseInsensitive) == 0 || (charge && t.value(0, 1).toInt() == 2))
        kind = PartnerKind::Customer;
    else if (table.compare(QLatin1String("ot_out"), Qt::CaseInsensitive) == 0 || (charge && t.value(0, 1).toInt() == 3))
        kind = PartnerKind::Supplier;
    throw CustomException(PartnerGoneText(kind, false));
}

} // namespace

// ---------------------------------------------------------------------------
// request building

void SaveRequest::setMaster(int modalflag, int billflag, int updateflag, const QString &tbname,
                            const QString &fldname, const QString &content, const QString &pkname, qlonglong pkid,
                            const QString &billcode, int billid, int dtbcnt, const QString &checkfld)
{
    // Stores the master values under the keys ExecSaveRequest reads. The executor reads exactly
    // d_tbcnt detail tables, numbered from 0, so dtbcnt should count the AddDetailTable calls.
    setValue(QStringLiteral("modalflag"), modalflag);
    setValue(QStringLiteral("billflag"), billflag);
    setValue(QStringLiteral("updateflag"), updateflag);
    setValue(QStringLiteral("m_tbname"), tbname);
    setValue(QStringLiteral("m_fldname"), fldname);
    setValue(QStringLiteral("m_content"), content);
    setValue(QStringLiteral("m_pkname"), pkname);
    setValue(QStringLiteral("m_pkid"), pkid);
    setValue(QStringLiteral("m_billcodde"), billcode);
    setValue(QStringLiteral("m_billid"), billid);
    setValue(QStringLiteral("d_tbcnt"), dtbcnt);
    setValue(QStringLiteral("m_checkfld"), checkfld);
}

void CollectDetailChanges(const vdb::MemTable &ds, const QString &keyColumn, DetailChanges &out)
{
    // Column 0 of each change is taken as the row's key, and the data columns start at index 1.
    // out is reset first, so a table without changes or without fields yields zero counts and
    // empty lists.
    out = DetailChanges();
    if (!ds.hasChanges() || ds.fieldCount() == 0)
        return;
    const QVector<vdb::Field> &fields = ds.fields();
    for (const vdb::MemTable::Change &c : ds.changes()) {
        const QString id = QString::number(c.values.value(0).toLongLong());
        if (c.kind == vdb::MemTable::Change::Deleted) {
            // A delete is just its where condition, such as saledetailid=17 for a key column named
            // saledetailid.
            out.slDelData << keyColumn + QLatin1Char('=') + id;
            ++out.iDelCnt;
            continue;
        }
        QStringList cols, vals, sets;
        for (int f = 1; f < fields.size(); ++f) {
            const vdb::Field &fd = fields.at(f);
            // Any column whose name contains by_ is left out of both inserts and updates.
            if (fd.name.contains(QLatin1String("by_"), Qt::CaseInsensitive))
                continue;
            const QVariant v = c.values.value(f);
            const bool isNull = v.isNull() || !v.isValid();
            if (c.kind == vdb::MemTable::Change::Inserted) {
                // A new row leaves out its empty fields: the table's defaults apply.
                if (isNull && !isDateType(fd.type))
                    continue;
                // An empty date or datetime field is still listed with null, rather than being
                // left to the table default like other empty fields.
                cols << fd.name;
                vals << (isNull ? QStringLiteral("null") : fieldLiteral(fd, v, keyColumn));
            } else {
                // A changed row writes every field; an emptied one becomes null.
                sets << fd.name + QLatin1Char('=')
                            + (isNull ? QStringLiteral("null") : fieldLiteral(fd, v, keyColumn));
            }
        }
        if (c.kind == vdb::MemTable::Change::Inserted) {
            // An insert takes five slots: the column list, the values list, keyColumn=0, an empty
            // slot and keyColumn. The executor uses slots 0, 1 and 4 and binds the row key itself,
            // so a new row's own id never reaches the database.
            out.slInsertData << cols.join(QLatin1Char(',')) << vals.join(QLatin1Char(','))
                             << keyColumn + QStringLiteral("=0") << QString() << keyColumn;
            ++out.iInsertCnt;
        } else {
            // An edit takes four slots: the set list, keyColumn=id, keyColumn=0 and keyColumn=id
            // again. The executor uses slot 0 as the set list and slot 3 as the where condition.
            out.slEditData << sets.join(QLatin1Char(',')) << keyColumn + QLatin1Char('=') + id
                           << keyColumn + QStringLiteral("=0") << keyColumn + QLatin1Char('=') + id;
            ++out.iEditCnt;
        }
    }
}

namespace {

// The rows of a detail table as a table of new rows: every row becomes an insert.
vdb::MemTable detailRowsAsNew(const vdb::MemTable &ds)
{
    // Copies every column except column 0 into a change-logging table. Each row is thereby logged
    // as an insert without a key, so CollectDetailChanges emits only inserts for it.
    vdb::MemTable out;
    out.setFields(ds.fields());
    out.setLogChanges(true);
    for (int r = 0; r < ds.rowCount(); ++r) {
        out.append();
        for (int f = 1; f < ds.fieldCount(); ++f)
            out.setFieldValue(f, ds.value(r, f));
        out.post();
    }
    return out;
}

} // namespace

void AddDetailTable(const vdb::MemTable &ds, SaveRequest &request, int i, const QString &table,
                    const QString &keyColumn, DetailRows rows)
{
    DetailChanges d;
    if (rows == DetailRows::AllAsNew)
        CollectDetailChanges(detailRowsAsNew(ds), keyColumn, d);
    else
        CollectDetailChanges(ds, keyColumn, d);
    const QString n = QString::number(i);
    QJsonObject &o = request.json;
    o.insert(QStringLiteral("detailtbname") + n, table);
    o.insert(QStringLiteral("insertcnt") + n, QString::number(d.iInsertCnt));
    // Counts are numbered by the table index i, but the row entries are numbered by the request's
    // running counters, which continue across tables. Two tables with 3 and 2 inserts give
    // insertdata0 to insertdata2 for the first and insertdata3 and insertdata4 for the second. The
    // executor reads them in the same sequence, so tables must be added as 0, 1, 2 and so on.
    for (int r = 0; r < d.iInsertCnt; ++r) {
        QJsonArray a;
        for (int k = 0; k < 5; ++k)
            a.append(d.slInsertData.at(r * 5 + k));
        o.insert(QStringLiteral("insertdata") + QString::number(request.iInsertNo++), a);
    }
    o.insert(QStringLiteral("editcnt") + n, QString::number(d.iEditCnt));
    for (int r = 0; r < d.iEditCnt; ++r) {
        QJsonArray a;
        for (int k = 0; k < 4; ++k)
            a.append(d.slEditData.at(r * 4 + k));
        o.insert(QStringLiteral("editdata") + QString::number(request.iEditNo++), a);
    }
    o.insert(QStringLiteral("delcnt") + n, QString::number(d.iDelCnt));
    for (int r = 0; r < d.iDelCnt; ++r)
        o.insert(QStringLiteral("deldata") + QString::number(request.iDelNo++), QJsonArray{d.slDelData.at(r)});
}

// Removes every detail key but keeps the master keys. It also restarts the three running counters;
// without that, a rebuilt request would number its entries from where the last one stopped while
// the executor reads from 0.
void ClearSaveRequest(SaveRequest &request)
{
    QJsonObject &o = request.json;
    for (const QString &k : o.keys()) {
        if (k.startsWith(QLatin1String("detailtbname")) || k.startsWith(QLatin1String("insertcnt"))
            || k.startsWith(QLatin1String("editcnt")) || k.startsWith(QLatin1String("delcnt"))
            || k.startsWith(QLatin1String("insertdata")) || k.startsWith(QLatin1String("editdata"))
            || k.startsWith(QLatin1String("deldata")))
            o.remove(k);
    }
    request.iInsertNo = 0;
    request.iEditNo = 0;
    request.iDelNo = 0;
}

// ---------------------------------------------------------------------------
// master values

QString SqlLiteral(const QVariant &value, vdb::FieldType type)
{
    // A null or invalid value is null for every type. Otherwise fieldLiteral runs with a nameless
    // field and no key column, so the unitid rule never applies to master values.
    if (value.isNull() || !value.isValid())
        return QStringLiteral("null");
    vdb::Field f;
    f.type = type;
    return fieldLiteral(f, value, QString());
}

QString SqlLiteral(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("null");
    // The type is taken from the variant itself through vdb::fieldTypeOfValue.
    return SqlLiteral(value, vdb::fieldTypeOfValue(value));
}

MasterFields &MasterFields::add(const QString &column, const QVariant &value)
{
    // Columns and values grow in step, one pair per call, so columns(), values() and setList()
    // line up by position.
    m_cols << column;
    m_vals << SqlLiteral(value);
    return *this;
}

MasterFields &MasterFields::add(const QString &column, const QVariant &value, vdb::FieldType type)
{
    m_cols << column;
    m_vals << SqlLiteral(value, type);
    return *this;
}

QString MasterFields::columns() const
{
    return m_cols.join(QLatin1Char(','));
}

QString MasterFields::values() const
{
    return m_vals.join(QLatin1Char(','));
}

QString MasterFields::setList() const
{
    // Pairs the i-th column with the i-th value, for example qty=2,name='x', the form a master
    // update's content takes.
    QStringList l;
    for (int i = 0; i < m_cols.size(); ++i)
        l << m_cols.at(i) + QLatin1Char('=') + m_vals.at(i);
    return l.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------
// bill codes

QString BillCodeTakenText(const QString &code)
{
    // The code is placed in the text unchanged.
    return QStringLiteral("单据编号【") + code + QStringLiteral("】已被其他单据使用，请重新输入！");
}

QString BillCodeChangedText(const QString &shown, const QString &saved)
{
    return QStringLiteral("单据编号【") + shown + QStringLiteral("】已被其他单据占用，本单据已保存为【") + saved
           + QStringLiteral("】。");
}

// row is the position among the bill's lines that refuseLinesWithoutGoods computed, not a key.
QString NoGoodsLineText(int row)
{
    return QStringLiteral("第") + QString::number(row) + QStringLiteral("行没有选择产品，请选择产品或删除该行！");
}

void SetCodeDrawn(SaveRequest &request, bool drawn)
{
    // The executor treats 1 as a code drawn for the window, which may give way to the next free
    // code if it has been taken. Any other value makes a taken code a refusal.
    request.setValue(QStringLiteral("m_codedrawn"), drawn ? "1" : "0");
}

namespace {

// The row being edited must still be there, and a bill must still be pending: nothing is
// written for a record that is gone or a bill audited meanwhile.
void refuseGoneRecord(vdb::Connection &con, const QString &table, const QString &keyColumn, qlonglong key)
{
    // For the three bill tables, a state that is invalid, null or other than bsPending is refused.
    // This covers both a row that has gone and a bill audited since it was opened. Other tables
    // only need the row to exist.
    if (hasBillState(table)) {
        const QVariant st = con.scalar(QStringLiteral("select billstate from ") + table + QStringLiteral(" where ")
                                           + keyColumn + QStringLiteral("=?"),
                                       {key});
        if (!st.isValid() || st.isNull() || st.toLongLong() != bsPending)
            throw CustomException(QStringLiteral("单据状态已改变或已删除！"));
        return;
    }
    const qlonglong n = con.scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ")
                                       + keyColumn + QStringLiteral("=?"),
                                   {key})
                            .toLongLong();
    if (n < 1)
        throw CustomException(QStringLiteral("保存失败！该资料不存在！"));
}

// A stored bill whose code the save changes to one that another bill of the kind has.
void refuseChangedCodeTaken(vdb::Connection &con, int kind, const QString &table, const QString &keyColumn,
                            const QString &code, qlonglong key)
{
    // Skipped for a kind of 0 or less and for an empty code.
    if (kind <= 0 || code.isEmpty())
        return;
    const QVariant stored = con.scalar(QStringLiteral("select billcode from ") + table + QStringLiteral(" where ")
                                           + keyColumn + QStringLiteral("=?"),
                                       {key});
    // The clash test runs only when the code differs from the stored one, so re-saving a bill
    // under its own code never meets itself.
    if (stored.toString() != code && BillCodeTaken(con, kind, table, keyColumn, code, key))
        throw CustomException(BillCodeTakenText(code));
}

// A sale bill or an outsourcing order is stored only when each of its lines names a goods
// item: a line without one is refused, named by its place among the bill's lines.
void refuseLinesWithoutGoods(vdb::Connection &con, const QString &table, qlonglong key)
{
    QString lines, lineKey, billKey;
    if (table.compare(QLatin1String("ss_sale"), Qt::CaseInsensitive) == 0) {
        lines = QStringLiteral("ss_saledetail"), lineKey = QStringLiteral("saledetailid"), billKey = QStringLiteral("saleid");
    } else if (table.compare(QLatin1String("ot_out"), Qt::CaseInsensitive) == 0) {
        lines = QStringLiteral("ot_outdetail"), lineKey = QStringLiteral("outdetailid"), billKey = QStringLiteral("outid");
    } else {
        return;
    }
    const QVariant bad = con.scalar(QStringLiteral("select min(") + lineKey + QStringLiteral(") from ") + lines
                                        + QStringLiteral(" where ") + billKey + QStringLiteral("=? and coalesce(goodsid,0)<=0"),
                                    {key});
    // When every line names goods, min over no rows is null, and the bill passes.
    if (bad.isNull() || !bad.isValid())
        return;
    const qlonglong row = con.scalar(QStringLiteral("select count(*) from ") + lines + QStringLiteral(" where ") + billKey
                                         + QStringLiteral("=? and ") + lineKey + QStringLiteral("<=?"),
                                     {key, bad})
                              .toLongLong();
    throw CustomException(NoGoodsLineText(int(row)));
}

} // namespace

// ---------------------------------------------------------------------------
// the executor

QJsonObject ExecSaveRequest(const SaveRequest &request, const SaveCheck &check)
{
    return ExecSaveRequest(request.json, check);
}

QJsonObject ExecSaveRequest(const QJsonObject &req, const SaveCheck &check)
{
    QString msg;
    qlonglong key = 0;
    // Read before parsing, so a reply for a request that fails to parse still carries the code
    // that was sent.
    QString code = req.value(QStringLiteral("m_billcodde")).toString();

    // The key is reported only when msg is empty. code is always reported and may by now be a
    // newly drawn or next free code rather than the one sent.
    auto reply = [&]() {
        QJsonObject r;
        r.insert(QStringLiteral("msg"), msg);
        r.insert(QStringLiteral("m_pkid"), QString::number(msg.isEmpty() ? key : 0));
        r.insert(QStringLiteral("m_billcode"), code);
        return r;
    };

    // The master values and the shape of the detail part are checked before anything is
    // written: a malformed request fails as a whole.
    int modalflag = 0, billflag = 0, updateflag = 0, billid = 0, dtbcnt = 0;
    QString tbname, fldname, content, pkname, checkfld;
    try {
        modalflag = int(intValue(req, QStringLiteral("modalflag")));
        billflag = int(intValue(req, QStringLiteral("billflag")));
        updateflag = int(intValue(req, QStringLiteral("updateflag")));
        key = intValue(req, QStringLiteral("m_pkid"));
        billid = int(intValue(req, QStringLiteral("m_billid")));
        dtbcnt = int(intValue(req, QStringLiteral("d_tbcnt")));
        tbname = textValue(req, QStringLiteral("m_tbname"));
        fldname = textValue(req, QStringLiteral("m_fldname"));
        content = textValue(req, QStringLiteral("m_content"));
        pkname = textValue(req, QStringLiteral("m_pkname"));
        code = textValue(req, QStringLiteral("m_billcodde"));
        checkfld = textValue(req, QStringLiteral("m_checkfld"));
        // A negative count would otherwise just skip the detail loop and write no details.
        if (dtbcnt < 0)
            throw RequestError{QStringLiteral("保存请求的明细表数无效：%1").arg(dtbcnt)};
        // An insert or update needs both names to build its statement. A request with another
        // updateflag may leave them empty and write only details.
        if ((updateflag == 1 || updateflag == 2) && (tbname.isEmpty() || pkname.isEmpty()))
            throw RequestError{QStringLiteral("保存请求缺少主表名或主键名")};
    } catch (const RequestError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), e.text);
        msg = kSaveFailed;
        return reply();
    }
    // Tested after parsing and before the value tests, so a non-finite number gets its own
    // explanation rather than a generic value problem.
    if (requestHoldsNonFinite(req)) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), kNonFiniteText);
        msg = kSaveFailed + QStringLiteral("\r\n原因：") + kNonFiniteText;
        key = 0;
        return reply();
    }
    // Any value that cannot be written ends the save here, with the problem text as the whole
    // message; no connection is opened.
    msg = requestValueProblem(req, updateflag, fldname, content);
    if (!msg.isEmpty()) {
        key = 0;
        return reply();
    }
    // Bills (modalflag not 0) keep their code in billcode, other records in tablecode.
    const QString codeColumn = modalflag != 0 ? QStringLiteral("billcode") : QStringLiteral("tablecode");
    const bool isBill = modalflag != 0;
    const bool codeDrawn = req.value(QStringLiteral("m_codedrawn")).toString() == QLatin1String("1");
    const QString right = req.value(QStringLiteral("m_right")).toString();

    try {
        // Every step below runs on this one connection inside one transaction. commit is reached
        // only when no step threw, and each catch turns the failure into msg.
        vdb::Connection con(sConDefData);
        con.begin();
        // Who writes is tested first, then whether the record may still be written at all, and
        // only then the caller's tests (its edit stamp, then its amounts): a refusal names what
        // happened first.
        CheckOperator(con, iOperStaffId, right);
        // A new insert (updateflag 1) has no stored row to lose, so it skips this test.
        if (updateflag != 1 && !tbname.isEmpty() && !pkname.isEmpty())
            refuseGoneRecord(con, tbname, pkname, key);
        if (check)
            check(con);
        // A member's save is held to the rules of the staff once it is written (InUse.h).
        const bool staffSave = tbname.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0;
        // The staff member's stored state is read before the write, with key 0 for a new member,
        // so that StaffSaveRefusal can compare before and after once the details are in.
        const StaffBeforeSave staffBefore = staffSave ? ReadStaffBeforeSave(con, updateflag == 1 ? 0 : key) : StaffBeforeSave{};
        QString logText;

        auto duplicateTest = [&]() {
            // Only non-bill records with a condition in checkfld are tested, and checkfld is used
            // as a where clause over the whole table. billflag 200 and 201 get their own messages;
            // any other flag gets the generic failure.
            if (modalflag != 0 || checkfld.trimmed().isEmpty())
                return;
            const qlonglong n = con.scalar(QStringLiteral("select count(") + pkname + QStringLiteral(") as iCnt from ")
                                           + tbname + QStringLiteral(" where ") + checkfld)
                                    .toLongLong();
            if (n > 0) {
                if (billflag == 200)
                    throw CustomException(QStringLiteral("产品编号重复！"));
                if (billflag == 201)
                    throw CustomException(QStringLiteral("员工编号重复！"));
                throw CustomException(kSaveFailed);
            }
        };

        if (updateflag == 1) {
            duplicateTest();
            // An empty code is drawn with NewBillCode for the kind billid; if none can be drawn,
            // the save ends as a DrawFailure.
            if (code.isEmpty()) {
                code = NewBillCode(billid, con);
                if (code.isEmpty())
                    throw DrawFailure(DrawFailure::Code, QString::number(billid));
            } else if (isBill && billid > 0 && BillCodeTaken(con, billid, tbname, pkname, code)) {
                // Another bill of the kind has the code by now: a typed one is refused, the
                // one drawn for the window gives way to the next free one.
                if (!codeDrawn)
                    throw CustomException(BillCodeTakenText(code));
                code = NextFreeBillCode(con, billid, tbname, pkname);
                if (code.isEmpty())
                    throw DrawFailure(DrawFailure::Code, QString::number(billid));
            }
            // The master key comes from the table's counter inside the transaction; a value of 0
            // or less is a DrawFailure.
            key = NextTableKey(con, tbname);
            if (key <= 0)
                throw DrawFailure(DrawFailure::Key, tbname);
            // With fldname a,b and content 1,2 on a bill, this becomes an insert into
            // (a,b,billcode, the pkname column) with values (1,2,?,?), bound to the code and the
            // new key.
            con.exec(QStringLiteral("insert into ") + tbname + QLatin1Char('(')
                         + joinNonEmpty({fldname, codeColumn, pkname}) + QStringLiteral(")values(")
                         + joinNonEmpty({content, QStringLiteral("?"), QStringLiteral("?")}) + QLatin1Char(')'),
                     {code, key});
        } else if (!tbname.isEmpty() && !pkname.isEmpty()) {
            if (updateflag == 2) {
                duplicateTest();
                if (isBill)
                    refuseChangedCodeTaken(con, billid, tbname, pkname, code, key);
                // content is a set list, applied to the row keyed by m_pkid; the log text begun
                // below is extended by the detail changes later.
                con.exec(QStringLiteral("update ") + tbname + QStringLiteral(" set ") + content
                             + QStringLiteral(" where ") + pkname + QStringLiteral("=?"),
                         {key});
                if (isBill)
                    logText = billflag == lkSettings ? QStringLiteral("【修改】系统设置、")
                                                     : QStringLiteral("【修改】主单据、");
            }
        }
        // Tested after the master write, so the partner read is the one just stored.
        if (isBill)
            refuseMissingPartner(con, tbname, pkname, key);
        // References of the master row are checked against the columns the request wrote: the
        // column list for an insert, the set list for an update.
        if ((updateflag == 1 || updateflag == 2) && !tbname.isEmpty() && !pkname.isEmpty())
            RefuseMissingReferences(con, tbname, pkname + QStringLiteral("=?"), {key}, updateflag == 1 ? fldname : content);

        int totalDel = 0, totalIns = 0, totalEdit = 0;
        // These run across all tables, matching the running counters AddDetailTable used; the
        // totals feed the bill log.
        int delNo = 0, insNo = 0, editNo = 0;
        for (int i = 0; i < dtbcnt; ++i) {
            const QString n = QString::number(i);
            const QString table = textValue(req, QStringLiteral("detailtbname") + n);
            const int delCnt = int(intValue(req, QStringLiteral("delcnt") + n, false));
            const int insCnt = int(intValue(req, QStringLiteral("insertcnt") + n, false));
            const int editCnt = int(intValue(req, QStringLiteral("editcnt") + n, false));
            totalDel += delCnt;
            totalIns += insCnt;
            totalEdit += editCnt;
            // Deletes run first, then inserts, then edits; slot 0 of a delete entry is its where
            // condition.
            for (int k = 0; k < delCnt; ++k) {
                const QStringList e = entry(req, QStringLiteral("deldata") + QString::number(delNo++), 1);
                con.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + e.at(0));
            }
            // every new row of the table gets its own key; they are drawn together
            const qlonglong firstKey = insCnt > 0 ? drawKeys(con, table, insCnt) : 0;
            if (insCnt > 0 && firstKey <= 0)
                throw DrawFailure(DrawFailure::Key, table);
            // Rows that name the same columns go in together, in their order, as one
            // multi-row insert (at most kRowsPerInsert rows a statement).
            QString pendingCols;
            QStringList pendingRows;
            vdb::Params pendingParams;
            auto flush = [&]() {
                if (pendingRows.isEmpty())
                    return;
                con.exec(QStringLiteral("insert into ") + table + QLatin1Char('(') + pendingCols
                             + QStringLiteral(")values") + pendingRows.join(QLatin1Char(',')),
                         pendingParams);
                pendingRows.clear();
                pendingParams.clear();
            };
            for (int k = 0; k < insCnt; ++k) {
                const QStringList e = entry(req, QStringLiteral("insertdata") + QString::number(insNo++), 5);
                const QString dkey = e.at(4);
                // The master key and the row key are the executor's: a column of either name
                // already in the row's lists is replaced.
                QStringList cols = SplitSqlList(e.at(0));
                QStringList vals = SplitSqlList(e.at(1));
                if (cols.size() != vals.size())
                    throw RequestError{QStringLiteral("保存请求的明细行 insertdata%1 列数与值数不符").arg(insNo - 1)};
                // Walking backwards keeps the indices of columns not yet visited valid while
                // others are removed.
                for (int c = cols.size() - 1; c >= 0; --c) {
                    const QString name = cols.at(c).trimmed();
                    if ((!pkname.isEmpty() && name.compare(pkname, Qt::CaseInsensitive) == 0)
                        || name.compare(dkey, Qt::CaseInsensitive) == 0) {
                        cols.removeAt(c);
                        vals.removeAt(c);
                    }
                }
                // The master key column and then the row key column are appended last; their
                // placeholders are bound to key and firstKey + k.
                if (!pkname.isEmpty()) {
                    cols << pkname;
                    vals << QStringLiteral("?");
                }
                cols << dkey;
                vals << QStringLiteral("?");
                const QString colText = cols.join(QLatin1Char(','));
                // A change of column list, or a full batch, sends what is pending first, so each
                // statement has a single column list. With firstKey 41 and three rows naming the
                // same columns, one statement inserts them with the parameters (key, 41), (key,
                // 42) and (key, 43).
                if (colText != pendingCols || pendingRows.size() >= kRowsPerInsert)
                    flush();
                pendingCols = colText;
                pendingRows << QLatin1Char('(') + vals.join(QLatin1Char(',')) + QLatin1Char(')');
                if (!pkname.isEmpty())
                    pendingParams << key;
                // The k-th insert of this table gets firstKey + k, so the keys follow the order of
                // the entries.
                pendingParams << firstKey + k;
            }
            // The table's last batch is sent before its edits run.
            flush();
            for (int k = 0; k < editCnt; ++k) {
                const QStringList e = entry(req, QStringLiteral("editdata") + QString::number(editNo++), 4);
                if (e.at(0).isEmpty())
                    continue;   // a row whose every field is a joined display column
                con.exec(QStringLiteral("update ") + table + QStringLiteral(" set ") + e.at(0)
                         + QStringLiteral(" where ") + e.at(3));
            }
            // The lines of the record, new and kept alike, as they now stand.
            if (insCnt + editCnt > 0 && !pkname.isEmpty())
                RefuseMissingReferences(con, table, pkname + QStringLiteral("=?"), {key});
        }

        // Tested once every detail table is written, so the lines counted are the bill's final
        // ones.
        if (isBill)
            refuseLinesWithoutGoods(con, tbname, key);
        if (staffSave) {
            const QString refusal = StaffSaveRefusal(con, key, staffBefore);
            if (!refusal.isEmpty())
                throw CustomException(refusal);
        }

        if (isBill) {
            // A new bill logs a single entry. An edited bill lists the master change and then the
            // deleted, new and changed lines, each piece ending in a separator; the whole text
            // passes through DropLastChar before WriteBillLog.
            if (updateflag == 1) {
                logText = QStringLiteral("【新增】单据、");
            } else {
                if (totalDel > 0)
                    logText += QStringLiteral("【删除】明细、");
                if (totalIns > 0)
                    logText += QStringLiteral("【新增】明细、");
                if (totalEdit > 0)
                    logText += billflag == lkSettings ? QStringLiteral("【修改】系统设置、编号设置、")
                                                      : QStringLiteral("【修改】明细、");
            }
            if (!logText.isEmpty())
                WriteBillLog(con, DropLastChar(logText), code, key, billflag);
        }

        con.commit();
    } catch (const CustomException &e) {
        // A refusal raised by the checks becomes the message as it is and is not logged. The other
        // kinds are logged and shown as the generic failure: a DrawFailure with its suffix, a
        // database error through vdb::withWriteFault.
        msg = e.text;
    } catch (const RequestError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), e.text);
        msg = kSaveFailed;
    } catch (const DrawFailure &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), e.logText());
        msg = kSaveFailed + e.userSuffix();
    } catch (const vdb::DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), e.message());
        msg = vdb::withWriteFault(kSaveFailed, e);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QString::fromLocal8Bit(e.what()));
        msg = kSaveFailed;
    } catch (...) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10000"), QStringLiteral("未知错误"));
        msg = kSaveFailed;
    }
    if (msg.isEmpty())
        return reply();
    // reply already sends 0 as the key for a failed save; clearing key as well keeps the variable
    // in agreement with it.
    key = 0;
    return reply();
}
