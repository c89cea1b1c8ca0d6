#pragma once
// In-memory table: typed fields, rows of values, a cursor, append/edit/post/delete
// and a change log of inserted, edited and deleted rows.
//
// A MemTable is what every query result is copied into and what every grid shows.
// It is owned by one thread at a time; nothing here locks.

#include <QString>
#include <QVariant>
#include <QVector>
#include <QHash>
#include <vector>
#include <cstdint>
#include <functional>

namespace vdb {

enum class FieldType { Text, Integer, Number, Date, DateTime, Bool, Memo };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
};

// Converts any value to the representation used for a field type:
// Text/Memo -> QString, Integer -> qlonglong, Number -> double, Date -> QDate,
// DateTime -> QDateTime, Bool -> bool. Null and empty dates stay null.
QVariant coerce(const QVariant &v, FieldType t);
FieldType fieldTypeFromDecl(const QString &decl);   // "date text" -> Date, ...
// The field type a value's own type stands for: bool -> Bool, whole numbers -> Integer,
// double and float -> Number, QDate -> Date, QDateTime -> DateTime, anything else Text.
FieldType fieldTypeOfValue(const QVariant &v);
QString fieldTypeName(FieldType t);

class MemTableObserver {
public:
    virtual ~MemTableObserver() = default;
    virtual void tableReset() = 0;                 // fields or all rows replaced
    virtual void rowsInserted(int first, int last) = 0;
    virtual void rowsRemoved(int first, int last) = 0;
    // Rows left the table in one go (MemTable::removeRows); rows are their indexes before,
    // ascending. Unless an observer takes them at once, each run of neighbouring rows is told
    // as rowsRemoved, the last run first.
    virtual void rowsRemovedMany(const std::vector<int> &rows);
    virtual void rowChanged(int row) = 0;
    virtual void cursorMoved(int /*row*/) {}
    virtual void tableDestroyed() {}              // the table is going away: stop observing
};

class MemTable {
public:
    enum class State { Browse, Insert, Edit };

    struct Change {
        enum Kind { Inserted, Modified, Deleted };
        Kind kind;
        quint32 rowId;
        QVector<QVariant> values;     // current values (Inserted, Modified), original values (Deleted)
        QVector<QVariant> original;   // values before the first edit (Modified), empty otherwise
    };

    MemTable() = default;
    MemTable(const MemTable &other);
    MemTable &operator=(const MemTable &other);
    MemTable(MemTable &&) noexcept = default;
    MemTable &operator=(MemTable &&) noexcept = default;
    ~MemTable();

    // ---- structure ----
    void close();                              // drop fields, rows and the change log
    void emptyRows();                          // keep the fields, drop rows and the log
    bool active() const { return !m_fields.isEmpty(); }
    void setFields(const QVector<Field> &fields);
    void addField(const QString &name, FieldType type);
    int fieldCount() const { return m_fields.size(); }
    const Field &field(int i) const { return m_fields.at(i); }
    const QVector<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;   // case-insensitive, -1 when absent
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // ---- rows, by index (no cursor, no log) ----
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const QVariant &value(int row, int col) const { return m_rows[size_t(row)].v[col]; }
    QVariant value(int row, const QString &field) const;
    quint32 rowId(int row) const { return m_rows[size_t(row)].id; }
    int rowOfId(quint32 id) const;
    // Writes one cell as an edit of that row (logged as a modification when the log is on).
    void setValue(int row, int col, const QVariant &v);
    // Bulk loading without the change log (query results).
    void reserve(int rows) { m_rows.reserve(size_t(rows)); }
    void appendRaw(QVector<QVariant> &&values);

    // ---- cursor ----
    int recNo() const { return m_cursor; }         // 0-based, -1 when there is no row
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    QVariant fieldValue(const QString &name) const;  // value of the current row (edit buffer in Insert/Edit)
    QVariant fieldValue(int col) const;
    QString asString(const QString &name) const;
    qlonglong asInt(const QString &name) const;
    double asDouble(const QString &name) const;
    bool asBool(const QString &name) const;
    bool isNull(const QString &name) const;

