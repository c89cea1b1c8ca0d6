/*
 * Parses report expressions and bracketed text templates into ExprNode trees, then evaluates those
 * trees against an EvalContext. A Lexer cuts text into tokens. A recursive-descent Parser builds
 * nodes by precedence (or, and, not, comparisons, additive, multiplicative, unary signs,
 * primaries) while guarding total depth and refusing aggregates nested in aggregates. evaluate
 * walks a tree, asking the context for fields, variables and aggregates, and resolves other calls
 * through the context's FunctionRegistry before falling back to the built-ins. Problems are
 * reported through ctx.note, and a value is still returned. Conversion and formatting helpers for
 * numbers and dates serve both evaluation and display, and a process-wide registry is shared under
 * a mutex.
 */
#include "Expression.h"

#include "platform/db/IsoDateText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vrep {

// ---------------------------------------------------------------------------------------
// Function registry

namespace {
// Every access to the shared registry through global, addGlobal and removeGlobal holds this mutex.
QMutex g_globalMutex;
FunctionRegistry &globalRegistry()
{
    static FunctionRegistry reg;
    return reg;
}
} // namespace

// Keys are upper-cased, so names match regardless of case. Re-adding a name replaces its entry at
// the same position, keeping list() order, while the entry stores the caller's own spelling.
void FunctionRegistry::add(const QString &name, UserFunction fn, const QString &declaration,
                           const QString &category, const QString &description)
{
    const QString key = name.toUpper();
    Info info{name, declaration, category, description, std::move(fn)};
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_items[*it] = info;
    } else {
        m_index.insert(key, m_items.size());
        m_items.append(info);
    }
}

void FunctionRegistry::remove(const QString &name)
{
    const QString key = name.toUpper();
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    // removeAt shifts every later entry down by one, so all stored positions after it go stale.
    // The index is therefore rebuilt from the remaining names.
    m_items.removeAt(*it);
    m_index.clear();
    for (int i = 0; i < m_items.size(); ++i) m_index.insert(m_items[i].name.toUpper(), i);
}

bool FunctionRegistry::contains(const QString &name) const { return m_index.contains(name.toUpper()); }

bool FunctionRegistry::call(const QString &name, const QVariantList &args, QVariant *result) const
{
    auto it = m_index.find(name.toUpper());
    if (it == m_index.end()) return false;
    const UserFunction &fn = m_items[*it].fn;
    *result = fn ? fn(args) : QVariant();
    return true;
}

QVector<FunctionRegistry::Info> FunctionRegistry::list() const { return m_items; }

void FunctionRegistry::clear()
{
    m_items.clear();
    m_index.clear();
}

// The registry is returned by value, a snapshot taken under the lock. Callers can use it without
// the mutex, and later addGlobal or removeGlobal calls do not change it.
FunctionRegistry FunctionRegistry::global()
{
    QMutexLocker lock(&g_globalMutex);
    return globalRegistry();
}

void FunctionRegistry::addGlobal(const QString &name, UserFunction fn, const QString &declaration,
                                 const QString &category, const QString &description)
{
    QMutexLocker lock(&g_globalMutex);
    globalRegistry().add(name, std::move(fn), declaration, category, description);
}

void FunctionRegistry::removeGlobal(const QString &name)
{
    QMutexLocker lock(&g_globalMutex);
    globalRegistry().remove(name);
}

// ---------------------------------------------------------------------------------------
// Parser

namespace {

struct Token {
    // String comes from single quotes and Quoted from double quotes. The parser accepts only
    // Quoted (or Ident) as a field name after a dot.
    enum Type { End, Number, String, Ident, Op, Quoted };
    Type type = End;
    QString text;
    double number = 0;
};

class Lexer {
public:
    explicit Lexer(const QString &s) : m_s(s) {}
    bool error() const { return !m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    int pos() const { return m_pos; }
    void setPos(int p) { m_pos = p; }

    static bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

    // Returns an End token both at the end of input and after an error, so callers must check
    // error() to tell the two apart.
    Token next()
    {
        Token t;
        while (m_pos < m_s.size() && m_s[m_pos].isSpace()) ++m_pos;
        if (m_pos >= m_s.size()) return t;
        const QChar c = m_s[m_pos];
        // A number may start with a point if a digit follows, so ".5" reads as 0.5. A point with
        // no digit after it is left for the Op branch, so "1." gives Number 1 and then ".".
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < m_s.size() && m_s[m_pos + 1].isDigit())) {
            int start = m_pos;
            while (m_pos < m_s.size() && m_s[m_pos].isDigit()) ++m_pos;
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char('.') && m_pos + 1 < m_s.size() && m_s[m_pos + 1].isDigit()) {
                ++m_pos;
                while (m_pos < m_s.size() && m_s[m_pos].isDigit()) ++m_pos;
            }
            if (m_pos < m_s.size() && (m_s[m_pos] == QLatin1Char('e') || m_s[m_pos] == QLatin1Char('E'))) {
                // The exponent is taken only when digits follow, with an optional sign between.
                // "12.5e-3" gives 0.0125, while in "2e" the position is restored and "e" lexes as
                // a separate identifier.
                int save = m_pos++;
                if (m_pos < m_s.size() && (m_s[m_pos] == QLatin1Char('+') || m_s[m_pos] == QLatin1Char('-'))) ++m_pos;
                if (m_pos < m_s.size() && m_s[m_pos].isDigit()) {
                    while (m_pos < m_s.size() && m_s[m_pos].isDigit()) ++m_pos;
                } else {
                    m_pos = save;
                }
            }
            t.type = Token::Number;
            t.text = m_s.mid(start, m_pos - start);
            t.number = t.text.toDouble();
            return t;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++m_pos;
            QString out;
            for (;;) {
                if (m_pos >= m_s.size()) {
                    m_error = QStringLiteral("字符串没有结束");
                    return t;
                }
                if (m_s[m_pos] == q) {
                    // A doubled quote character inside a string stands for one, so 'it''s' reads
                    // as it's. Reaching the end of input first records an error.
                    if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == q) {
                        out += q;
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                out += m_s[m_pos++];
            }
            t.type = q == QLatin1Char('"') ? Token::Quoted : Token::String;
            t.text = out;
            return t;
        }
        if (identStart(c)) {
            int start = m_pos;
            while (m_pos < m_s.size() && identChar(m_s[m_pos])) ++m_pos;
            t.type = Token::Ident;
            t.text = m_s.mid(start, m_pos - start);
            return t;
        }
        // The two-character operators are tried first, so "<=" is not read as "<" followed by "=".
        static const char *two[] = {"<>", "<=", ">="};
        for (const char *op : two) {
            if (m_s.mid(m_pos, 2) == QLatin1String(op)) {
                m_pos += 2;
                t.type = Token::Op;
                t.text = QLatin1String(op);
                return t;
            }
        }
        if (QStringLiteral("+-*/=<>(),.").contains(c)) {
            ++m_pos;
            t.type = Token::Op;
            t.text = c;
            return t;
        }
        m_error = QStringLiteral("无法识别的字符“%1”").arg(c);
        return t;
    }

private:
    QString m_s;
    int m_pos = 0;
    QString m_error;
};

