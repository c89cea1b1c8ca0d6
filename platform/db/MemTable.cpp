#include "MemTable.h"

#include "IsoDateText.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <exception>

namespace vdb {

static QDate parseDate(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1String("0000")))
        return {};
    // "yyyy-MM-dd" read by hand: pages of bills hold one or two dates a row, and the format
    // parser is the slowest part of reading them.
    QDate d = leadingIsoDate(t);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

static QDateTime parseDateTime(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1String("0000")))
        return {};
    // "yyyy-MM-dd hh:mm:ss", as every writer stores it, read by hand: the format parser takes
    // most of the time of reading a page of the system log.
    QDateTime dt;
    QDate d;
    QTime time;
    if (t.size() == 19 && isoDateTimeText(t, &d, &time))
        dt = QDateTime(d, time);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        d = parseDate(t);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QVariant coerce(const QVariant &v, FieldType t)
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo:
        if (v.typeId() == QMetaType::QString)
            return v;
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (v.typeId() == QMetaType::Double) {
            // keep whole numbers free of a trailing ".0"
            const double d = v.toDouble();
            return QString::number(d, 'g', 15);
        }
        return v.toString();
    case FieldType::Integer:
        if (v.typeId() == QMetaType::LongLong)
            return v;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            qlonglong n = s.toLongLong(&ok);
            if (!ok)
                n = qlonglong(s.toDouble(&ok));
            return ok ? QVariant(n) : QVariant();
        }
        if (v.typeId() == QMetaType::Double)
            return QVariant(qlonglong(v.toDouble()));
        return QVariant(v.toLongLong());
    case FieldType::Number:
        if (v.typeId() == QMetaType::Double)
            return v;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            const double d = s.toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return QVariant(v.toDouble());
    case FieldType::Date:
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? QVariant(v.toDateTime().date()) : QVariant();
        {
            const QDate d = parseDate(v.toString());
            return d.isValid() ? QVariant(d) : QVariant();
        }
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? QVariant(QDateTime(v.toDate(), QTime(0, 0))) : QVariant();
        {
            const QDateTime d = parseDateTime(v.toString());
            return d.isValid() ? QVariant(d) : QVariant();
        }
    case FieldType::Bool:
        if (v.typeId() == QMetaType::Bool)
            return v;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s.isEmpty())
                return QVariant();
            return QVariant(s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("-1")
                            || s == QLatin1String("yes"));
        }
        return QVariant(v.toLongLong() != 0);
    }
    return v;
}

namespace {
FieldType typeOfDecl(const QString &declIn)
{
    const QString decl = declIn.toUpper();
    if (decl.contains(QLatin1String("YESNO")) || decl.contains(QLatin1String("BOOL")))
        return FieldType::Bool;
    if (decl.contains(QLatin1String("MEMO")))
        return FieldType::Memo;
    if (decl.contains(QLatin1String("DATETIME")) || decl.contains(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    if (decl.contains(QLatin1String("DATE")))
        return FieldType::Date;
    if (decl.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("DOUB"))
        || decl.contains(QLatin1String("FLOA")) || decl.contains(QLatin1String("NUM"))
        || decl.contains(QLatin1String("MONEY")) || decl.contains(QLatin1String("DEC")))
        return FieldType::Number;
    return FieldType::Text;
}
} // namespace

FieldType fieldTypeFromDecl(const QString &decl)
{
    // Every read asks for each column's type: the few declarations a file has are remembered.
    thread_local QHash<QString, FieldType> known;
    auto it = known.constFind(decl);
    if (it != known.constEnd())
        return *it;
    const FieldType t = typeOfDecl(decl);
    if (known.size() < 256)
        known.insert(decl, t);
    return t;
}

FieldType fieldTypeOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Number;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    default:
        return FieldType::Text;
    }
}

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Number: return QStringLiteral("number");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Bool: return QStringLiteral("yesno");
    case FieldType::Memo: return QStringLiteral("memo");
    }
    return QString();
}

// ---------------------------------------------------------------------------

MemTable::MemTable(const MemTable &other)
    : m_fields(other.m_fields), m_rows(other.m_rows), m_cursor(other.m_cursor), m_eof(other.m_eof),
      m_bof(other.m_bof), m_nextId(other.m_nextId), m_logChanges(other.m_logChanges), m_log(other.m_log),
      m_logOrder(other.m_logOrder)
{
}

