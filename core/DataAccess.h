#pragma once
// Data access of every window: the query runner, record keys and bill numbering, the generic
// record writers, password changes and the schema upgrade. Each call takes its own pooled
// connection (platform/db) and frees it; nothing here touches a widget, so workers call it.
//
// Statements keep the shape the windows build. Values typed by an operator go in through
// QuoteSql (as a quoted literal) or as bound parameters (the params arguments, '?' marks).

#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "WriteGuard.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <stdexcept>

namespace vdata {
struct UpgradeStatement;
}

// Marker of a broken business rule inside a writer: the handler keeps the user text, rolls
// back and logs nothing.
inline const QString kCustomExceptionMarker = QStringLiteral("自定义异常处理");
class CustomException : public std::runtime_error {
public:
    explicit CustomException(const QString &userText)
        : std::runtime_error("自定义异常处理"), text(userText) {}
    QString text;
};

// ---- query runner ----
enum QueryMode { qmOrderedNoCount = -1, qmOrdered = 0, qmPaged = 1, qmUnordered = 2 };
// Reads into target (its content is discarded). Sets iRecCount and iPageCount. A failure is
// logged ("A_10000") and leaves target empty. params bind the '?' marks of condition.
void RunQuery(vdb::MemTable &target, int mode, const QString &fromText, const QString &fieldList,
              const QString &orderBy, int descending, const QString &keyColumn, int page,
              const QString &condition, const vdb::Params &params = {});
// The statements RunQuery runs (for tests and logs).
QString BuildQuerySql(int mode, const QString &fromText, const QString &fieldList, const QString &orderBy,
                      int descending, const QString &keyColumn, int page, const QString &condition);

// ---- list pages ----
// What a list window reads, in the pieces RunQuery takes. Paging by key needs orderBy to sort
// by keyColumn alone in the direction of descending, and the key to be unique (the lists pass
// them so); any other order is paged by position as RunQuery's paged statement does.
struct ListQuery {
    QString fromText;
    QString fieldList = QStringLiteral("*");
    QString orderBy;
    int descending = 0;
    QString keyColumn;
    QString condition;
    vdb::Params params;   // bind the '?' marks of condition
    // A fixed condition of the list whose row count a counter row of xt_rowcount holds (kept by
    // triggers): a condition that is this one alone, besides "1=1" parts, is counted from that row.
    QString keptCondition;
    QString keptCountRow;
};
// What a list keeps between two loads: the row count of its filter and the keys that bound
// the page on screen.
struct ListPageState {
    QString countedFilter;    // the statement pieces the count belongs to
    qlonglong recCount = -1;  // -1: not counted yet
    int page = 0;             // the page firstKey and lastKey belong to; 0: none
    QVariant firstKey, lastKey;
    QString searchedFilter;   // the statement pieces searchCondition was made for
    QString searchCondition;  // their condition with its searches turned into key look-ups
    QString scannedFilter;    // the statement pieces keyScan was decided for
    bool keyScan = false;     // a descending page is looked for down the key first (see LoadListPage)
    // The next load counts again (a refresh: rows may have come or gone).
    void forgetCount() { recCount = -1; }
};
// Reads page `page` (from 1) of a list into target, with the same rows in the same order as
// RunQuery's paged statement, and sets iRecCount and iPageCount as it does. The count runs
// only when the filter differs from the one state was counted for, and over the main table
// alone when the condition needs none of the joined ones; an unfiltered list, or one filtered
// by its keptCondition alone, reads it from its counter row instead. The first, the last, the
// next and the previous page and the same page again are read by key (only their own rows);
// another page by position. Text searches on a joined table's columns look its keys up in
// that table first. False on failure (logged as RunQuery does; target empty).
bool LoadListPage(vdb::MemTable &target, const ListQuery &query, int page, ListPageState &state);
// The pages a paged list of `rows` rows has at the current page size (iPageSize, 30 when unset).
int ListPageCount(qlonglong rows);
// The same list with every row (the "全部" command): RunQuery's ordered mode on the same
// statement pieces; iRecCount holds the rows read.
bool LoadListAll(vdb::MemTable &target, const ListQuery &query);
// The from text a count of the condition needs: the main table with its alias when every
// join of fromText is a left join on a unique column of the joined table and the condition
// names none of the joined tables; else fromText itself.
QString CountFromText(vdb::Connection &con, const QString &fromText, const QString &condition);
// The condition with each "x.col like '...'" on a left-joined table x (joined on its unique
// column k by main.f = x.k) turned into "main.f in (select k from <table> where col like
// '...')": the same rows, found from the joined table's matches.
QString JoinedSearchToKeys(vdb::Connection &con, const QString &fromText, const QString &condition);
// The condition with each contains-search "q.col like '%text%'" on a column of table's search
// index (q the qualifier of table's columns, empty for bare names) narrowed to the index's
// candidate rows: "(q.rowid in (select docid ...) and q.col like '%text%')", neighbouring
// searches for the same text joined by "or" sharing one look-up. The same rows.
QString IndexedSearchToKeys(vdb::Connection &con, const QString &table, const QString &qualifier,
                            const QString &condition);
