/*
 * Screens the values in SQL insert and update text before it runs, and returns a message naming
 * the column's caption, or an empty text. SplitSqlList cuts the column and value lists at commas
 * outside apostrophes, and SqlValueProblem judges one value. FirstProblem gathers the problems
 * across all pairs so that a problem in an entered column wins over one in a computed column.
 * Values that are quoted, empty or not numbers at all pass unchecked.
 */
#include "SqlValues.h"

#include <QHash>

#include <cmath>

QStringList SplitSqlList(const QString &list)
{
    QStringList out;
    // A blank list gives no items, but "a," gives two items, the second one empty. Items keep
    // their surrounding spaces.
    if (list.trimmed().isEmpty())
        return out;
    QString cur;
    bool inQuote = false;
    for (const QChar ch : list) {
        if (ch == QLatin1Char('\'')) {
            // For example, in 'a'',b' the doubled apostrophe leaves the state inside the quote, so
            // the comma stays part of the item.
            inQuote = !inQuote;   // a doubled apostrophe toggles twice
            cur += ch;
        } else if (ch == QLatin1Char(',') && !inQuote) {
            out << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out << cur;
    return out;
}

QString ColumnCaption(const QString &column)
{
    // The captions of the bill grids and header boxes.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("qty"), QStringLiteral("数量")},
        {QStringLiteral("price"), QStringLiteral("单价")},
        {QStringLiteral("newprice"), QStringLiteral("折后单价")},
        {QStringLiteral("disc"), QStringLiteral("折扣")},
        {QStringLiteral("taxrate"), QStringLiteral("税率")},
        {QStringLiteral("taxamt"), QStringLiteral("税额")},
        {QStringLiteral("amt"), QStringLiteral("金额")},
        {QStringLiteral("costprice"), QStringLiteral("成本价")},
        {QStringLiteral("costamt"), QStringLiteral("成本金额")},
        {QStringLiteral("profit"), QStringLiteral("毛利")},
        {QStringLiteral("d_width"), QStringLiteral("宽")},
        {QStringLiteral("d_height"), QStringLiteral("高")},
        {QStringLiteral("d_marea"), QStringLiteral("面积")},
        {QStringLiteral("t_marea"), QStringLiteral("总面积")},
        {QStringLiteral("totalqty"), QStringLiteral("总数量")},
        {QStringLiteral("totalmarea"), QStringLiteral("总面积")},
        {QStringLiteral("totaltaxamt"), QStringLiteral("总税额")},
        {QStringLiteral("totalamt"), QStringLiteral("合计金额")},
        {QStringLiteral("totalcostamt"), QStringLiteral("总成本")},
        {QStringLiteral("totalprofit"), QStringLiteral("总毛利")},
        {QStringLiteral("discamt"), QStringLiteral("优惠金额")},
        {QStringLiteral("factamt"), QStringLiteral("实际金额")},
        {QStringLiteral("payamt"), QStringLiteral("预收金额")},
        {QStringLiteral("balance"), QStringLiteral("未收金额")},
        {QStringLiteral("s_amt"), QStringLiteral("收款金额")},
        {QStringLiteral("f_amt"), QStringLiteral("付款金额")},
        {QStringLiteral("name"), QStringLiteral("名称")},
        {QStringLiteral("workcontent"), QStringLiteral("制作内容")},
        {QStringLiteral("d_remark"), QStringLiteral("明细说明")},
        {QStringLiteral("m_remark"), QStringLiteral("备注")},
        {QStringLiteral("linkman"), QStringLiteral("联系人")},
        {QStringLiteral("phone"), QStringLiteral("联系电话")},
        {QStringLiteral("adr"), QStringLiteral("地址")},
        {QStringLiteral("fplb_no"), QStringLiteral("发票号码")},
    };
    // The lookup ignores case and surrounding spaces. An unknown column is shown trimmed but with
    // its case as typed.
    const QString key = column.trimmed().toLower();
    return captions.value(key, column.trimmed());
}

QString SqlValueProblem(const QString &column, const QString &sqlValue)
{
    const QString v = sqlValue.trimmed();
    // An embedded NUL is refused before any other check, even inside a quoted string.
    if (v.contains(QChar(0)))
        return ColumnCaption(column) + QStringLiteral("中含有无效的字符，请删除后重新输入！");
    // Quoted literals and empty values are not numbers, so none of the range checks apply to them.
    if (v.isEmpty() || v.startsWith(QLatin1Char('\'')))
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);   // "1E20", "-5", "inf" and "nan" read as numbers
    if (!ok)
        return QString();   // null, a column, an expression
    if (!std::isfinite(d))
        return ColumnCaption(column) + QStringLiteral("不是有效的数字，请重新输入！");
    // Finite but very large values are refused too, such as 1E20 if that is at or above
    // kMaxStoredMagnitude.
    if (std::fabs(d) >= kMaxStoredMagnitude)
        return ColumnCaption(column) + QStringLiteral("超出允许的范围，请重新输入！");
    return QString();
}

namespace {

// Columns that the operator types into; the others are computed from them. A problem in one
// of these is named before a problem in a computed column (a price of 1E308 makes the amount
// too large as well, and the price is what must change).
bool isEnteredColumn(const QString &column)
{
    static const QStringList entered = {QStringLiteral("qty"),      QStringLiteral("price"),
                                        QStringLiteral("d_width"),  QStringLiteral("d_height"),
                                        QStringLiteral("disc"),     QStringLiteral("taxrate"),
                                        QStringLiteral("costprice")};
    return entered.contains(column.trimmed().toLower());
}

// The problems of (column, value) pairs: an entered column's first, else the first one.
class FirstProblem {
public:
    // True when no later pair can change the answer.
    bool add(const QString &column, const QString &value)
    {
        // Only a problem in an entered column returns true and ends the scan. A computed column's
        // problem is kept only if no problem has been recorded yet.
        const QString p = SqlValueProblem(column, value);
        if (p.isEmpty())
            return false;
        if (isEnteredColumn(column)) {
            m_problem = p;
            return true;
        }
        if (m_problem.isEmpty())
            m_problem = p;
        return false;
    }
    QString text() const { return m_problem; }

private:
    QString m_problem;
};

} // namespace

QString SqlInsertValuesProblem(const QString &columns, const QString &values)
{
    const QStringList cols = SplitSqlList(columns);
    const QStringList vals = SplitSqlList(values);
    FirstProblem first;
    // Values past the last column are checked with an empty column name, so their message has no
    // caption.
    for (int i = 0; i < vals.size(); ++i)
        if (first.add(i < cols.size() ? cols.at(i) : QString(), vals.at(i)))
            break;
    return first.text();
}

QString SqlSetListProblem(const QString &setList)
{
    FirstProblem first;
    for (const QString &item : SplitSqlList(setList)) {
        // Splits at the first '='. An item without one is checked whole, with no column name. The
        // column part keeps its spaces, which ColumnCaption trims.
        const int eq = int(item.indexOf(QLatin1Char('=')));
        if (eq < 0 ? first.add(QString(), item) : first.add(item.left(eq), item.mid(eq + 1)))
            break;
    }
    return first.text();
}