// These five names are parsed with the nesting check and evaluated through ctx.aggregate instead
// of the function registry.
bool isAggregateName(const QString &name)
{
    const QString u = name.toUpper();
    return u == QLatin1String("SUM") || u == QLatin1String("COUNT") || u == QLatin1String("AVG")
           || u == QLatin1String("MIN") || u == QLatin1String("MAX");
}

class Parser {
public:
    // Reads the first token at once, so every parse method can start by looking at m_tok.
    explicit Parser(const QString &s) : m_lex(s) { advance(); }

    std::shared_ptr<ExprNode> parseAll()
    {
        auto e = parseOr();
        if (!e) return nullptr;
        // Input left over after a complete expression, as in "a b", is an error rather than being
        // ignored.
        if (m_tok.type != Token::End) return failAt(QStringLiteral("表达式后有多余的内容“%1”").arg(m_tok.text));
        return e;
    }
    QString error() const { return m_error; }

private:
    void advance()
    {
        m_tok = m_lex.next();
        // Only the first lexer error is kept; later ones would describe positions after the real
        // fault.
        if (m_lex.error() && m_error.isEmpty()) m_error = m_lex.errorText();
    }
    bool isOp(const char *op) const { return m_tok.type == Token::Op && m_tok.text == QLatin1String(op); }
    bool isWord(const char *w) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    std::shared_ptr<ExprNode> failAt(const QString &why)
    {
        // The first failure wins, so the reported message points at the earliest problem found.
        if (m_error.isEmpty()) m_error = why;
        return nullptr;
    }
    // The node with its depth; null (and the template's error) when it would be too deep.
    std::shared_ptr<ExprNode> deepest(std::shared_ptr<ExprNode> n)
    {
        int d = 0;
        for (const auto &a : n->args) d = std::max(d, a->depth);
        // A node's depth is one more than its deepest argument's: with arguments of depth 3 and 1
        // it gets 4.
        n->depth = d + 1;
        if (n->depth > kMaxExpressionDepth) return failAt(tooDeep());
        return n;
    }
    static QString tooDeep() { return QStringLiteral("表达式嵌套过深"); }
    // An aggregate runs its argument once per row: one inside another would multiply the rows
    // at every level, so the template may not nest them.
    int m_aggregates = 0;
    std::shared_ptr<ExprNode> binary(const QString &op, std::shared_ptr<ExprNode> a, std::shared_ptr<ExprNode> b)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Binary;
        n->name = op;
        n->args = {std::move(a), std::move(b)};
        // The loops in the callers pass the tree built so far as the left side, so "a - b - c"
        // becomes ((a - b) - c).
        return deepest(std::move(n));
    }
    // Counts the parser's own nesting (brackets, unary signs, not, call arguments) while it
    // descends; the guard fails once it is deeper than any sane expression.
    struct Nesting {
        explicit Nesting(int &level) : m_level(level) { ++m_level; }
        ~Nesting() { --m_level; }
        bool tooDeep() const { return m_level > kMaxExpressionDepth; }
        int &m_level;
    };
    int m_nesting = 0;

    std::shared_ptr<ExprNode> parseOr()
    {
        // Brackets and call arguments both re-enter parseOr, so this guard limits their nesting
        // along with the unary and not guards below.
        const Nesting nest(m_nesting);
        if (nest.tooDeep()) return failAt(tooDeep());
        auto l = parseAnd();
        while (l && isWord("or")) {
            advance();
            auto r = parseAnd();
            if (!r) return nullptr;
            l = binary(QStringLiteral("or"), l, r);
        }
        return l;
    }
    std::shared_ptr<ExprNode> parseAnd()
    {
        auto l = parseNot();
        while (l && isWord("and")) {
            advance();
            auto r = parseNot();
            if (!r) return nullptr;
            l = binary(QStringLiteral("and"), l, r);
        }
        return l;
    }
    // Because not sits above comparisons, "not a = b" means not (a = b). Each repeated not is
    // counted by its own guard.
    std::shared_ptr<ExprNode> parseNot()
    {
        if (isWord("not")) {
            const Nesting nest(m_nesting);
            if (nest.tooDeep()) return failAt(tooDeep());
            advance();
            auto a = parseNot();
            if (!a) return nullptr;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("not");
            n->args = {a};
            return deepest(std::move(n));
        }
        return parseCompare();
    }
    std::shared_ptr<ExprNode> parseCompare()
    {
        auto l = parseAdd();
        // Comparisons chain left to right, so "a < b < c" compares the boolean result of a < b
        // with c.
        while (l && (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">="))) {
            const QString op = m_tok.text;
            advance();
            auto r = parseAdd();
            if (!r) return nullptr;
            l = binary(op, l, r);
        }
        return l;
    }
    std::shared_ptr<ExprNode> parseAdd()
    {
        auto l = parseMul();
        while (l && (isOp("+") || isOp("-"))) {
            const QString op = m_tok.text;
            advance();
            auto r = parseMul();
            if (!r) return nullptr;
            l = binary(op, l, r);
        }
        return l;
    }
    std::shared_ptr<ExprNode> parseMul()
    {
        auto l = parseUnary();
        while (l && (isOp("*") || isOp("/") || isWord("div") || isWord("mod"))) {
            // The name is lowercased so "DIV" and "div" produce the same node name, which is the
            // spelling evaluate tests.
            const QString op = m_tok.text.toLower();
            advance();
            auto r = parseUnary();
            if (!r) return nullptr;
            l = binary(op, l, r);
        }
        return l;
    }
    std::shared_ptr<ExprNode> parseUnary()
    {
        if (isOp("-") || isOp("+")) {
            const Nesting nest(m_nesting);
            if (nest.tooDeep()) return failAt(tooDeep());
            const QString op = m_tok.text;
            advance();
            auto a = parseUnary();
            if (!a) return nullptr;
            // A unary plus adds no node; the operand itself is returned.
            if (op == QLatin1String("+")) return a;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("-");
            n->args = {a};
            return deepest(std::move(n));
        }
        return parsePrimary();
    }

    // After an identifier and a dot: the field name, quoted or plain.
    std::shared_ptr<ExprNode> fieldAfterDot(const QString &dataset)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Field;
        n->dataset = dataset;
        // A double-quoted name lets fields contain spaces or operator characters, as in
        // Orders."Unit Price". A single-quoted string is not accepted here.
        if (m_tok.type == Token::Quoted || m_tok.type == Token::Ident) {
            n->name = m_tok.text;
            advance();
            return n;
        }
        return failAt(QStringLiteral("数据集“%1”后缺少字段名").arg(dataset));
    }

    std::shared_ptr<ExprNode> parsePrimary()
    {
        // Stops at once after a lexer error. Otherwise the End token the lexer leaves behind would
        // only produce a vaguer follow-up message.
        if (!m_error.isEmpty()) return nullptr;
        auto n = std::make_shared<ExprNode>();
        switch (m_tok.type) {
        case Token::Number:
            n->kind = ExprNode::Const;
            n->value = m_tok.number;
            advance();
            return n;
        case Token::String:
        case Token::Quoted:
            n->kind = ExprNode::Const;
            n->value = m_tok.text;
            advance();
            return n;
        case Token::Op:
            if (isOp("(")) {
                advance();
                auto e = parseOr();
                if (!e) return nullptr;
                if (!isOp(")")) return failAt(QStringLiteral("缺少右括号"));
                advance();
                return e;
            }
            // In primary position "<" cannot be a comparison, so it opens a <dataset."field">
            // reference. Without a dot, the name inside becomes a Variable.
            if (isOp("<")) {
                // <dataset."field"> as the templates write inside aggregates
                advance();
                if (m_tok.type != Token::Ident) return failAt(QStringLiteral("“<”后缺少数据集名"));
                const QString ds = m_tok.text;
                advance();
                std::shared_ptr<ExprNode> f;
                if (isOp(".")) {
                    advance();
                    f = fieldAfterDot(ds);
                    if (!f) return nullptr;
                } else {
                    f = std::make_shared<ExprNode>();
                    f->kind = ExprNode::Variable;
                    f->name = ds;
                }
                if (!isOp(">")) return failAt(QStringLiteral("缺少“>”"));
                advance();
                return f;
            }
            return failAt(QStringLiteral("意外的符号“%1”").arg(m_tok.text));
        case Token::Ident: {
            const QString id = m_tok.text;
            advance();
            if (id.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                n->kind = ExprNode::Const;
                n->value = true;
                return n;
            }
            if (id.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                n->kind = ExprNode::Const;
                n->value = false;
                return n;
            }
            if (isOp(".")) {
                advance();
                return fieldAfterDot(id);
            }
            if (isOp("(")) {
                const bool aggregate = isAggregateName(id);
                // A nested aggregate such as SUM(COUNT(x)) is refused here. Within raises the
                // counter only for aggregate calls and lowers it again on every return path,
                // failures included.
                if (aggregate && m_aggregates > 0)
                    return failAt(QStringLiteral("统计函数“%1”不能用在另一个统计函数之内").arg(id));
                struct Within {
                    Within(int &n, bool on) : m_n(n), m_on(on) { m_n += m_on; }
                    ~Within() { m_n -= m_on; }
                    int &m_n;
                    int m_on;
                } within(m_aggregates, aggregate);
                advance();
                n->kind = ExprNode::Call;
                n->name = id;
                // An empty argument list returns straight away, without passing through deepest.
                if (isOp(")")) {
                    advance();
                    return n;
                }
                for (;;) {
                    auto a = parseOr();
                    if (!a) return nullptr;
                    n->args.append(a);
                    if (isOp(",")) {
                        advance();
                        continue;
                    }
                    if (isOp(")")) {
                        advance();
                        return deepest(std::move(n));
                    }
                    return failAt(QStringLiteral("函数“%1”缺少右括号").arg(id));
                }
            }
            // A bare name becomes a Variable; evaluate relies on this when COUNT(BandName) names a
            // band.
            n->kind = ExprNode::Variable;
            n->name = id;
            return n;
        }
        case Token::End:
            return failAt(QStringLiteral("表达式不完整"));
        }
        return nullptr;
    }

    Lexer m_lex;
    Token m_tok;
    QString m_error;
};

