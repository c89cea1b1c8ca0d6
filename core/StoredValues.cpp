#include "StoredValues.h"

#include "DataAccess.h"

#include "platform/db/Database.h"

#include <algorithm>
#include <vector>

namespace {

// Columns of notes, log entries and settings, in whichever table.
const QStringList &memoColumns()
{
    static const QStringList names = {QStringLiteral("remark"),      QStringLiteral("m_remark"),
                                      QStringLiteral("d_remark"),    QStringLiteral("workcontent"),
                                      QStringLiteral("opcontent"),   QStringLiteral("cfgvalues"),
                                      QStringLiteral("calcformula")};
    return names;
}

QString quotedName(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString quotedText(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool isTextColumn(const vdb::SchemaColumn &c)
{
    return c.type.contains(QLatin1String("text"), Qt::CaseInsensitive);
}

// The tables whose rows are the shop's data (not the engine's own, nor the search indexes'
// tables, which the search index keeps).
bool isDataTable(const vdb::SchemaObject &o)
{
    return o.type == QLatin1String("table") && !o.columns.isEmpty()
           && !o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
           && !o.name.contains(QLatin1String("_fts_"), Qt::CaseInsensitive);
}

// One rule of a column: a condition over a row that is true when the value breaks it.
struct Rule {
    QString column;
    QString condition;
    enum Kind { TooLong, NotANumber, ForeignHash, TooLarge } kind;
    int longest = 0;
};

QVector<Rule> rulesOf(const vdb::SchemaObject &table)
{
    QVector<Rule> out;
    for (const vdb::SchemaColumn &c : table.columns) {
        const QString q = quotedName(c.name);
        if (IsAmountColumn(c)) {
            // text, a blob, or an infinity (a NaN is stored as NULL)
            out.append({c.name,
                        QStringLiteral("(typeof(%1) not in ('integer','real','null') or abs(%1)>=9e999)").arg(q),
                        Rule::NotANumber});
        } else if (isTextColumn(c)) {
            const int longest = LongestStoredText(table.name, c.name);
            out.append({c.name, QStringLiteral("length(%1)>%2").arg(q).arg(longest), Rule::TooLong, longest});
        } else {
            // Keys, counts and flags: no value past the bound either (a blob's length is read
            // without loading it, a longer text stops the read).
            out.append({c.name, QStringLiteral("length(%1)>%2").arg(q).arg(vdb::kMaxCheckedValueBytes), Rule::TooLarge});
        }
        if (table.name.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0
            && c.name.compare(QLatin1String("loginpwd"), Qt::CaseInsensitive) == 0) {
            const QString prefix = PasswordHashPrefix();
            out.append({c.name,
                        QStringLiteral("(%1 is not null and %1<>'' and (typeof(%1)<>'text' or length(%1)>%2"
                                       " or substr(%1,1,%3)<>%4))")
                            .arg(q)
                            .arg(kLongestPasswordHash)
                            .arg(prefix.size())
                            .arg(quotedText(prefix)),
                        Rule::ForeignHash});
        }
    }
    return out;
}

QString rowText(const QString &noun, const vdb::SchemaObject &table, qlonglong row)
{
    return QStringLiteral("%1中数据表 %2 的一行（%3=%4）：").arg(noun, table.name, table.columns.first().name).arg(row);
}

QString tooLargeText(const QString &noun, const vdb::SchemaObject &table, qlonglong row)
{
    return rowText(noun, table, row)
           + QStringLiteral("有一个值长于 %1 字节，本程序不会写入这样的值").arg(vdb::kMaxCheckedValueBytes);
}

// The first row of the table that breaks a rule, in one pass; empty when none.
QString tableFault(vdb::FileReader &reader, const vdb::SchemaObject &table, const QString &noun)
{
    const QVector<Rule> rules = rulesOf(table);
    if (rules.isEmpty())
        return QString();
    QStringList conditions, which;
    for (int i = 0; i < rules.size(); ++i) {
        conditions << rules.at(i).condition;
        which << QStringLiteral("when %1 then %2").arg(rules.at(i).condition).arg(i);
    }
    const QString from = quotedName(table.name);
    qlonglong row = 0;
    int broken = -1;
    try {
        reader.select(QStringLiteral("select rowid, case %1 end from %2 where %3 limit 1")
                          .arg(which.join(QLatin1Char(' ')), from, conditions.join(QStringLiteral(" or "))),
                      [&](const QVariantList &v) {
                          row = v.at(0).toLongLong();
                          broken = v.at(1).toInt();
                          return false;
                      });
    } catch (const vdb::DbError &e) {
        if (e.code() != vdb::kValueTooLongCode)
            throw;
        // A value too long to load: the row is the one after the last that could be read.
        qlonglong last = 0;
        bool read = false;
        QStringList lengths;
        for (const Rule &r : rules)
            lengths << QStringLiteral("length(%1)").arg(quotedName(r.column));
        try {
            reader.select(QStringLiteral("select rowid, %1 from %2 order by rowid").arg(lengths.join(QLatin1Char(',')), from),
                          [&](const QVariantList &v) {
                              last = v.at(0).toLongLong();
                              read = true;
                              return true;
                          });
        } catch (const vdb::DbError &again) {
            if (again.code() != vdb::kValueTooLongCode)
                throw;
        }
        reader.select(QStringLiteral("select rowid from %1 %2 order by rowid limit 1")
                          .arg(from, read ? QStringLiteral("where rowid>%1").arg(last) : QString()),
                      [&](const QVariantList &v) {
                          row = v.at(0).toLongLong();
                          return false;
                      });
        return tooLargeText(noun, table, row);
    }
    if (broken < 0 || broken >= rules.size())
        return QString();
    const Rule &r = rules.at(broken);
    switch (r.kind) {
    case Rule::TooLong: {
        qlonglong length = 0;
        reader.select(QStringLiteral("select length(%1) from %2 where rowid=%3").arg(quotedName(r.column), from).arg(row),
                      [&length](const QVariantList &v) {
                          length = v.at(0).toLongLong();
                          return false;
                      });
        return rowText(noun, table, row)
               + QStringLiteral("%1 长 %2 个字符，本程序最多写入 %3 个字符").arg(r.column).arg(length).arg(r.longest);
    }
    case Rule::NotANumber:
        return rowText(noun, table, row) + QStringLiteral("%1 不是有限的数值").arg(r.column);
    case Rule::ForeignHash:
        return rowText(noun, table, row) + QStringLiteral("%1 不是本程序所用参数的密码散列").arg(r.column);
    case Rule::TooLarge:
        return tooLargeText(noun, table, row);
    }
    return QString();
}

// The first category of the table that lies on a loop of parents; empty when none. Reads
// the keys and parents only, in key order.
QString loopFault(vdb::FileReader &reader, const vdb::SchemaObject &table, const QString &noun)
{
    std::vector<qlonglong> ids, parents;
    reader.select(QStringLiteral("select rowid, case when typeof(parentid)='integer' then parentid end from %1 order by rowid")
                      .arg(quotedName(table.name)),
                  [&](const QVariantList &v) {
                      ids.push_back(v.at(0).toLongLong());
                      parents.push_back(v.at(1).isNull() ? -1 : v.at(1).toLongLong());
                      return true;
                  });
    std::vector<qsizetype> parent(ids.size(), -1);
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto it = std::lower_bound(ids.cbegin(), ids.cend(), parents[i]);
        if (it != ids.cend() && *it == parents[i])
            parent[i] = qsizetype(it - ids.cbegin());
    }
    const std::vector<bool> onLoop = NodesOnLoops(parent);
    const auto first = std::find(onLoop.cbegin(), onLoop.cend(), true);
    if (first != onLoop.cend())
        return rowText(noun, table, ids[size_t(first - onLoop.cbegin())]) + QStringLiteral("分类的上级（parentid）形成循环");
    return QString();
}

} // namespace

int LongestStoredText(const QString &table, const QString &column)
{
    Q_UNUSED(table);
    return memoColumns().contains(column, Qt::CaseInsensitive) ? kLongestMemoText : kLongestLineText;
}

bool IsAmountColumn(const vdb::SchemaColumn &column)
{
    return column.type.compare(QLatin1String("real"), Qt::CaseInsensitive) == 0;
}

QStringList CategoryTables()
{
    return {QStringLiteral("aa_goodstype"), QStringLiteral("aa_customertype"), QStringLiteral("aa_providertype")};
}

std::vector<bool> NodesOnLoops(const std::vector<qsizetype> &parent)
{
    const size_t n = parent.size();
    std::vector<bool> out(n, false);
    // each node's walk up: 0 not walked, 1 on the walk of this start, 2 walked before
    std::vector<unsigned char> state(n, 0);
    std::vector<size_t> walk;
    for (size_t start = 0; start < n; ++start) {
        walk.clear();
        qsizetype at = qsizetype(start);
        while (at >= 0 && size_t(at) < n && state[size_t(at)] == 0) {
            state[size_t(at)] = 1;
            walk.push_back(size_t(at));
            at = parent[size_t(at)];
        }
        // the walk met itself: the nodes from that one on are the loop
        if (at >= 0 && size_t(at) < n && state[size_t(at)] == 1) {
            for (auto it = std::find(walk.cbegin(), walk.cend(), size_t(at)); it != walk.cend(); ++it)
                out[*it] = true;
        }
        for (size_t w : walk)
            state[w] = 2;
    }
    return out;
}

QString StoredValueFault(vdb::FileReader &reader, const QVector<vdb::SchemaObject> &objects, const QString &noun)
{
    for (const vdb::SchemaObject &o : objects) {
        if (!isDataTable(o))
            continue;
        QString fault = tableFault(reader, o, noun);
        if (fault.isEmpty() && CategoryTables().contains(o.name, Qt::CaseInsensitive))
            fault = loopFault(reader, o, noun);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}
