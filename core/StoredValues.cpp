#include "StoredValues.h"

#include "DataAccess.h"
#include "SqlValues.h"

#include "platform/db/Database.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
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

// The kinds of value a column holds, from its declared type: the program declares keys,
// counts and flags "integer" (yes/no flags "yesno integer"), amounts "real", texts "text",
// "memo text", "date text" and "datetime text".
enum class ColumnKind { Integer, Amount, Text, Date, DateTime, Other };

ColumnKind kindOf(const vdb::SchemaColumn &c)
{
    const QString t = c.type.toLower();
    if (IsAmountColumn(c))
        return ColumnKind::Amount;
    if (t == QLatin1String("date text"))
        return ColumnKind::Date;
    if (t == QLatin1String("datetime text"))
        return ColumnKind::DateTime;
    if (t.contains(QLatin1String("int")))
        return ColumnKind::Integer;
    if (t.contains(QLatin1String("text")))
        return ColumnKind::Text;
    return ColumnKind::Other;
}

// The values the program writes into an integer flag, as an SQL list; empty for a column
// that is no flag of fixed values (counts, kinds, widths).
QString flagValues(const vdb::SchemaColumn &c)
{
    static const QStringList yesNo = {QStringLiteral("customerflag"), QStringLiteral("providerflag"),
                                      QStringLiteral("defaultflag"),  QStringLiteral("useflag"),
                                      QStringLiteral("myprocessflag"), QStringLiteral("ot_flag"),
                                      QStringLiteral("loginflag"),    QStringLiteral("sjy_flag"),
                                      QStringLiteral("ywy_flag"),     QStringLiteral("gly_flag"),
                                      QStringLiteral("sk_flag"),      QStringLiteral("fk_flag")};
    if (c.name.compare(QLatin1String("billstate"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0,1,2");   // pending, audited, voided
    if (c.type.startsWith(QLatin1String("yesno"), Qt::CaseInsensitive) || yesNo.contains(c.name, Qt::CaseInsensitive))
        return QStringLiteral("0,1");
    return QString();
}

// The least value the program writes into a key of another table: 0 for none, and -1 for
// the parent of a category at the top of its tree.
int leastReference(const vdb::SchemaColumn &c)
{
    return c.name.compare(QLatin1String("parentid"), Qt::CaseInsensitive) == 0 ? -1 : 0;
}

// Columns the program always writes a value into besides those declared NOT NULL: the goods
// item of a bill line (a bill is saved only when each line names one).
bool alwaysWritten(const vdb::SchemaObject &table, const vdb::SchemaColumn &c)
{
    return c.name.compare(QLatin1String("goodsid"), Qt::CaseInsensitive) == 0
           && (table.name.compare(QLatin1String("ss_saledetail"), Qt::CaseInsensitive) == 0
               || table.name.compare(QLatin1String("ot_outdetail"), Qt::CaseInsensitive) == 0);
}

bool isReference(const vdb::SchemaColumn &c)
{
    return !c.rowidKey && c.name.endsWith(QLatin1String("id"), Qt::CaseInsensitive);
}

// The dates and times as the program writes them (platform/db/IsoDateText).
const QString kDateGlob = QStringLiteral("[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]");
const QString kTimeGlob = QStringLiteral("[0-2][0-9]:[0-5][0-9]");

// One rule of a column: a condition over a row that is true when the value breaks it.
struct Rule {
    QString column;
    QString condition;
    enum Kind {
        TooLong, NotANumber, ForeignHash, TooLarge, Missing, NotInteger, NotText, NotAKey, NegativeReference,
        NotAFlag, NotADate, NotADateTime, AmountTooLarge
    } kind;
    int longest = 0;       // TooLong: characters; NegativeReference: the least value
    QString allowed;       // NotAFlag: the values, as an SQL list
};

// The rules of a table's columns, in column order: the first a value breaks names its fault.
// filters gets for each column one condition that is true when the value breaks any of its
// rules, with as few tests as a clean value allows (a row pass evaluates them all).
QVector<Rule> rulesOf(const vdb::SchemaObject &table, QStringList *filters = nullptr)
{
    QVector<Rule> out;
    for (const vdb::SchemaColumn &c : table.columns) {
        const QString q = quotedName(c.name);
        const ColumnKind kind = kindOf(c);
        const bool required = (c.notNull && !c.rowidKey) || alwaysWritten(table, c);
        if (required)
            out.append({c.name, QStringLiteral("%1 is null").arg(q), Rule::Missing});
        // the column's filter (without the test for NULL of a required column)
        QString filter;
        switch (kind) {
        case ColumnKind::Amount:
            // text, a blob, or an infinity (a NaN is stored as NULL)
            out.append({c.name,
                        QStringLiteral("(typeof(%1) not in ('integer','real','null') or abs(%1)>=9e999)").arg(q),
                        Rule::NotANumber});
            out.append({c.name, QStringLiteral("abs(%1)>=%2").arg(q, QString::number(kMaxStoredMagnitude, 'g', 17)),
                        Rule::AmountTooLarge});
            // (an infinity is past the bound too)
            filter = QStringLiteral("typeof(%1) not in ('integer','real','null') or abs(%1)>=%2")
                         .arg(q, QString::number(kMaxStoredMagnitude, 'g', 17));
            break;
        case ColumnKind::Text:
        case ColumnKind::Date:
        case ColumnKind::DateTime: {
            out.append({c.name, QStringLiteral("typeof(%1) not in ('text','null')").arg(q), Rule::NotText});
            const int longest = LongestStoredText(table.name, c.name);
            out.append({c.name, QStringLiteral("length(%1)>%2").arg(q, QString::number(longest)), Rule::TooLong, longest});
            if (kind == ColumnKind::Date)
                out.append({c.name, QStringLiteral("%1 not glob '%2'").arg(q, kDateGlob), Rule::NotADate});
            else if (kind == ColumnKind::DateTime)
                out.append({c.name,
                            QStringLiteral("(%1 not glob '%2 %3:[0-5][0-9]' and %1 not glob '%2 %3')").arg(q, kDateGlob, kTimeGlob),
                            Rule::NotADateTime});
            QStringList terms;
            for (auto r = out.cend() - (kind == ColumnKind::Text ? 2 : 3); r != out.cend(); ++r)
                terms << r->condition;
            filter = terms.join(QStringLiteral(" or "));
            break;
        }
        case ColumnKind::Integer:
        case ColumnKind::Other:
            // Keys, counts and flags: no value past the bound either (a blob's length is read
            // without loading it, a longer text stops the read).
            out.append({c.name, QStringLiteral("length(%1)>%2").arg(q, QString::number(vdb::kMaxCheckedValueBytes)), Rule::TooLarge});
            filter = out.last().condition;
            if (kind == ColumnKind::Other)
                break;
            // (a value past the bound is no integer either)
            out.append({c.name, QStringLiteral("typeof(%1) not in ('integer','null')").arg(q), Rule::NotInteger});
            filter = out.last().condition;
            if (c.rowidKey) {
                out.append({c.name, QStringLiteral("%1<1").arg(q), Rule::NotAKey});
                filter = out.last().condition;   // (the rowid is an integer)
            } else if (isReference(c)) {
                const int least = leastReference(c);
                out.append({c.name, QStringLiteral("%1<%2").arg(q, QString::number(least)), Rule::NegativeReference, least});
                filter += QStringLiteral(" or ") + out.last().condition;
            } else if (const QString values = flagValues(c); !values.isEmpty()) {
                // (no text, blob or fraction is one of the values)
                out.append({c.name, QStringLiteral("%1 not in (%2)").arg(q, values), Rule::NotAFlag, 0, values});
                filter = out.last().condition;
            }
            break;
        }
        if (table.name.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0
            && c.name.compare(QLatin1String("loginpwd"), Qt::CaseInsensitive) == 0) {
            const QString prefix = PasswordHashPrefix();
            out.append({c.name,
                        QStringLiteral("(%1 is not null and %1<>'' and (typeof(%1)<>'text' or length(%1)>%2"
                                       " or substr(%1,1,%3)<>%4))")
                            .arg(q, QString::number(kLongestPasswordHash), QString::number(prefix.size()),
                                 quotedText(prefix)),
                        Rule::ForeignHash});
            filter += QStringLiteral(" or ") + out.last().condition;
        }
        if (filters && !filter.isEmpty())
            *filters << (required ? QStringLiteral("%1 is null or %2").arg(q, filter) : filter);
    }
    return out;
}

QString rowText(const QString &noun, const vdb::SchemaObject &table, qlonglong row)
{
    return QStringLiteral("%1中数据表 %2 的一行（%3=%4）：").arg(noun, table.name, table.columns.first().name, QString::number(row));
}

// A number of the row as the file holds it (an integer, or a real in its shortest exact form).
QString storedNumber(vdb::FileReader &reader, const QString &from, const QString &column, qlonglong row)
{
    QString out;
    reader.select(QStringLiteral("select %1 from %2 where rowid=%3").arg(quotedName(column), from, QString::number(row)),
                  [&out](const QVariantList &v) {
                      const QVariant &x = v.at(0);
                      if (x.typeId() != QMetaType::Double)
                          out = x.toString();
                      else   // in digits while that stays short, else with an exponent
                          out = QString::number(x.toDouble(), std::fabs(x.toDouble()) < 1e17 ? 'f' : 'g',
                                                QLocale::FloatingPointShortest);
                      return false;
                  });
    return out;
}

QString tooLargeText(const QString &noun, const vdb::SchemaObject &table, qlonglong row)
{
    return rowText(noun, table, row)
           + QStringLiteral("有一个值长于 %1 字节，本程序不会写入这样的值").arg(vdb::kMaxCheckedValueBytes);
}

// The first row of the table that breaks a rule, in one pass; empty when none.
QString tableFault(vdb::FileReader &reader, const vdb::SchemaObject &table, const QString &noun)
{
    QStringList conditions;
    const QVector<Rule> rules = rulesOf(table, &conditions);
    if (rules.isEmpty())
        return QString();
    QStringList which;
    for (int i = 0; i < rules.size(); ++i)
        which << QStringLiteral("when %1 then %2").arg(rules.at(i).condition, QString::number(i));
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
        reader.select(QStringLiteral("select length(%1) from %2 where rowid=%3").arg(quotedName(r.column), from, QString::number(row)),
                      [&length](const QVariantList &v) {
                          length = v.at(0).toLongLong();
                          return false;
                      });
        return rowText(noun, table, row)
               + QStringLiteral("%1 长 %2 个字符，本程序最多写入 %3 个字符")
                     .arg(r.column, QString::number(length), QString::number(r.longest));
    }
    case Rule::NotANumber:
        return rowText(noun, table, row) + QStringLiteral("%1 不是有限的数值").arg(r.column);
    case Rule::ForeignHash:
        return rowText(noun, table, row) + QStringLiteral("%1 不是本程序所用参数的密码散列").arg(r.column);
    case Rule::Missing:
        return rowText(noun, table, row) + QStringLiteral("%1 为空，本程序总会写入这一列").arg(r.column);
    case Rule::NotInteger:
        return rowText(noun, table, row) + QStringLiteral("%1 不是整数").arg(r.column);
    case Rule::NotText:
        return rowText(noun, table, row) + QStringLiteral("%1 不是文本").arg(r.column);
    case Rule::NotAKey:
        return rowText(noun, table, row)
               + QStringLiteral("%1 为 %2，本程序的编号都是正整数").arg(r.column, storedNumber(reader, from, r.column, row));
    case Rule::NegativeReference:
        return rowText(noun, table, row)
               + QStringLiteral("%1 为 %2，本程序写入的编号最小是 %3")
                     .arg(r.column, storedNumber(reader, from, r.column, row), QString::number(r.longest));
    case Rule::NotAFlag:
        return rowText(noun, table, row)
               + QStringLiteral("%1 为 %2，本程序只写入 %3")
                     .arg(r.column, storedNumber(reader, from, r.column, row), QString(r.allowed).replace(QLatin1Char(','), QStringLiteral("、")));
    case Rule::NotADate:
        return rowText(noun, table, row) + QStringLiteral("%1 不是本程序写入的日期（年-月-日）").arg(r.column);
    case Rule::NotADateTime:
        return rowText(noun, table, row) + QStringLiteral("%1 不是本程序写入的时间（年-月-日 时:分:秒）").arg(r.column);
    case Rule::AmountTooLarge:
        return rowText(noun, table, row)
               + QStringLiteral("%1 为 %2，超出了金额框能输入的范围（绝对值须小于 %3）")
                     .arg(r.column, storedNumber(reader, from, r.column, row), QString::number(kMaxStoredMagnitude, 'f', 0));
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

// The first code of the table that two rows share, as the program compares codes (without
// regard to case, the column's own collation; an empty code is none); empty when none. Reads
// the codes' index.
QString codeFault(vdb::FileReader &reader, const vdb::SchemaObject &table, const QString &noun)
{
    const auto column = std::find_if(table.columns.cbegin(), table.columns.cend(), [](const vdb::SchemaColumn &c) {
        return c.name.compare(QLatin1String("tablecode"), Qt::CaseInsensitive) == 0;
    });
    if (column == table.columns.cend())
        return QString();
    const QString q = quotedName(column->name);
    qlonglong first = 0, second = 0;
    reader.select(QStringLiteral("select min(rowid), max(rowid) from %1 where %2<>'' group by %2 having count(*)>1 limit 1")
                      .arg(quotedName(table.name), q),
                  [&](const QVariantList &v) {
                      first = v.at(0).toLongLong();
                      second = v.at(1).toLongLong();
                      return false;
                  });
    if (second == 0)
        return QString();
    return rowText(noun, table, second)
           + QStringLiteral("%1 与另一行（%2=%3）相同，本程序不会让两行用同一个编号")
                 .arg(column->name, table.columns.first().name, QString::number(first));
}

} // namespace

QStringList UniqueCodeTables()
{
    return CategoryTables()
           + QStringList{QStringLiteral("aa_goods"), QStringLiteral("aa_company"), QStringLiteral("aa_staff")};
}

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
        if (fault.isEmpty() && UniqueCodeTables().contains(o.name, Qt::CaseInsensitive))
            fault = codeFault(reader, o, noun);
        if (fault.isEmpty() && CategoryTables().contains(o.name, Qt::CaseInsensitive))
            fault = loopFault(reader, o, noun);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}