void collectDatasets(const ExprNode *n, QStringList &out)
{
    if (!n) return;
    // Dataset names are deduplicated case-insensitively. The first spelling met, in depth-first
    // order, is the one kept.
    if (n->kind == ExprNode::Field && !out.contains(n->dataset, Qt::CaseInsensitive)) out << n->dataset;
    for (const auto &a : n->args) collectDatasets(a.get(), out);
}

} // namespace

ExprPtr parseExpression(const QString &text, QString *error)
{
    Parser p(text);
    auto e = p.parseAll();
    // Both the tree and the error text are checked. In "x 'abc" a complete tree for x is built
    // before the unterminated string is found, and only the error text reveals it.
    if (!e || !p.error().isEmpty()) {
        if (error) *error = p.error().isEmpty() ? QStringLiteral("表达式错误") : p.error();
        return nullptr;
    }
    return e;
}

QStringList referencedDatasets(const ExprPtr &e)
{
    QStringList out;
    collectDatasets(e.get(), out);
    return out;
}

// Splits text into literal and expression parts: "Total: [SUM(x)] units" gives the literal "Total:
// ", the expression SUM(x) and the literal " units". Neighbouring literal runs are merged into one
// part.
QVector<TextPart> parseTextTemplate(const QString &text, QStringList *errors)
{
    QVector<TextPart> parts;
    QString lit;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            lit += c;
            ++i;
            continue;
        }
        // Find the matching ']' outside quotes, allowing nested brackets.
        int depth = 0;
        int j = i;
        QChar quote;
        for (; j < n; ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote) quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"')) quote = d;
            else if (d == QLatin1Char('[')) ++depth;
            else if (d == QLatin1Char(']') && --depth == 0) break;
        }
        if (j >= n) {   // no closing bracket: the rest is literal text
            lit += text.mid(i);
            break;
        }
        const QString src = text.mid(i + 1, j - i - 1);
        QString err;
        // An empty or blank "[ ]" is kept as literal text without reporting an error.
        ExprPtr e = src.trimmed().isEmpty() ? nullptr : parseExpression(src, &err);
        if (!e) {
            if (errors && !src.trimmed().isEmpty())
                errors->append(QStringLiteral("[%1]：%2").arg(src, err));
            // A part that fails to parse stays in the output exactly as written, brackets
            // included, and its message goes into *errors.
            lit += text.mid(i, j - i + 1);   // shown as written
        } else {
            if (!lit.isEmpty()) {
                TextPart p;
                p.literal = lit;
                parts.append(p);
                lit.clear();
            }
            TextPart p;
            p.isExpr = true;
            p.source = src;
            p.expr = e;
            parts.append(p);
        }
        i = j + 1;
    }
    if (!lit.isEmpty()) {
        TextPart p;
        p.literal = lit;
        parts.append(p);
    }
    return parts;
}

