#pragma once
// The save request: how a window asks for a record and its detail rows to be written in one
// transaction, and the executor that does it.
//
// A request is a flat JSON object of texts (the detail rows are arrays of texts):
//   modalflag   "0" master record (code column tablecode, duplicate test, no log row)
//               "1" bill or system settings (code column billcode, one xt_log row)
//   billflag    modalflag 0: 200 goods / 201 staff (picks the duplicate message);
//               modalflag 1: the log kind (0 sale, 1 outsourcing, 2 receipt/payment, 100 settings)
//   updateflag  1 insert the master row, 2 update it, 0 leave it and write only the details
//   m_tbname, m_fldname, m_content, m_pkname, m_pkid, m_billcodde (sic), m_billid, d_tbcnt,
//   m_checkfld, and per detail table i: detailtbname<i>, insertcnt<i>, editcnt<i>, delcnt<i>
//   with the rows insertdata<n>, editdata<n>, deldata<n> numbered over the whole request.
// The reply carries msg (empty on success), m_pkid and m_billcode.
//
// An optional key m_right names the right of the command that saves: inside the transaction,
// before anything else, the operator signed in must still be there, may still log in and hold
// it (CheckOperator, core/WriteGuard.h; kAdministratorOnly asks for an administrator). Then a stored record must still be there (a bill still
// pending), and only then the caller's check runs.
//
// A bill's code is never given twice within its numbering kind (m_billid). An optional key
// m_codedrawn "1" says that the code of a new bill is the number the window drew for it and
// the operator left as it was: when another bill of the kind has taken it meanwhile, the save
// draws the next free one and replies with it in m_billcode. Any other code that another bill
// of the kind has (typed by hand, or changed on a stored bill) refuses the save.
//
// The detail rows of a request are collected into the request itself: two windows that save
// at the same moment never share anything.

#include "platform/db/Database.h"
#include "platform/db/MemTable.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

// The detail-row changes of one table, in the layouts of the request's arrays:
// 5 texts per inserted row, 4 per modified row, 1 per deleted row.
struct DetailChanges {
    QStringList slInsertData;
    QStringList slEditData;
    QStringList slDelData;
    int iInsertCnt = 0;
    int iEditCnt = 0;
    int iDelCnt = 0;
};

// One request: the JSON object and the running numbers of its detail rows.
class SaveRequest {
public:
    QJsonObject json;
    int iInsertNo = 0;   // number of the next insertdata entry
    int iEditNo = 0;     // number of the next editdata entry
    int iDelNo = 0;      // number of the next deldata entry

    void setValue(const QString &key, const QString &value) { json.insert(key, value); }
    void setValue(const QString &key, qlonglong value) { json.insert(key, QString::number(value)); }
    void setValue(const QString &key, int value) { json.insert(key, QString::number(value)); }
    void setValue(const QString &key, const char *value) { json.insert(key, QString::fromUtf8(value)); }
    QString value(const QString &key) const { return json.value(key).toString(); }
    // The right of the command that saves (m_right).
    void setRight(const QString &code) { json.insert(QStringLiteral("m_right"), code); }

    // The twelve master pairs at once.
    void setMaster(int modalflag, int billflag, int updateflag, const QString &tbname, const QString &fldname,
                   const QString &content, const QString &pkname, qlonglong pkid, const QString &billcode,
                   int billid, int dtbcnt, const QString &checkfld);
};

// Collects a detail memory table's change log (the log is left as it is). The table's first
// field is its key column and is never written; fields whose name contains "by_" are never
// written. Inserted rows leave out null fields (the table's defaults apply); a modified row
// writes every field, a null one as column=null, so that emptying a field is saved.
void CollectDetailChanges(const vdb::MemTable &ds, const QString &keyColumn, DetailChanges &out);
// Which rows of a detail table a save writes: its logged changes, or every row as a new one
// (its key drawn anew), so that saving a record as a new one never changes or deletes the
// detail rows of the record it was copied from.
enum class DetailRows { Changes, AllAsNew };
// Collects the table's changes (or all its rows as new ones) and appends its detail keys to
// the request as detail table i.
void AddDetailTable(const vdb::MemTable &ds, SaveRequest &request, int i, const QString &table,
                    const QString &keyColumn, DetailRows rows = DetailRows::Changes);
// Empties the request's detail part and restarts its running numbers at 0.
void ClearSaveRequest(SaveRequest &request);

// A test of the caller's that runs inside the save's transaction, after the operator and the
// record's state were tested (the writer's lock is held: what it reads stays so until the save
// commits). It refuses the save by throwing
// CustomException with the text to show.
using SaveCheck = std::function<void(vdb::Connection &con)>;

// Runs the whole save in one transaction on a connection of its own (business database).
// Returns the reply: msg, m_pkid, m_billcode (all texts). Before anything is written, a value
// that cannot be stored is refused with a message naming its field: a number of 1E15 and up
// or one that is not finite, a text with a NUL character.
QJsonObject ExecSaveRequest(const SaveRequest &request, const SaveCheck &check = {});
QJsonObject ExecSaveRequest(const QJsonObject &request, const SaveCheck &check = {});

// The refusal of a bill code that another bill of the kind has.
QString BillCodeTakenText(const QString &code);
// What the operator is told after a new bill was saved under another code than the one shown.
QString BillCodeChangedText(const QString &shown, const QString &saved);
// The refusal of a bill line without a goods item (row counts from 1).
QString NoGoodsLineText(int row);
// Marks the request's code as the number drawn for the window and left unchanged (or not).
void SetCodeDrawn(SaveRequest &request, bool drawn);

// ---- building the master values of a request ----

// An SQL literal for a value of a field type: texts quoted (apostrophes doubled), dates as
// 'yyyy-mm-dd', date-times as 'yyyy-mm-dd hh:mm:ss', flags 1/0, numbers plain; null as null.
QString SqlLiteral(const QVariant &value, vdb::FieldType type);
// The same with the type taken from the value (QString text, QDate date, QDateTime date-time,
// bool flag, integers, doubles; a null or invalid value is null).
QString SqlLiteral(const QVariant &value);

// Column/value pairs of a master row: the insert's m_fldname and m_content, or the update's
// SET list. A null value is written as null (an emptied field is saved empty).
class MasterFields {
public:
    MasterFields &add(const QString &column, const QVariant &value);
    MasterFields &add(const QString &column, const QVariant &value, vdb::FieldType type);
    bool isEmpty() const { return m_cols.isEmpty(); }
    QString columns() const;   // "a,b,c"
    QString values() const;    // "'x',1,null"
    QString setList() const;   // "a='x',b=1,c=null"
private:
    QStringList m_cols;
    QStringList m_vals;
};
