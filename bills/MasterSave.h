#pragma once
// The save of a master record (goods, staff) through a save request.

#include "platform/db/MemTable.h"

#include "SaveRequest.h"

#include <QString>
#include <QStringList>

// Executes request. Returns "" when the record was written, with its key in id: keepKey when the
// request updated a record (saveMode 2), else the key the reply hands back. Otherwise returns the
// reply's refusal, or "保存失败！" when the reply carries no message at all. check (may be empty)
// runs inside the save's transaction (ExecSaveRequest).
QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, int &id, const SaveCheck &check = {});

// ExecMasterSave, then the record as written (keyColumn = its key, read from `from` with
// `fields`) into saved; a record that cannot be read back leaves saved empty.
QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, const QString &from,
                       const QString &fields, const QString &keyColumn, vdb::MemTable &saved,
                       const SaveCheck &check = {});

// The columns the save of a master record writes, given in the order of the statement. For a new
// record they make the column and value lists of its insert (an empty text and the code are left
// out: the save numbers an empty code); for an edited record the set-list of the columns whose
// value differs from the current row of the record as loaded. Texts go in quoted; the caller
// passes amounts as number texts that may stand unquoted.
class MasterColumns {
public:
    MasterColumns(bool update, const vdb::MemTable &stored);

    // name, namecode and tablecode: the record's name, mnemonic and code.
    void names(const QString &name, const QString &namecode, const QString &code);
    void code(const char *column, const QString &value);
    void text(const char *column, const QString &value);
    // "yyyy-mm-dd" or empty; an update writes null for an empty date.
    void date(const char *column, const QString &value);
    // A key of another table; an insert leaves 0 out unless insertZero.
    void id(const char *column, int value, bool insertZero);
    void amount(const char *column, const QString &number);
    void flag(const char *column, bool on);

    // Puts the master part of request (and clears its details): the columns, the start date of
    // an insert, the update time and the operator, and the duplicate check of the code (an update
    // checks a changed, non-empty code against the other records only).
    void setMaster(SaveRequest &request, int billflag, const QString &table, const QString &keyColumn,
                   qlonglong keyValue, int billid, int dtbcnt) const;

private:
    QString stored(const QString &column) const;
    void put(const QString &column, const QString &value);

    bool m_update;
    const vdb::MemTable &m_stored;
    bool m_have;
    QString m_code;
    bool m_codeChanged = false;
    QStringList m_columns;
    QStringList m_values;
};

// The stored date of column in the current row of t as "yyyy-mm-dd"; empty when there is none.
QString StoredDateText(const vdb::MemTable &t, const QString &column);