// ---------------------------------------------------------------------------------------
// Values

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as numeric, so in comparisons and arithmetic true acts as 1 and false as 0.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

double toNumber(const QVariant &v)
{
    // Null or invalid values count as 0.
    if (!v.isValid() || v.isNull()) return 0;
    if (isNumeric(v)) return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return v.toDouble();
}

bool wholeNumber(double d, qint64 *out)
{
    // [-2^63, 2^63): both bounds are exact doubles; NaN fails both comparisons
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    *out = static_cast<qint64>(d);
    return true;
}

int clampedInt(double d, int lo, int hi)
{
    if (std::isnan(d)) return lo;
    // Truncates toward zero and then clamps: 3.9 gives 3, -3.9 gives -3, and 1e12 gives hi. NaN
    // maps to lo.
    return static_cast<int>(std::clamp(std::trunc(d), double(lo), double(hi)));
}

double roundHalfAway(double v, int decimals)
{
    if (!std::isfinite(v)) return v;
    // The place is limited to ±kMaxRoundDigits before it is used as a power of ten.
    decimals = std::clamp(decimals, -kMaxRoundDigits, kMaxRoundDigits);
    // beyond 2^53 a double holds whole numbers only: nothing to round at a place after the point
    if (decimals >= 0 && std::fabs(v) >= 9007199254740992.0) return v;
    const double p = std::pow(10.0, decimals);
    const long double x = static_cast<long double>(v) * p;
    // The product is rounded half away from zero, and the tiny 1e-9 nudge absorbs binary error.
    // For 2.345 at 2 places, x is about 234.4999…, which still rounds to 235 and gives 2.35. For
    // 1234.5 at -2 places, x = 12.345, which rounds to 12 and gives 1200.
    const long double r = x >= 0 ? std::floor(x + 0.5L + 1e-9L) : std::ceil(x - 0.5L - 1e-9L);
    const double out = static_cast<double>(r / p);
    return std::isfinite(out) ? out : v;   // no digits at such a place to round
}