MemTable &MemTable::operator=(const MemTable &other)
{
    if (this == &other)
        return *this;
    m_fields = other.m_fields;
    m_rows = other.m_rows;
    m_fieldIndex.clear();
    m_cursor = other.m_cursor;
    m_eof = other.m_eof;
    m_bof = other.m_bof;
    m_state = State::Browse;
    m_buffer.clear();
    m_nextId = other.m_nextId;
    m_logChanges = other.m_logChanges;
    m_log = other.m_log;
    m_logOrder = other.m_logOrder;
    notifyReset();
    return *this;
}

MemTable::~MemTable()
{
    const QVector<MemTableObserver *> observers = m_observers;
    for (auto *o : observers)
        o->tableDestroyed();
}

void MemTable::close()
{
    m_fields.clear();
    m_fieldIndex.clear();
    m_rows.clear();
    m_log.clear();
    m_state = State::Browse;
    m_buffer.clear();
    setCursor(-1);
    notifyReset();
}

void MemTable::emptyRows()
{
    m_rows.clear();
    m_log.clear();
    m_state = State::Browse;
    m_buffer.clear();
    setCursor(-1);
    notifyReset();
}

void MemTable::setFields(const QVector<Field> &fields)
{
    m_fields = fields;
    m_fieldIndex.clear();
    m_rows.clear();
    m_log.clear();
    m_state = State::Browse;
    setCursor(-1);
    notifyReset();
}

void MemTable::addField(const QString &name, FieldType type)
{
    m_fields.append(Field{name, type});
    m_fieldIndex.clear();
    for (Row &r : m_rows)
        r.v.append(QVariant());
    notifyReset();
}

void MemTable::rebuildIndexCache() const
{
    m_fieldIndex.clear();
    m_fieldIndex.reserve(m_fields.size());
    // From the last field to the first: of two fields with the same name the first one stays.
    for (int i = int(m_fields.size()) - 1; i >= 0; --i)
        m_fieldIndex.insert(m_fields[i].name.toLower(), i);
}

int MemTable::fieldIndex(const QString &name) const
{
    if (m_fieldIndex.isEmpty() && !m_fields.isEmpty())
        rebuildIndexCache();
    // Most names come in lower case already: they are found without a lower-cased copy.
    const auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.cend())
        return it.value();
    return m_fieldIndex.value(name.toLower(), -1);
}

QVariant MemTable::value(int row, const QString &field) const
{
    const int c = fieldIndex(field);
    if (c < 0 || row < 0 || row >= rowCount())
        return QVariant();
    return m_rows[size_t(row)].v[c];
}

int MemTable::rowOfId(quint32 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

void MemTable::noteModified(int row)
{
    if (!m_logChanges)
        return;
    const quint32 id = m_rows[size_t(row)].id;
    if (!m_log.contains(id))
        m_log.insert(id, LogEntry{Change::Modified, m_rows[size_t(row)].v, m_logOrder++});
}

void MemTable::setValue(int row, int col, const QVariant &v)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_fields.size())
        return;
    QVariant c = coerce(v, m_fields[col].type);
    if (m_rows[size_t(row)].v[col] == c && m_rows[size_t(row)].v[col].isNull() == c.isNull())
        return;
    noteModified(row);
    m_rows[size_t(row)].v[col] = std::move(c);
    for (auto *o : m_observers)
        o->rowChanged(row);
}

void MemTable::appendRaw(QVector<QVariant> &&values)
{
    values.resize(m_fields.size());
    m_rows.push_back(Row{std::move(values), m_nextId++});
    if (m_cursor < 0)
        setCursor(0);
}

// ---- cursor ----

void MemTable::setCursor(int row)
{
    if (m_rows.empty()) {
        m_cursor = -1;
        m_eof = m_bof = true;
    } else {
        m_cursor = std::clamp(row, 0, rowCount() - 1);
        m_eof = m_bof = false;
    }
    for (auto *o : m_observers)
        o->cursorMoved(m_cursor);
}