// Both: joined-table searches to key look-ups, the main table's searches through its index.
QString SearchToKeys(vdb::Connection &con, const QString &fromText, const QString &condition);

// Reads from the grid-layout or upgrade file (or any definition) into target; logs like RunQuery.
void RunQueryOn(const QString &conDef, vdb::MemTable &target, const QString &sql, const vdb::Params &params = {});

// ---- keys and numbering (inside the caller's transaction) ----
// The next key of a table from xt_tablekey; 0 when it cannot be drawn.
int NextTableKey(vdb::Connection &con, const QString &tableName);
// The next code of a numbering kind (1-8); empty when it cannot be made.
QString NewBillCode(int kind, vdb::Connection &con);
// Codes of one numbering kind drawn one after another inside one transaction (an import of many
// rows): the first as NewBillCode draws it, each further one the serial after the last, as no
// one else writes meanwhile. A code written by other means that could count for the kind
// (noteCode) makes the next draw ask the table again; forget() before a new transaction.
class BillCodeRun {
public:
    explicit BillCodeRun(int kind) : m_kind(kind) {}
    QString next(vdb::Connection &con);   // empty when no code can be made
    void noteCode(const QString &code);
    void forget() { m_valid = false; }

private:
    int m_kind;
    bool m_valid = false;
    QDate m_day;
    QString m_prefix, m_lead;
    int m_width = 0;
    qlonglong m_next = 0;
};
// The same on a connection of its own: the number a new bill will get unless another is saved first.
QString NewBillCodeStandalone(int kind);
// Whether a record of numbering kind `kind` in table (key column keyColumn) other than the one
// keyed exceptKey carries code in the code column the numbering fills, compared as that column
// compares (without regard to case). Kinds that share a table are told apart: receipts and
// income vouchers (kind 7) are the rows of billtype 0, payments and expense vouchers (kind 8)
// those of billtype 1, customers and suppliers go by their flags. A fault throws.
bool BillCodeTaken(vdb::Connection &con, int kind, const QString &table, const QString &keyColumn,
                   const QString &code, qlonglong exceptKey = 0);
// The next code of a kind that no record of the kind carries, inside the caller's transaction:
// NewBillCode's, or while that one is taken (a code typed by hand that the numbering does not
// count) the serials after it. Empty when no free code can be made.
QString NextFreeBillCode(vdb::Connection &con, int kind, const QString &table, const QString &keyColumn);
// The number at the end of a code within its last `width` characters; -1 when those end in
// a non-digit (such a code is ignored by the numbering).
qlonglong ParseCodeTail(const QString &code, const QString &width);
// The number's digits behind the first characters of the template, as long as the template
// (the digits alone when they are at least as long).
QString PadNumber(const QString &templ, qlonglong number);

// A numbering rule (one row of xt_billconfig) and the pieces of a code.
struct BillRule {
    QString billmark, codetype, separator, startno, tablename;
    bool dateseparator = false, notype = false, departmentlimit = false;
};
// The code's leading part for a date: department mark (when given), mark, date part, separators.
QString BillCodePrefix(const BillRule &rule, const QDate &date, const QString &deptMark);
// The serial for a number at a rule's width (startno's length): zero-padded, or all its digits
// when it has more; at most 15 characters.
QString FormatSerial(int width, qlonglong number);
// Reads a rule; false when kind has no row.
bool LoadBillRule(vdb::Connection &con, int kind, BillRule *rule);

// ---- generic record writers: an empty text on success, else the message ----
// A value that cannot be stored (SqlValues.h) is refused before anything is written. Each runs
// its guard (the operator, the command's right, the caller's refusal) first inside its
// transaction; a refusal is the message, and nothing is written.
// The duplicate condition of a save with nothing to compare (an empty code the save numbers, an
// unchanged code or name): a plain condition that is never true.
QString NoDuplicateCondition();
// "column='code'" for a code, NoDuplicateCondition() for an empty one.
QString CodeDuplicateCondition(const QString &column, const QString &code);
QString InsertRecord(int reload, vdb::MemTable *target, const QString &table, const QString &columns,
                     const QString &values, const QString &duplicateCondition, const QString &duplicateLabel,
                     const QString &keyColumn, int addCode, int numberingKind, int reserved,
                     const QString &reloadFrom, const QString &reloadFields, const WriteGuard &guard = {});