static QString generalNumber(double d)
{
    if (std::isnan(d) || std::isinf(d)) return QString();
    // Whole values below 1e15 print as plain integers, so 3.0 gives "3". Other values use up to 15
    // significant digits, so 0.1 + 0.2 gives "0.3".
    if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qlonglong>(d));
    QString s = QString::number(d, 'g', 15);
    return s;
}

QString valueToText(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return generalNumber(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight is shown as its date only.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

namespace {

// Expects bare digits with no sign or point. Commas go before every group of three counted from
// the right, so "1234567" gives "1,234,567".
QString groupThousands(const QString &digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        const int rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0) out += QLatin1Char(',');
    }
    return out;
}

// Splits a pattern into prefix, number placeholder run and suffix. For example "#,##0.00" with
// -1234.5 finds thousands grouping, at least 1 integer digit and exactly 2 decimals, and gives
// "-1,234.50". With "0.##", 2.5 gives "2.5" because '#' decimals drop trailing zeros. With "#.##",
// 0.5 gives ".5" because no integer digit is required.
QString formatSection(double v, const QString &pat, bool withSign)
{
    // Placeholder run: from the first '0'/'#' to the last one (',' and '.' inside it).
    int first = -1, last = -1;
    for (int i = 0; i < pat.size(); ++i) {
        const QChar c = pat[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return pat;   // no placeholder: literal text
    // A '.' right before the first placeholder belongs to the number (".00").
    if (first > 0 && pat[first - 1] == QLatin1Char('.')) --first;
    const QString prefix = pat.left(first);
    const QString suffix = pat.mid(last + 1);
    const QString core = pat.mid(first, last - first + 1);
    const int dot = core.indexOf(QLatin1Char('.'));
    const QString intPart = dot >= 0 ? core.left(dot) : core;
    const QString fracPart = dot >= 0 ? core.mid(dot + 1) : QString();
    const bool thousands = intPart.contains(QLatin1Char(','));
    int minInt = intPart.count(QLatin1Char('0'));
    int maxDec = 0, minDec = 0;
    for (QChar c : fracPart) {
        if (c == QLatin1Char('0')) {
            ++maxDec;
            minDec = maxDec;
        } else if (c == QLatin1Char('#')) {
            ++maxDec;
        }
    }
    maxDec = std::min(maxDec, kMaxNumberDecimals);
    minDec = std::min(minDec, kMaxNumberDecimals);
    // Rounding works on the magnitude; the sign is added back at the end only when withSign is
    // set.
    const double r = roundHalfAway(std::fabs(v), maxDec);
    QString s = QString::number(r, 'f', maxDec);
    QString ip = s, fp;
    const int d = s.indexOf(QLatin1Char('.'));
    if (d >= 0) {
        ip = s.left(d);
        fp = s.mid(d + 1);
    }
    while (fp.size() > minDec && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    if (ip == QLatin1String("0") && minInt == 0) ip.clear();
    while (ip.size() < minInt) ip.prepend(QLatin1Char('0'));
    if (thousands) ip = groupThousands(ip);
    QString out = ip;
    if (!fp.isEmpty()) out += QLatin1Char('.') + fp;
    if (out.isEmpty()) out = QStringLiteral("0");
    // A negative value that rounds to zero gets no minus sign, so -0.004 with "0.00" gives "0.00".
    const bool negative = withSign && v < 0 && r != 0;
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

} // namespace

QString formatPatternProblem(const QString &pattern)
{
    // named by its start: the problem costs the same however long the pattern is
    const QString start = pattern.size() > kMaxFormatPatternChars ? pattern.left(kMaxFormatPatternChars) + QChar(0x2026) : pattern;
    return QStringLiteral("格式 %1 超过 %2 个字符，不按它显示").arg(start).arg(kMaxFormatPatternChars);
}

QString formatNumber(double v, const QString &pattern)
{
    // no pattern makes a text of something that is not a number
    if (!std::isfinite(v)) return QString();
    // A pattern longer than the limit is ignored and the value is shown in general form.
    if (pattern.isEmpty() || pattern.size() > kMaxFormatPatternChars) return generalNumber(v);
    if (pattern.startsWith(QLatin1Char('%'))) {
        // C style: %[width][.prec](f|d|g|n|m|e)
        const QChar conv = pattern.back().toLower();
        int prec = -1;
        const int dot = pattern.indexOf(QLatin1Char('.'));
        // A precision beyond what a number has digits for ("%.1000000000n") shows the most a
        // number shows.
        if (dot >= 0) prec = std::min(pattern.mid(dot + 1, pattern.size() - dot - 2).toInt(), kMaxNumberDecimals);
        if (conv == QLatin1Char('d')) {
            // a whole number beyond the 64-bit range is written out in full
            const double whole = roundHalfAway(v, 0);
            qint64 i = 0;
            return wholeNumber(whole, &i) ? QString::number(i) : QString::number(whole, 'f', 0);
        }
        if (conv == QLatin1Char('f')) {
            if (prec < 0) prec = 2;
            return QString::number(roundHalfAway(v, prec), 'f', prec);
        }
        if (conv == QLatin1Char('n') || conv == QLatin1Char('m')) {
            if (prec < 0) prec = 2;
            QString p = QStringLiteral("#,##0");
            if (prec > 0) p += QLatin1Char('.') + QString(prec, QLatin1Char('0'));
            // %n and %m become a grouped pattern, such as "#,##0.00" for precision 2, formatted
            // with the sign.
            return formatSection(v, p, true);
        }
        if (conv == QLatin1Char('e')) return QString::number(v, 'e', prec < 0 ? 6 : prec);
        return generalNumber(v);
    }
    // Sections separated by ';' cover positive, negative and zero values. With "0.00;(0.00);zero",
    // -5 gives "(5.00)" because the negative section is formatted without a sign, and 0 gives
    // "zero". An empty or missing section falls back to the first, formatted with its sign.
    const QStringList sections = pattern.split(QLatin1Char(';'));
    if (sections.size() >= 3 && v == 0 && !sections[2].isEmpty()) return formatSection(v, sections[2], false);
    if (sections.size() >= 2 && v < 0 && !sections[1].isEmpty()) return formatSection(v, sections[1], false);
    return formatSection(v, sections[0], true);
}

namespace {

// A text of exactly "yyyy-MM-dd" as a date; invalid for any other text.
QDate isoDateText(QStringView t)
{
    return t.size() == 10 ? vdb::leadingIsoDate(t) : QDate();
}

// The date of a value that is a date alone: a QDate, or a text of exactly "yyyy-MM-dd".
QDate dateOnly(const QVariant &v)
{
    // Only a real QDate or a 10-character text counts. A QDateTime is not a date alone, even at
    // midnight.
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QString) return isoDateText(QStringView(v.toString()).trimmed());
    return QDate();
}

// Whether a Qt date-time pattern shows nothing of the time (no letter of an hour, minute,
// second, fraction, AM/PM or time zone anywhere, quoted or not).
bool dateOnlyPattern(const QString &pat)
{
    for (QChar c : pat)
        if (QStringView(u"hHmszapAPt").contains(c)) return false;
    return true;
}

} // namespace

QDateTime toDateTime(const QVariant &v, bool *ok)
{
    // *ok starts as true and is set to false only when every conversion below fails. Numbers and
    // other types never convert.
    if (ok) *ok = true;
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // The forms the data files store, read by hand first: the format parsers ask for the
        // time zone at every try.
        QDate d = isoDateText(s);
        if (d.isValid()) return QDateTime(d, QTime(0, 0));
        QTime t;
        if (vdb::isoDateTimeText(s, &d, &t)) return QDateTime(d, t);
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!dt.isValid()) {
            d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
        if (dt.isValid()) return dt;
    }
    if (ok) *ok = false;
    return QDateTime();
}

QString formatDateTimeValue(const QVariant &v, const QString &pattern)
{
    // A pattern longer than the limit is not used; the value is shown as plain text.
    if (pattern.size() > kMaxFormatPatternChars) return valueToText(v);
    QString pat = pattern;
    // An upper-case M or H marks a Qt pattern, used as it stands. Anything else is translated
    // letter run by letter run.
    const bool qtStyle = pat.contains(QLatin1Char('M')) || pat.contains(QLatin1Char('H'));
    if (!qtStyle) {
        // Delphi style: m after an hour means minutes, n is minutes, h is the hour.
        QString out;
        bool afterHour = false;
        for (int i = 0; i < pat.size();) {
            const QChar c = pat[i];
            int j = i;
            while (j < pat.size() && pat[j] == c) ++j;
            const int len = j - i;
            const QChar lc = c.toLower();
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                int k = pat.indexOf(c, i + 1);
                if (k < 0) k = pat.size() - 1;
                out += QLatin1Char('\'') + pat.mid(i + 1, k - i - 1) + QLatin1Char('\'');
                i = k + 1;
                continue;
            }
            // m means month unless it follows an hour, so "dd/mm/yyyy hh:mm" becomes "dd/MM/yyyy
            // HH:mm". n always means minutes.
            if (lc == QLatin1Char('m')) {
                out += QString(len, afterHour ? QLatin1Char('m') : QLatin1Char('M'));
                afterHour = false;
            } else if (lc == QLatin1Char('n')) {
                out += QString(len, QLatin1Char('m'));
            } else if (lc == QLatin1Char('h')) {
                out += QString(len, QLatin1Char('H'));
                afterHour = true;
            } else if (lc == QLatin1Char('y') || lc == QLatin1Char('d') || lc == QLatin1Char('s') || lc == QLatin1Char('z')) {
                out += QString(len, lc);
                // Years and days clear the after-hour state, seconds keep it, and z keeps it only
                // if it was already set.
                if (lc != QLatin1Char('s')) afterHour = afterHour && lc == QLatin1Char('z');
            } else if (c.isLetter()) {
                // Other letters are quoted so Qt prints them literally instead of reading them as
                // fields.
                out += QLatin1Char('\'') + pat.mid(i, len) + QLatin1Char('\'');
            } else {
                out += pat.mid(i, len);
            }
            i = j;
        }
        pat = out;
    }
    // A date alone in a pattern of the date alone: written from the date, with no date-time
    // (and no time zone) made for it.
    const QDate date = dateOnly(v);
    // A date with a pattern that shows no time is printed from the QDate itself, with no date-time
    // or time zone involved.
    if (date.isValid() && dateOnlyPattern(pat)) return date.toString(pat);
    bool ok = false;
    const QDateTime dt = toDateTime(v, &ok);
    // A value that cannot be read as a date-time is shown as ordinary text instead of an empty
    // string.
    if (!ok) return valueToText(v);
    return dt.toString(pat);
}

// ---------------------------------------------------------------------------------------
// Evaluation

namespace {

bool isStringish(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar;
}
bool isDateish(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    // Two nulls are equal. A null beside a number counts as 0, so null = 0 is true.
    if (an && bn) return 0;
    if ((isNumeric(a) || an) && (isNumeric(b) || bn)) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // If either side is a date, both are read with toDateTime.
    if (isDateish(a) || isDateish(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Everything else compares as text, case-sensitively. So the number 10 against the text "9"
    // compares "10" with "9" and comes out smaller.
    return QString::compare(valueToText(a), valueToText(b));
}

QString outOfIntegerRange(const QString &what)
{
    return QStringLiteral("%1 的数值不是整数范围内的数").arg(what);
}

// The whole number an integer operation works on (the fraction dropped); false, with the
// problem noted, for a value that is no number or lies beyond the 64-bit range.
bool integerOperand(double d, const QString &what, EvalContext &ctx, qint64 *out)
{
    // The fraction is dropped first, so 7.9 works as 7. NaN, infinities and values beyond the
    // 64-bit range are noted and refused.
    if (wholeNumber(std::trunc(d), out)) return true;
    ctx.note(outOfIntegerRange(what));
    return false;
}

QVariant integerDivision(const QString &op, double x, double y, EvalContext &ctx)
{
    qint64 a = 0, b = 0;
    if (!integerOperand(x, op, ctx, &a) || !integerOperand(y, op, ctx, &b)) return QVariant();
    // Division by zero yields 0 without a note, matching "/", which also gives 0 for a zero
    // divisor.
    if (b == 0) return qlonglong(0);
    const bool mod = op == QLatin1String("mod");
    if (a == std::numeric_limits<qint64>::min() && b == -1) {
        // the one quotient beyond the range; its remainder is 0
        if (mod) return qlonglong(0);
        ctx.note(outOfIntegerRange(op));
        return QVariant();
    }
    // C++ truncating division applies: -7 div 2 is -3 and -7 mod 2 is -1.
    return qlonglong(mod ? a % b : a / b);
}

// A position or a length in a text: any number, clamped to what a text can hold.
constexpr int kTextPositionLimit = std::numeric_limits<int>::max() / 2;

QVariant builtin(const QString &upper, const QVariantList &a, EvalContext &ctx, bool *known)
{
    *known = true;
    // A missing argument reads as an invalid QVariant, which becomes "" as text and 0 as a number.
    auto arg = [&](int i) { return i < a.size() ? a[i] : QVariant(); };
    auto str = [&](int i) { return valueToText(arg(i)); };
    // These functions take the pattern first and the value second. An over-long pattern is noted,
    // and the value comes back as plain text.
    if ((upper == QLatin1String("FORMATFLOAT") || upper == QLatin1String("FORMATDATETIME") || upper == QLatin1String("FORMAT"))
        && str(0).size() > kMaxFormatPatternChars) {
        ctx.note(formatPatternProblem(str(0)));
        return valueToText(arg(1));
    }
    if (upper == QLatin1String("FORMATFLOAT")) return formatNumber(toNumber(arg(1)), str(0));
    if (upper == QLatin1String("FORMATDATETIME")) return formatDateTimeValue(arg(1), str(0));
    if (upper == QLatin1String("FORMAT")) {
        // Format('%2.2f', [x]) arrives as Format(fmt, x)
        return formatNumber(toNumber(arg(1)), str(0));
    }
    if (upper == QLatin1String("COPY")) {
        const double startNumber = toNumber(arg(1)), countNumber = toNumber(arg(2));
        if (std::isnan(startNumber) || std::isnan(countNumber)) {
            ctx.note(QStringLiteral("Copy 的位置或长度不是数"));
            return QString();
        }
        // a start or a count beyond the text reads as far as the text goes
        const int start = clampedInt(startNumber, -1, kTextPositionLimit);
        const int count = clampedInt(countNumber, -1, kTextPositionLimit);
        const QString s = str(0);
        // Positions start at 1: Copy('abcdef', 2, 3) gives "bcd". A start below 1 or past the end,
        // or a count of zero or less, gives an empty text.
        if (start < 1 || count <= 0 || start > s.size()) return QString();
        return s.mid(start - 1, count);
    }
    if (upper == QLatin1String("LENGTH")) return qlonglong(str(0).size());
    // Searches for the first argument inside the second and returns a 1-based position, or 0 when
    // it is absent.
    if (upper == QLatin1String("POS")) return qlonglong(str(1).indexOf(str(0)) + 1);
    if (upper == QLatin1String("UPPERCASE")) return str(0).toUpper();
    if (upper == QLatin1String("LOWERCASE")) return str(0).toLower();
    if (upper == QLatin1String("TRIM")) return str(0).trimmed();
    if (upper == QLatin1String("INTTOSTR")) {
        qint64 i = 0;
        return integerOperand(toNumber(arg(0)), QStringLiteral("IntToStr"), ctx, &i) ? QVariant(QString::number(i)) : QVariant();
    }
    if (upper == QLatin1String("FLOATTOSTR")) return generalNumber(toNumber(arg(0)));
    if (upper == QLatin1String("STRTOFLOAT") || upper == QLatin1String("STRTOINT") || upper == QLatin1String("VAL"))
        return toNumber(str(0));
    if (upper == QLatin1String("ROUND")) {
        // digits beyond what a double holds round nothing further
        const double digits = a.size() > 1 ? toNumber(arg(1)) : 0;
        if (std::isnan(digits)) {
            ctx.note(QStringLiteral("Round 的位数不是数"));
            return QVariant();
        }
        return roundHalfAway(toNumber(arg(0)), clampedInt(digits, -kMaxRoundDigits, kMaxRoundDigits));
    }
    if (upper == QLatin1String("ABS")) return std::fabs(toNumber(arg(0)));
    // Both truncate toward zero, so -2.7 gives -2. FRAC keeps the sign, so -2.75 gives -0.75.
    if (upper == QLatin1String("INT") || upper == QLatin1String("TRUNC")) return std::trunc(toNumber(arg(0)));
    if (upper == QLatin1String("FRAC")) {
        const double d = toNumber(arg(0));
        return d - std::trunc(d);
    }
    if (upper == QLatin1String("DATE")) return QDate::currentDate();
    if (upper == QLatin1String("NOW")) return QDateTime::currentDateTime();
    // TIME returns text rather than a time value, unlike DATE and NOW.
    if (upper == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (upper == QLatin1String("DATETOSTR")) return formatDateTimeValue(arg(0), QStringLiteral("yyyy-MM-dd"));
    if (upper == QLatin1String("TIMETOSTR")) return formatDateTimeValue(arg(0), QStringLiteral("HH:mm:ss"));
    if (upper == QLatin1String("ISNULL") || upper == QLatin1String("VARISNULL"))
        return !arg(0).isValid() || arg(0).isNull() || str(0).isEmpty();
    *known = false;
    return QVariant();
}

} // namespace

QVariant evaluate(const ExprPtr &e, EvalContext &ctx)
{
    if (!e) return QVariant();
    switch (e->kind) {
    case ExprNode::Const:
        return e->value;
    case ExprNode::Field: {
        bool ok = false;
        QVariant v = ctx.fieldValue(e->dataset, e->name, &ok);
        // The context's value is returned even for an unknown field; the note only records the
        // problem.
        if (!ok) ctx.note(QStringLiteral("未知的字段 %1.\"%2\"").arg(e->dataset, e->name));
        return v;
    }
    case ExprNode::Variable: {
        bool ok = false;
        QVariant v = ctx.variable(e->name, &ok);
        if (!ok) ctx.note(QStringLiteral("未知的变量 %1").arg(e->name));
        return v;
    }
    case ExprNode::Unary: {
        const QVariant v = evaluate(e->args.value(0), ctx);
        if (e->name == QLatin1String("not")) return !v.toBool();
        return -toNumber(v);
    }
    case ExprNode::Binary: {
        const QString &op = e->name;
        // and and or short-circuit. When the left side decides, the right side is never evaluated,
        // so its notes and aggregates do not run.
        if (op == QLatin1String("and")) return evaluate(e->args[0], ctx).toBool() && evaluate(e->args[1], ctx).toBool();
        if (op == QLatin1String("or")) return evaluate(e->args[0], ctx).toBool() || evaluate(e->args[1], ctx).toBool();
        const QVariant a = evaluate(e->args[0], ctx);
        const QVariant b = evaluate(e->args[1], ctx);
        if (op == QLatin1String("+")) {
            // If either side is text or a date, + joins the text forms, so 1 + 'a' gives "1a".
            // Otherwise both sides are added as numbers.
            if (isStringish(a) || isStringish(b) || isDateish(a) || isDateish(b))
                return valueToText(a) + valueToText(b);
            return toNumber(a) + toNumber(b);
        }
        if (op == QLatin1String("-")) return toNumber(a) - toNumber(b);
        if (op == QLatin1String("*")) return toNumber(a) * toNumber(b);
        if (op == QLatin1String("/")) {
            const double d = toNumber(b);
            // Division by zero gives 0.0 without a note.
            return d == 0 ? QVariant(0.0) : QVariant(toNumber(a) / d);
        }
        if (op == QLatin1String("div") || op == QLatin1String("mod")) return integerDivision(op, toNumber(a), toNumber(b), ctx);
        const int c = compareValues(a, b);
        if (op == QLatin1String("=")) return c == 0;
        if (op == QLatin1String("<>")) return c != 0;
        if (op == QLatin1String("<")) return c < 0;
        if (op == QLatin1String(">")) return c > 0;
        if (op == QLatin1String("<=")) return c <= 0;
        if (op == QLatin1String(">=")) return c >= 0;
        return QVariant();
    }
    case ExprNode::Call: {
        const QString upper = e->name.toUpper();
        if (isAggregateName(upper)) {
            QString band;
            ExprPtr arg = e->args.value(0);
            // The optional second argument names a band, either as a bare name or as a string
            // constant. Any other kind leaves the band empty.
            if (e->args.size() > 1) {
                const auto &b = e->args[1];
                if (b->kind == ExprNode::Variable) band = b->name;
                else if (b->kind == ExprNode::Const) band = b->value.toString();
            }
            // COUNT(BandName) counts the rows of that band.
            if (upper == QLatin1String("COUNT") && arg && arg->kind == ExprNode::Variable && e->args.size() == 1) {
                bool isVar = false;
                ctx.variable(arg->name, &isVar);
                if (!isVar) {
                    band = arg->name;
                    arg = nullptr;
                }
            }
            bool ok = false;
            QVariant v = ctx.aggregate(upper, arg, band, &ok);
            if (!ok) ctx.note(QStringLiteral("无法计算 %1").arg(e->name));
            return v;
        }
        // Only the chosen branch is evaluated. A missing branch yields an invalid value.
        if (upper == QLatin1String("IIF")) {
            const bool c = evaluate(e->args.value(0), ctx).toBool();
            return evaluate(e->args.value(c ? 1 : 2), ctx);
        }
        QVariantList args;
        args.reserve(e->args.size());
        for (const auto &a : e->args) args << evaluate(a, ctx);
        QVariant result;
        // Registered functions are tried before built-ins, so they can replace a built-in of the
        // same name. Aggregates and IIF are handled above and cannot be replaced.
        if (const FunctionRegistry *reg = ctx.functions())
            if (reg->call(e->name, args, &result)) return result;
        bool known = false;
        result = builtin(upper, args, ctx, &known);
        if (!known) ctx.note(QStringLiteral("未知的函数 %1").arg(e->name));
        return result;
    }
    }
    return QVariant();
}

} // namespace vrep