void MemTable::first()
{
    if (m_state != State::Browse)
        post();
    setCursor(0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void MemTable::last()
{
    if (m_state != State::Browse)
        post();
    setCursor(rowCount() - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void MemTable::next()
{
    if (m_state != State::Browse)
        post();
    if (m_cursor + 1 >= rowCount()) {
        m_eof = true;
        return;
    }
    setCursor(m_cursor + 1);
}

void MemTable::prior()
{
    if (m_state != State::Browse)
        post();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    setCursor(m_cursor - 1);
}

void MemTable::moveTo(int row)
{
    if (m_state != State::Browse)
        post();
    setCursor(row);
}

QVariant MemTable::fieldValue(int col) const
{
    if (col < 0 || col >= m_fields.size())
        return QVariant();
    if (m_state != State::Browse)
        return m_buffer.value(col);
    if (m_cursor < 0)
        return QVariant();
    return m_rows[size_t(m_cursor)].v[col];
}

QVariant MemTable::fieldValue(const QString &name) const
{
    return fieldValue(fieldIndex(name));
}

QString MemTable::asString(const QString &name) const
{
    const int c = fieldIndex(name);
    const QVariant v = fieldValue(c);
    if (v.isNull())
        return QString();
    if (c >= 0 && m_fields[c].type == FieldType::Number)
        return QString::number(v.toDouble(), 'g', 15);
    return coerce(v, FieldType::Text).toString();
}

qlonglong MemTable::asInt(const QString &name) const
{
    const QVariant v = fieldValue(name);
    return v.isNull() ? 0 : coerce(v, FieldType::Integer).toLongLong();
}

double MemTable::asDouble(const QString &name) const
{
    const QVariant v = fieldValue(name);
    return v.isNull() ? 0.0 : coerce(v, FieldType::Number).toDouble();
}

bool MemTable::asBool(const QString &name) const
{
    const QVariant v = fieldValue(name);
    return v.isNull() ? false : coerce(v, FieldType::Bool).toBool();
}

bool MemTable::isNull(const QString &name) const
{
    return fieldValue(name).isNull();
}

// ---- editing ----

void MemTable::append()
{
    if (m_state != State::Browse)
        post();
    m_state = State::Insert;
    m_insertAt = rowCount();
    m_buffer = QVector<QVariant>(m_fields.size());
}

void MemTable::insert()
{
    if (m_state != State::Browse)
        post();
    m_state = State::Insert;
    m_insertAt = m_cursor < 0 ? 0 : m_cursor;
    m_buffer = QVector<QVariant>(m_fields.size());
}

void MemTable::edit()
{
    if (m_state != State::Browse)
        return;
    if (m_cursor < 0)
        return;
    m_state = State::Edit;
    m_buffer = m_rows[size_t(m_cursor)].v;
}

void MemTable::setFieldValue(int col, const QVariant &v)
{
    if (col < 0 || col >= m_fields.size())
        return;
    if (m_state == State::Browse)
        edit();
    if (m_state == State::Browse)
        return;   // no current row
    m_buffer[col] = coerce(v, m_fields[col].type);
}

void MemTable::setFieldValue(const QString &name, const QVariant &v)
{
    setFieldValue(fieldIndex(name), v);
}

void MemTable::post()
{
    if (m_state == State::Browse)
        return;
    if (beforePost)
        beforePost(*this);
    const bool wasEditing = m_state != State::Browse;
    if (m_state == State::Insert) {
        const int at = std::clamp(m_insertAt, 0, rowCount());
        Row r{m_buffer, m_nextId++};
        m_rows.insert(m_rows.begin() + at, std::move(r));
        if (m_logChanges)
            m_log.insert(m_rows[size_t(at)].id, LogEntry{Change::Inserted, {}, m_logOrder++});
        m_state = State::Browse;
        m_buffer.clear();
        for (auto *o : m_observers)
            o->rowsInserted(at, at);
        setCursor(at);
    } else if (m_state == State::Edit) {
        m_state = State::Browse;
        Row &r = m_rows[size_t(m_cursor)];
        bool changed = false;
        for (int i = 0; i < m_buffer.size(); ++i) {
            if (r.v[i] != m_buffer[i] || r.v[i].isNull() != m_buffer[i].isNull()) {
                changed = true;
                break;
            }
        }
        if (changed) {
            noteModified(m_cursor);
            r.v = m_buffer;
            for (auto *o : m_observers)
                o->rowChanged(m_cursor);
        }
        m_buffer.clear();
    }
    if (wasEditing && afterPost)
        afterPost(*this);
}

void MemTable::appendRows(QVector<QVector<QVariant>> rows,
                          const std::function<void(int index, const QString &reason)> &failed)
{
    if (m_state != State::Browse)
        post();
    const int first = rowCount();
    // Room for the rows, growing as appends grow (a caller appending in batches does not move
    // every row at each batch).
    const size_t need = m_rows.size() + size_t(rows.size());
    if (need > m_rows.capacity())
        m_rows.reserve(std::max(need, 2 * m_rows.capacity()));
    struct Appending {
        bool &on;
        explicit Appending(bool &flag) : on(flag) { on = true; }
        ~Appending() { on = false; }
    } appending(m_appendingRows);
    // Observers hear of the rows written so far, also when a hook's exception ends the run.
    auto announce = [this, first]() {
        m_appendingRows = false;
        if (rowCount() == first)
            return;
        for (auto *o : m_observers)
            o->rowsInserted(first, rowCount() - 1);
        setCursor(rowCount() - 1);
    };
    for (int i = 0; i < rows.size(); ++i) {
        QVector<QVariant> values = std::move(rows[i]);
        values.resize(m_fields.size());
        if (beforePost) {
            m_state = State::Insert;
            m_insertAt = rowCount();
            m_buffer = std::move(values);
            try {
                beforePost(*this);
            } catch (const std::exception &e) {
                m_state = State::Browse;
                m_buffer.clear();
                if (!failed) {
                    announce();
                    throw;
                }
                failed(i, QString::fromUtf8(e.what()));
                continue;
            }
            values = std::move(m_buffer);
            m_buffer.clear();
            m_state = State::Browse;
        }
        m_rows.push_back(Row{std::move(values), m_nextId++});
        if (m_logChanges)
            m_log.insert(m_rows.back().id, LogEntry{Change::Inserted, {}, m_logOrder++});
        if (afterPost) {
            // The hook reads its row through the cursor; the observers are told at the end.
            m_cursor = rowCount() - 1;
            m_eof = m_bof = false;
            afterPost(*this);
        }
    }
    announce();
}

void MemTable::cancel()
{
    m_state = State::Browse;
    m_buffer.clear();
}

void MemTable::logRemoval(int row)
{
    if (!m_logChanges)
        return;
    const quint32 id = m_rows[size_t(row)].id;
    auto it = m_log.find(id);
    if (it != m_log.end() && it->kind == Change::Inserted) {
        m_log.erase(it);   // never reached the database
    } else if (it != m_log.end()) {
        it->kind = Change::Deleted;   // keep the original values
    } else {
        m_log.insert(id, LogEntry{Change::Deleted, m_rows[size_t(row)].v, m_logOrder++});
    }
}

void MemTable::remove()
{
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    m_state = State::Browse;
    if (m_cursor < 0)
        return;
    const int row = m_cursor;
    logRemoval(row);
    m_rows.erase(m_rows.begin() + row);
    for (auto *o : m_observers)
        o->rowsRemoved(row, row);
    setCursor(row < rowCount() ? row : rowCount() - 1);
    if (afterDelete)
        afterDelete(*this);
}

int MemTable::removeRows(const QVector<int> &rows)
{
    if (m_state != State::Browse)
        post();
    const int n = rowCount();
    std::vector<char> gone(size_t(n), 0);
    QVector<int> order;   // the rows to go, in the order given, each once
    order.reserve(rows.size());
    for (int r : rows)
        if (r >= 0 && r < n && !gone[size_t(r)]) {
            gone[size_t(r)] = 1;
            order.append(r);
        }
    if (order.isEmpty())
        return 0;
    for (int row : order)
        logRemoval(row);
    // Where the last row named would leave the cursor: its place among the rows that stay.
    const int lastRow = order.last();
    int before = 0;
    std::vector<int> removed;
    removed.reserve(size_t(order.size()));
    for (int r = 0; r < n; ++r)
        if (gone[size_t(r)]) {
            removed.push_back(r);
            if (r < lastRow)
                ++before;
        }
    size_t kept = 0;
    for (size_t r = 0; r < size_t(n); ++r)
        if (!gone[r]) {
            if (kept != r)
                m_rows[kept] = std::move(m_rows[r]);
            ++kept;
        }
    m_rows.resize(kept);
    const QVector<MemTableObserver *> observers = m_observers;
    for (auto *o : observers)
        o->rowsRemovedMany(removed);
    const int at = lastRow - before;
    setCursor(at < rowCount() ? at : rowCount() - 1);
    if (afterDelete)
        afterDelete(*this);
    return int(removed.size());
}

void MemTableObserver::rowsRemovedMany(const std::vector<int> &rows)
{
    // runs of neighbouring rows, the last run first, so that each run's indexes still hold
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        rowsRemoved(rows[begin], rows[end - 1]);
        end = begin;
    }
}

bool MemTable::locate(const QString &field, const QVariant &value)
{
    const int r = find(field, value);
    if (r < 0)
        return false;
    moveTo(r);
    return true;
}

int MemTable::find(const QString &field, const QVariant &value, int from) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        return -1;
    const QVariant want = coerce(value, m_fields[c].type);
    const bool text = m_fields[c].type == FieldType::Text || m_fields[c].type == FieldType::Memo;
    for (int i = std::max(0, from); i < rowCount(); ++i) {
        const QVariant &v = m_rows[size_t(i)].v[c];
        if (text) {
            if (!v.isNull() && !want.isNull()
                && v.toString().compare(want.toString(), Qt::CaseInsensitive) == 0)
                return i;
        } else if (v == want && v.isNull() == want.isNull()) {
            return i;
        }
    }
    return -1;
}

QVector<MemTable::Change> MemTable::changes() const
{
    struct Item { int order; Change c; };
    QVector<Item> items;
    items.reserve(m_log.size());
    for (auto it = m_log.cbegin(); it != m_log.cend(); ++it) {
        Change c;
        c.kind = it->kind;
        c.rowId = it.key();
        if (it->kind == Change::Deleted) {
            c.values = it->original;
        } else {
            const int row = rowOfId(it.key());
            if (row < 0)
                continue;
            c.values = m_rows[size_t(row)].v;
            if (it->kind == Change::Modified)
                c.original = it->original;
        }
        items.append(Item{it->order, std::move(c)});
    }
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.order < b.order; });
    QVector<Change> out;
    out.reserve(items.size());
    for (auto &i : items)
        out.append(std::move(i.c));
    return out;
}