    // ---- editing through the cursor ----
    State state() const { return m_state; }
    void append();                                  // new row at the end; Insert state
    void insert();                                  // new row before the cursor; Insert state
    void edit();                                    // Edit state on the current row
    void setFieldValue(const QString &name, const QVariant &v);  // starts Edit in Browse state
    void setFieldValue(int col, const QVariant &v);
    void post();                                    // writes the buffer, logs the change
    void cancel();
    void remove();                                  // deletes the current row, logs the deletion
    // Deletes the rows of the given indexes (in any order; repeats and indexes out of range are
    // passed over) in one pass, each logged as remove() logs it, in the order given. Observers
    // hear of them once (rowsRemovedMany) and afterDelete runs once. The cursor ends where
    // removing them one by one in the order given would leave it. A pending edit or insert
    // is posted first. Returns the number of rows removed.
    int removeRows(const QVector<int> &rows);
    // Appends rows at the end as if each were appended and posted in turn: beforePost sees each
    // row in Insert state as the edit buffer, the row is written and logged as inserted, and
    // afterPost runs with the cursor on it. Observers hear of the rows once, as one insert, and
    // the cursor ends on the last row. Values are taken as given (in the fields' types, see
    // coerce); a short row is filled with nulls. A row whose beforePost throws is left out and
    // handed to failed with the reason (without failed the exception travels on, after the rows
    // before it were added). A pending edit is posted first.
    void appendRows(QVector<QVector<QVariant>> rows,
                    const std::function<void(int index, const QString &reason)> &failed = {});
    // True while appendRows runs the hooks of its rows: a hook that shows a total after every
    // post may leave that to the caller, who is told of the rows as a whole.
    bool appendingRows() const { return m_appendingRows; }

    bool locate(const QString &field, const QVariant &value);  // moves the cursor; false when not found
    int find(const QString &field, const QVariant &value, int from = 0) const;  // row index or -1

    // ---- change log ----
    void setLogChanges(bool on) { m_logChanges = on; }
    bool logChanges() const { return m_logChanges; }
    QVector<Change> changes() const;                // in the order rows were first changed
    bool hasChanges() const { return !m_log.isEmpty(); }
    void mergeChangeLog();                          // accept every change: the log is emptied

    // ---- copying ----
    void copyFrom(const MemTable &other);           // fields and rows, no log
    void copyRow(const MemTable &src, int srcRow);   // appends a row by field name, no log

    // ---- sorting (rows reordered in place; the cursor stays on its row) ----
    void sortBy(int col, bool ascending);

    // ---- event hooks of the owner (never copied with the table) ----
    // beforePost runs inside post() while the row is still in its edit buffer (Insert or Edit
    // state), so it can write derived fields with setFieldValue; afterPost runs once the row is
    // written (also when nothing changed), afterDelete once remove() took a row out.
    std::function<void(MemTable &)> beforePost;
    std::function<void(MemTable &)> afterPost;
    std::function<void(MemTable &)> afterDelete;

    // ---- observers ----
    void addObserver(MemTableObserver *o);
    void removeObserver(MemTableObserver *o);

private:
    struct Row {
        QVector<QVariant> v;
        quint32 id = 0;
    };
    struct LogEntry {
        Change::Kind kind;
        QVector<QVariant> original;   // Modified: first-seen values; Deleted: values at deletion
        int order;
    };
    void setCursor(int row);
    // The change log's entry for a row about to be removed (a row inserted since the last merge
    // is simply forgotten).
    void logRemoval(int row);
    void noteModified(int row);
    void notifyReset();
    void rebuildIndexCache() const;

    QVector<Field> m_fields;
    std::vector<Row> m_rows;
    mutable QHash<QString, int> m_fieldIndex;   // lower-case name -> column
    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Browse;
    QVector<QVariant> m_buffer;
    int m_insertAt = -1;
    quint32 m_nextId = 1;
    bool m_logChanges = true;
    bool m_appendingRows = false;
    QHash<quint32, LogEntry> m_log;
    int m_logOrder = 0;
    QVector<MemTableObserver *> m_observers;
};

} // namespace vdb
