#pragma once
// Expressions of report texts: the parts between square brackets, as in
// "单据编号：[frxDBDataset1."单据编号"]". The language is small and Pascal-like:
//   literals      12  12.5  'text' ('' inside for a quote)  True  False
//   fields        frxDBDataset1."单据编号"   <frxDBDataset2."金额">   ds.field
//   variables     Page  Page#  TotalPages  TotalPages#  Line  Line#  Date  Time  and the caller's
//   operators     + - * / div mod   = <> < > <= >=   and or not   ( )
//   functions     the caller's user functions (any case), the built-ins (IIF, FormatFloat,
//                 FormatDateTime, Copy, Length, Pos, UpperCase, LowerCase, Trim, IntToStr,
//                 FloatToStr, StrToFloat, Round, Abs, ...) and the aggregates
//                 SUM/COUNT/AVG/MIN/MAX(expression [, DataBandName]).
// Parsing and evaluation need no widget and no database.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace vrep {

using UserFunction = std::function<QVariant(const QVariantList &)>;

// Functions a caller offers to templates. Names match without regard to case.
class FunctionRegistry {
public:
    struct Info {
        QString name;
        QString declaration;   // "function AmtToCN(dAmt: Double): String;"
        QString category;
        QString description;
        UserFunction fn;
    };
    void add(const QString &name, UserFunction fn, const QString &declaration = QString(),
             const QString &category = QString(), const QString &description = QString());
    void remove(const QString &name);
    bool contains(const QString &name) const;
    // Calls the function; false when no function has that name.
    bool call(const QString &name, const QVariantList &args, QVariant *result) const;
    QVector<Info> list() const;
    void clear();

    // The process-wide functions every new report starts with (registered once at start-up).
    static FunctionRegistry global();
    static void addGlobal(const QString &name, UserFunction fn, const QString &declaration = QString(),
                          const QString &category = QString(), const QString &description = QString());
    static void removeGlobal(const QString &name);

private:
    QVector<Info> m_items;
    QHash<QString, int> m_index;   // upper-case name -> position
};

struct ExprNode {
    enum Kind { Const, Field, Variable, Call, Unary, Binary };
    Kind kind = Const;
    QVariant value;        // Const
    QString dataset;       // Field
    QString name;          // Field: field name; Variable, Call: name; Unary/Binary: operator
    QVector<std::shared_ptr<ExprNode>> args;
    int depth = 1;         // levels of the tree below and including this node
};
// The deepest expression a template may hold (brackets, operators, unary signs and calls
// counted alike): deeper ones are refused as an error of the template, so that neither the
// parser nor the evaluation can run out of stack.
constexpr int kMaxExpressionDepth = 200;
using ExprPtr = std::shared_ptr<const ExprNode>;

// Parses one expression; null with a reason on a syntax error.
ExprPtr parseExpression(const QString &text, QString *error = nullptr);

// The data sets a parsed expression reads (dataset names, in order of appearance).
QStringList referencedDatasets(const ExprPtr &e);

// What an expression reads while it is evaluated.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual QVariant fieldValue(const QString &dataset, const QString &field, bool *ok) = 0;
    virtual QVariant variable(const QString &name, bool *ok) = 0;
    // Aggregates: fn is SUM, COUNT, AVG, MIN or MAX (upper case); band may be empty.
    virtual QVariant aggregate(const QString &fn, const ExprPtr &arg, const QString &band, bool *ok) = 0;
    virtual const FunctionRegistry *functions() const = 0;
    // Problems met while evaluating (unknown names); the engine collects them.
    virtual void note(const QString &problem) { Q_UNUSED(problem); }
};

QVariant evaluate(const ExprPtr &e, EvalContext &ctx);

// A text with [expression] parts.
struct TextPart {
    bool isExpr = false;
    QString literal;
    QString source;   // the expression's own text
    ExprPtr expr;
};
QVector<TextPart> parseTextTemplate(const QString &text, QStringList *errors = nullptr);

// ---- value helpers ----
bool isNumeric(const QVariant &v);
double toNumber(const QVariant &v);
QString valueToText(const QVariant &v);   // default display: numbers without trailing zeros, ISO dates
// The most decimals a number pattern shows: a longer precision ("%.1000000000n", a run of
// forty zeros) shows this many.
constexpr int kMaxNumberDecimals = 30;
// The longest format pattern: a longer one is no format, and the value shows as it is.
constexpr int kMaxFormatPatternChars = 64;
// The problem a longer pattern makes.
QString formatPatternProblem(const QString &pattern);
// Delphi-style number pattern ("0.00", "#,##0.00", "0.##", sections "pos;neg;zero") or a
// C-style one ("%2.2f", "%d", "%g").
QString formatNumber(double v, const QString &pattern);
// Date and time pattern in Qt style ("yyyy-MM-dd HH:mm") or Delphi style ("yyyy-mm-dd hh:nn").
QString formatDateTimeValue(const QVariant &v, const QString &pattern);
QDateTime toDateTime(const QVariant &v, bool *ok = nullptr);
// The most places Round rounds to, either side of the point: a double has no digits further
// out, and 10^308 is the largest power of ten it holds.
constexpr int kMaxRoundDigits = 308;
// Half away from zero; decimals beyond kMaxRoundDigits count as that many.
double roundHalfAway(double v, int decimals);
// The whole number d as a 64-bit integer; false for NaN, infinities and numbers beyond the range.
// d must have no fraction.
bool wholeNumber(double d, qint64 *out);
// A number as an int within [lo, hi], the fraction dropped (NaN gives lo).
int clampedInt(double d, int lo, int hi);

} // namespace vrep