void MemTable::mergeChangeLog()
{
    m_log.clear();
}

void MemTable::copyFrom(const MemTable &other)
{
    m_fields = other.m_fields;
    m_fieldIndex.clear();
    m_rows.clear();
    m_rows.reserve(other.m_rows.size());
    for (const Row &r : other.m_rows)
        m_rows.push_back(Row{r.v, m_nextId++});
    m_log.clear();
    m_state = State::Browse;
    m_buffer.clear();
    notifyReset();
    setCursor(0);
}

void MemTable::copyRow(const MemTable &src, int srcRow)
{
    QVector<QVariant> v(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        const int c = src.fieldIndex(m_fields[i].name);
        if (c >= 0)
            v[i] = coerce(src.value(srcRow, c), m_fields[i].type);
    }
    const int at = rowCount();
    m_rows.push_back(Row{std::move(v), m_nextId++});
    for (auto *o : m_observers)
        o->rowsInserted(at, at);
    if (m_cursor < 0)
        setCursor(0);
}

void MemTable::sortBy(int col, bool ascending)
{
    if (col < 0 || col >= m_fields.size())
        return;
    const quint32 cur = m_cursor >= 0 ? m_rows[size_t(m_cursor)].id : 0;
    const FieldType t = m_fields[col].type;
    auto less = [col, t](const Row &a, const Row &b) {
        const QVariant &x = a.v[col];
        const QVariant &y = b.v[col];
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        switch (t) {
        case FieldType::Integer: return x.toLongLong() < y.toLongLong();
        case FieldType::Number: return x.toDouble() < y.toDouble();
        case FieldType::Bool: return x.toBool() < y.toBool();
        case FieldType::Date: return x.toDate() < y.toDate();
        case FieldType::DateTime: return x.toDateTime() < y.toDateTime();
        default: return QString::localeAwareCompare(x.toString(), y.toString()) < 0;
        }
    };
    if (ascending)
        std::stable_sort(m_rows.begin(), m_rows.end(), less);
    else
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row &a, const Row &b) { return less(b, a); });
    notifyReset();
    if (cur)
        setCursor(rowOfId(cur));
}

void MemTable::addObserver(MemTableObserver *o)
{
    if (!m_observers.contains(o))
        m_observers.append(o);
}

void MemTable::removeObserver(MemTableObserver *o)
{
    m_observers.removeAll(o);
}

void MemTable::notifyReset()
{
    for (auto *o : m_observers)
        o->tableReset();
}

} // namespace vdb