// Keys of one table drawn one after another inside one transaction (an import of many rows):
// xt_tablekey is read at the first draw and the last key drawn is written back by write(),
// before the transaction commits, as NextTableKey would have left it. A row that is undone
// gives its keys back (markRow before it, undoRow after its undoing); forget() before a new
// transaction.
class TableKeyRun {
public:
    explicit TableKeyRun(const QString &table) : m_table(table) {}
    int next(vdb::Connection &con);   // 0 when none can be drawn
    void markRow() { m_mark = m_next; }
    void undoRow() { m_next = m_mark; }
    void write(vdb::Connection &con);
    void forget() { m_valid = false; }

private:
    QString m_table;
    bool m_valid = false;
    bool m_missing = false;   // the table has no xt_tablekey row yet
    qlonglong m_next = 0, m_mark = 0, m_stored = 0;
};
// What a run of inserts in one transaction brings to InsertRecordIn: the parameters of its
// texts and the runs its keys and codes come from (else NextTableKey and NewBillCode).
struct InsertParts {
    vdb::Params duplicateParams;   // bind the '?' marks of the duplicate condition
    vdb::Params valueParams;       // bind the '?' marks of the values
    TableKeyRun *keys = nullptr;
    BillCodeRun *codes = nullptr;
};
// InsertRecord's work inside the caller's transaction on con (no reload): the duplicate count,
// the key, the code when addCode, the insert. The new key, or 0 with *message set to the
// duplicate text; a fault throws.
int InsertRecordIn(vdb::Connection &con, const QString &table, const QString &columns, const QString &values,
                   const QString &duplicateCondition, const QString &duplicateLabel, const QString &keyColumn,
                   int addCode, int numberingKind, QString *message, const InsertParts &parts = InsertParts());
QString UpdateRecord(int reload, vdb::MemTable *target, const QString &table, const QString &setList,
                     const QString &existCondition, const QString &duplicateCondition,
                     const QString &updateCondition, const QString &reloadFrom, const QString &keyColumn,
                     const QString &reloadFields, const WriteGuard &guard = {});
// The existence and duplicate tests of an update run inside its transaction as well.
QString DeleteRecord(const QString &table, const QString &condition, const WriteGuard &guard = {});
// Mode 0 or 1 clears the password of the operator staffId, other modes set newPassword. In one
// transaction: first the operator must still be there and may still log in (CheckOperator:
// "操作员【X】已被删除或停用，请重新登录！"), then oldPassword must match the password stored at
// that moment ("旧密码错误！"), and only then the member's row (by staffid) is written.
QString ChangePassword(int mode, const QString &oldPassword, const QString &newPassword, int staffId);

// The text of a writer's fault for the error log (a database error's own message).
QString ExceptionText(const std::exception &e);

// ---- passwords (Argon2id) ----
QString HashPassword(const QString &password);
// How every hash HashPassword makes begins: the method and its parameters (the program's own
// passes and memory), "$argon2id$v=19$m=65536,t=2,p=1$".
QString PasswordHashPrefix();
// The longest hash HashPassword makes.
constexpr int kLongestPasswordHash = 127;
// An empty or null stored value is an empty password: only an empty password matches it. A
// hash of other parameters than the program's own is refused without being computed (it
// could ask any memory and time).
bool VerifyPassword(const QString &stored, const QString &password);

// ---- schema upgrade ----
// Runs the upgrade statements up to iAppDbVer, then ConvertDataFilePageSize. The statements
// are the program's own (vdata::shippedUpgradeStatements); they run only when the upgrade file
// holds exactly them (UpdateFileFault), else nothing is upgraded and the reason is logged.
// The file's version is read again inside the upgrade's write transaction, so that of two
// copies of the program started together only one applies the statements.
void UpgradeDatabaseSchema();
// As UpgradeDatabaseSchema, with `own` as the program's statements (in recid order).
void UpgradeDatabaseSchema(const QVector<vdata::UpgradeStatement> &own);
// A business file written with another page size than vdb::kPageSize (an earlier version's
// 1 KiB pages) is rebuilt with it through CompactDataFile: exported, checked, swapped in.
// True when the file has the current page size afterwards.
bool ConvertDataFilePageSize();
