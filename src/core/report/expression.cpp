/*
 * Parses and evaluates a small report formula language. A hand-written lexer and recursive-descent
 * parser turn text into an ExprNode tree, which eval walks against an EvalContext that supplies
 * field values and precomputed aggregate totals. Expression holds a parsed tree behind a shared
 * pointer and adds the source text to evaluation errors. TextTemplate splits text into literal
 * runs and bracketed expressions and formats each result. The rest holds value helpers shared by
 * both (numeric test, text conversion, number and date pattern formatting), a catalogue of
 * built-in functions, and two journal functions that work on names whose levels are separated by a
 * backtick.
 */
#include "core/report/expression.h"

#include "core/forms/floatformat.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace report {

namespace {

// Level boundary used by GETLEVEL and REPLACESEP; each backtick in the text counts as one
// boundary.
const QChar kSeparator = QLatin1Char('`');

// The match is exact, so the name must already be upper-cased, as the parser does for call names;
// "Sum" would not match.
bool isAggregateName(const QString &upper)
{
    return upper == QLatin1String("SUM") || upper == QLatin1String("COUNT")
           || upper == QLatin1String("AVG") || upper == QLatin1String("MIN")
           || upper == QLatin1String("MAX");
}

// ---------------------------------------------------------------------------
// Parsing

struct Token
{
    // One lexed token. Op covers the symbol operators and the keywords AND, OR, NOT and MOD.
    enum Kind { End, Number, String, Name, Op, LParen, RParen, Comma };
    Kind kind = End;
    // For operators and names this is the text the parser compares. For strings it is the raw
    // quoted source, used only in error messages.
    QString text;
    // Only Number and String tokens fill this: a qlonglong or double for numbers, the unescaped
    // text for strings.
    QVariant value;
    // Zero-based index of the token's first character, shown one-based in error messages.
    int pos = 0;
};

// Recursive-descent parser with one token of lookahead in m_tok. Each parse method starts on its
// first token and returns with m_tok on the token after what it consumed. Precedence from loosest
// to tightest: OR, AND, NOT, comparisons, + and -, * / MOD, unary sign, then literals,
// parenthesised groups, names and calls.
class Parser
{
public:
    explicit Parser(const QString &text)
        : m_text(text)
    {}

    // Primes the lookahead before parsing, then requires that the whole text was consumed: "1 2"
    // parses 1 and fails on the leftover "2".
    Result<std::unique_ptr<ExprNode>> parseAll()
    {
        if (Status st = next(); !st)
            return st.error();
        auto node = parseOr();
        if (!node)
            return node.error();
        if (m_tok.kind != Token::End)
            return fail(QStringLiteral(u"лишний текст «%1»").arg(m_tok.text));
        return std::move(*node);
    }

private:
    using NodeResult = Result<std::unique_ptr<ExprNode>>;

    // Reports the position of the current token, so the message points at where parsing stopped,
    // not at the start of the expression.
    Error fail(const QString &what) const
    {
        return makeError(QStringLiteral(u"Ошибка в выражении «%1»: %2 (позиция %3)")
                             .arg(m_text, what)
                             .arg(m_tok.pos + 1));
    }

    // Digits count as name characters, but next() tests for a digit first, so a name can only
    // start with a letter, "_", "#", "." or a double quote.
    static bool isNameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#')
               || c == QLatin1Char('.');
    }

    // Advances m_tok to the next token and m_pos past it; at the end of the text the token is End,
    // with pos equal to the text length. A failure leaves m_tok partly filled, so callers stop
    // parsing on any error.
    Status next()
    {
        const int n = int(m_text.size());
        while (m_pos < n && m_text[m_pos].isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.pos = m_pos;
        if (m_pos >= n)
            return {};
        const QChar c = m_text[m_pos];
        // Number literals are unsigned; a leading minus is a unary operator handled by parseUnary.
        if (c.isDigit()) {
            int end = m_pos;
            while (end < n && m_text[end].isDigit())
                ++end;
            bool isFloat = false;
            // A fraction needs a digit after the dot. "12.5" is one double, while in "12.x" the
            // dot starts a name, giving Number 12 then Name ".x".
            if (end + 1 < n && m_text[end] == QLatin1Char('.') && m_text[end + 1].isDigit()) {
                isFloat = true;
                ++end;
                while (end < n && m_text[end].isDigit())
                    ++end;
            }
            const QString digits = m_text.mid(m_pos, end - m_pos);
            m_tok.kind = Token::Number;
            m_tok.text = digits;
            if (isFloat) {
                m_tok.value = digits.toDouble();
            } else {
                bool ok = false;
                const qlonglong v = digits.toLongLong(&ok);
                // An integer that overflows qlonglong, such as a 25-digit literal, falls back to a
                // double instead of failing.
                m_tok.value = ok ? QVariant(v) : QVariant(digits.toDouble());
            }
            m_pos = end;
            return {};
        }
        // Single-quoted string literal; a doubled quote inside stands for one quote, so 'it''s'
        // yields it's.
        if (c == QLatin1Char('\'')) {
            QString s;
            int i = m_pos + 1;
            for (;;) {
                if (i >= n) {
                    // Lets the error message show the unterminated literal; the reported position
                    // is that of the opening quote.
                    m_tok.text = m_text.mid(m_pos);
                    return fail(QStringLiteral(u"не закрыта кавычка"));
                }
                if (m_text[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && m_text[i + 1] == QLatin1Char('\'')) {
                        s += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                s += m_text[i++];
            }
            m_tok.kind = Token::String;
            m_tok.value = s;
            m_tok.text = m_text.mid(m_pos, i + 1 - m_pos);
            m_pos = i + 1;
            return {};
        }
        if (isNameChar(c) || c == QLatin1Char('"')) {
            // A name: letters, digits, "_", "#", "." and "quoted" parts
            // (DM.GRQuery."NUM").
            QString name;
            int i = m_pos;
            while (i < n) {
                // The quoted part is copied without its quotes and may hold spaces or operator
                // characters.
                if (m_text[i] == QLatin1Char('"')) {
                    const int close = m_text.indexOf(QLatin1Char('"'), i + 1);
                    if (close < 0)
                        return fail(QStringLiteral(u"не закрыта кавычка"));
                    name += m_text.mid(i + 1, close - i - 1);
                    i = close + 1;
                } else if (isNameChar(m_text[i])) {
                    name += m_text[i++];
                } else {
                    break;
                }
            }
            m_tok.kind = Token::Name;
            m_tok.text = name;
            m_pos = i;
            const QString upper = name.toUpper();
            // Keywords are matched without regard to case, and their text is upper-cased so isOp
            // and parseLevel can compare fixed spellings. These words can therefore never be used
            // as plain names.
            if (upper == QLatin1String("AND") || upper == QLatin1String("OR")
                || upper == QLatin1String("NOT") || upper == QLatin1String("MOD")) {
                m_tok.kind = Token::Op;
                m_tok.text = upper;
            }
            return {};
        }
        m_tok.text = QString(c);
        switch (c.unicode()) {
        case '(':
            m_tok.kind = Token::LParen;
            break;
        case ')':
            m_tok.kind = Token::RParen;
            break;
        case ',':
            m_tok.kind = Token::Comma;
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '=':
            m_tok.kind = Token::Op;
            break;
        case '<':
        case '>':
            m_tok.kind = Token::Op;
            // The two-character operators <=, >= and <> are merged into one token; ">" followed by
            // "<" stays two tokens.
            if (m_pos + 1 < n
                && (m_text[m_pos + 1] == QLatin1Char('=')
                    || (c == QLatin1Char('<') && m_text[m_pos + 1] == QLatin1Char('>')))) {
                m_tok.text += m_text[m_pos + 1];
                ++m_pos;
            }
            break;
        default:
            return fail(QStringLiteral(u"недопустимый знак «%1»").arg(c));
        }
        ++m_pos;
        return {};
    }

    // Only Op tokens match, so a string literal reading NOT is never taken as the operator.
    bool isOp(const char *op) const
    {
        return m_tok.kind == Token::Op && m_tok.text == QLatin1String(op);
    }

    // Takes ownership of both operands; the operator text becomes the node name that eval
    // dispatches on.
    static std::unique_ptr<ExprNode>
    binary(const QString &op, std::unique_ptr<ExprNode> a, std::unique_ptr<ExprNode> b)
    {
        auto node = std::make_unique<ExprNode>();
        node->type = ExprNode::Type::Binary;
        node->name = op;
        node->args.push_back(std::move(a));
        node->args.push_back(std::move(b));
        return node;
    }

    // Parses one left-associative precedence level, where Sub is the next tighter level, called
    // through a member pointer. "a - b - c" becomes (a - b) - c. Comparisons chain the same way,
    // so "1 < 2 < 3" compares the Bool result of 1 < 2 with 3.
    template<typename Sub>
    NodeResult parseLevel(const QStringList &ops, Sub sub)
    {
        auto left = (this->*sub)();
        if (!left)
            return left;
        std::unique_ptr<ExprNode> node = std::move(*left);
        while (m_tok.kind == Token::Op && ops.contains(m_tok.text)) {
            const QString op = m_tok.text;
            // The operator is consumed before the right operand is parsed, so errors on the right
            // report the operand's position.
            if (Status st = next(); !st)
                return st.error();
            auto right = (this->*sub)();
            if (!right)
                return right;
            node = binary(op, std::move(node), std::move(*right));
        }
        return node;
    }

    NodeResult parseOr() { return parseLevel({QStringLiteral("OR")}, &Parser::parseAnd); }
    NodeResult parseAnd() { return parseLevel({QStringLiteral("AND")}, &Parser::parseNot); }
    // NOT binds looser than comparisons, so "NOT a = b" means NOT (a = b). The recursion allows
    // "NOT NOT x".
    NodeResult parseNot()
    {
        if (isOp("NOT")) {
            if (Status st = next(); !st)
                return st.error();
            auto operand = parseNot();
            if (!operand)
                return operand;
            auto node = std::make_unique<ExprNode>();
            node->type = ExprNode::Type::Unary;
            node->name = QStringLiteral("NOT");
            node->args.push_back(std::move(*operand));
            return node;
        }
        return parseCompare();
    }
    NodeResult parseCompare()
    {
        return parseLevel({QStringLiteral("="),
                           QStringLiteral("<>"),
                           QStringLiteral("<"),
                           QStringLiteral(">"),
                           QStringLiteral("<="),
                           QStringLiteral(">=")},
                          &Parser::parseAdd);
    }
    NodeResult parseAdd()
    {
        return parseLevel({QStringLiteral("+"), QStringLiteral("-")}, &Parser::parseMul);
    }
    NodeResult parseMul()
    {
        return parseLevel({QStringLiteral("*"), QStringLiteral("/"), QStringLiteral("MOD")},
                          &Parser::parseUnary);
    }
    // Unary signs bind tighter than *, so "-2 * 3" is (-2) * 3, and they nest, as in "- -5".
    NodeResult parseUnary()
    {
        if (isOp("-") || isOp("+")) {
            const QString op = m_tok.text;
            if (Status st = next(); !st)
                return st.error();
            auto operand = parseUnary();
            if (!operand)
                return operand;
            auto node = std::make_unique<ExprNode>();
            node->type = ExprNode::Type::Unary;
            node->name = op;
            node->args.push_back(std::move(*operand));
            return node;
        }
        return parsePrimary();
    }
    NodeResult parsePrimary()
    {
        // Filled for the literal, name and call cases; the parenthesised case returns the inner
        // tree and drops this node.
        auto node = std::make_unique<ExprNode>();
        switch (m_tok.kind) {
        case Token::Number:
        case Token::String:
            node->type = ExprNode::Type::Literal;
            node->value = m_tok.value;
            if (Status st = next(); !st)
                return st.error();
            return node;
        case Token::LParen: {
            if (Status st = next(); !st)
                return st.error();
            auto inner = parseOr();
            if (!inner)
                return inner;
            if (m_tok.kind != Token::RParen)
                return fail(QStringLiteral(u"ожидается «)»"));
            if (Status st = next(); !st)
                return st.error();
            // Parentheses leave no node of their own; the inner tree is returned directly.
            return inner;
        }
        case Token::Name: {
            const QString name = m_tok.text;
            if (Status st = next(); !st)
                return st.error();
            // A name becomes a call only when "(" is the very next token. Plain names keep their
            // case for lookup, while call names are upper-cased for dispatch.
            if (m_tok.kind != Token::LParen) {
                node->type = ExprNode::Type::Name;
                node->name = name;
                return node;
            }
            node->type = ExprNode::Type::Call;
            node->name = name.toUpper();
            if (Status st = next(); !st)
                return st.error();
            // "f()" produces a call with no arguments. A trailing comma, as in "f(a,)", fails in
            // parsePrimary on the ")".
            if (m_tok.kind != Token::RParen) {
                for (;;) {
                    auto arg = parseOr();
                    if (!arg)
                        return arg;
                    node->args.push_back(std::move(*arg));
                    if (m_tok.kind == Token::Comma) {
                        if (Status st = next(); !st)
                            return st.error();
                        continue;
                    }
                    if (m_tok.kind != Token::RParen)
                        return fail(QStringLiteral(u"ожидается «)» или «,»"));
                    break;
                }
            }
            // Consumes the closing parenthesis of the argument list.
            if (Status st = next(); !st)
                return st.error();
            return node;
        }
        case Token::End:
            return fail(QStringLiteral(u"выражение не закончено"));
        default:
            return fail(QStringLiteral(u"неожиданный знак «%1»").arg(m_tok.text));
        }
    }

    // Whole source text, kept for error messages.
    QString m_text;
    // Index of the next unread character in m_text.
    int m_pos = 0;
    Token m_tok;
};

// ---------------------------------------------------------------------------
// Evaluation

Error evalError(const QString &what)
{
    return makeError(what);
}

// Three-way comparison. Two numbers, or two dates and date-times (a QDate counts as midnight),
// give -1, 0 or 1. Any other pair, including a number against a string, compares as case-sensitive
// text with QString::compare's sign: 10 against '9' is negative because "1" sorts before "9".
int compareValues(const QVariant &a, const QVariant &b)
{
    if (isNumeric(a) && isNumeric(b)) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const auto isDate = [](const QVariant &v) {
        const int t = v.typeId();
        return t == QMetaType::QDateTime || t == QMetaType::QDate;
    };
    if (isDate(a) && isDate(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(toText(a), toText(b));
}

// Bool values stand for themselves, and numbers are true when non-zero. Anything else is true when
// its text is non-empty and is not "false" in any case, so null is false while the string '0' is
// true.
bool truthy(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v))
        return toNumber(v) != 0;
    const QString s = toText(v);
    return !s.isEmpty() && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Whole results come back as qlonglong so they print without a fraction: 4.0 becomes 4. Values
// like 2.5, NaN, infinities and magnitudes of 9e15 or more stay double; 9e15 lies just under 2^53,
// within which doubles hold every integer exactly.
QVariant numberResult(double v)
{
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15)
        return QVariant(qlonglong(v));
    return QVariant(v);
}

Result<QVariant> evalCall(const ExprNode *node, EvalContext &ctx);

// Evaluates a tree recursively; the first error anywhere stops evaluation and is passed back up
// unchanged.
Result<QVariant> eval(const ExprNode *node, EvalContext &ctx)
{
    switch (node->type) {
    case ExprNode::Type::Literal:
        return node->value;
    case ExprNode::Type::Name: {
        QVariant v;
        // The context is asked first, so a field named DATE or TIME shadows the built-in values
        // below.
        if (ctx.resolveName(node->name, &v))
            return v;
        // Functions without arguments may be written without parentheses.
        const QString upper = node->name.toUpper();
        if (upper == QLatin1String("DATE"))
            return QVariant(QDate::currentDate());
        if (upper == QLatin1String("TIME"))
            return QVariant(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
        return evalError(QStringLiteral(u"неизвестное имя «%1»").arg(node->name));
    }
    case ExprNode::Type::Unary: {
        auto v = eval(node->args[0].get(), ctx);
        if (!v)
            return v;
        // NOT accepts any value through truthy, but the signs require a numeric operand; "+x"
        // still normalises x through numberResult.
        if (node->name == QLatin1String("NOT"))
            return QVariant(!truthy(*v));
        if (!isNumeric(*v))
            return evalError(QStringLiteral(u"«%1» не число").arg(toText(*v)));
        return node->name == QLatin1String("-") ? numberResult(-toNumber(*v))
                                                : numberResult(toNumber(*v));
    }
    case ExprNode::Type::Binary: {
        const QString &op = node->name;
        auto a = eval(node->args[0].get(), ctx);
        if (!a)
            return a;
        // AND and OR skip the right operand when the left one decides the result, so errors there
        // are never raised. Otherwise the result is the right operand's truthiness as a Bool.
        if (op == QLatin1String("AND") && !truthy(*a))
            return QVariant(false);
        if (op == QLatin1String("OR") && truthy(*a))
            return QVariant(true);
        auto b = eval(node->args[1].get(), ctx);
        if (!b)
            return b;
        if (op == QLatin1String("AND") || op == QLatin1String("OR"))
            return QVariant(truthy(*b));
        if (op == QLatin1String("="))
            return QVariant(compareValues(*a, *b) == 0);
        if (op == QLatin1String("<>"))
            return QVariant(compareValues(*a, *b) != 0);
        if (op == QLatin1String("<"))
            return QVariant(compareValues(*a, *b) < 0);
        if (op == QLatin1String(">"))
            return QVariant(compareValues(*a, *b) > 0);
        if (op == QLatin1String("<="))
            return QVariant(compareValues(*a, *b) <= 0);
        if (op == QLatin1String(">="))
            return QVariant(compareValues(*a, *b) >= 0);
        // "+" concatenates when either side is not numeric: 'a' + 1 gives "a1", and True + 1 gives
        // "True1" because Bool does not count as numeric.
        if (op == QLatin1String("+") && !(isNumeric(*a) && isNumeric(*b)))
            return QVariant(toText(*a) + toText(*b));
        for (const QVariant *v : {&*a, &*b}) {
            if (!isNumeric(*v))
                return evalError(QStringLiteral(u"«%1» не число").arg(toText(*v)));
        }
        const double x = toNumber(*a), y = toNumber(*b);
        if (op == QLatin1String("+"))
            return numberResult(x + y);
        if (op == QLatin1String("-"))
            return numberResult(x - y);
        if (op == QLatin1String("*"))
            return numberResult(x * y);
        // Reached only for "/" and MOD, so both fail on a zero divisor: 5 / 0 and 5 MOD 0 are
        // errors, not infinities.
        if (y == 0)
            return evalError(QStringLiteral(u"деление на ноль"));
        if (op == QLatin1String("/"))
            return numberResult(x / y);
        // MOD truncates both operands first and keeps the sign of the dividend: 7.9 MOD 3 gives 1,
        // and -7 MOD 3 gives -1.
        return numberResult(std::fmod(std::trunc(x), std::trunc(y)));
    }
    case ExprNode::Type::Call:
        return evalCall(node, ctx);
    }
    // Reached only for a node type not listed above; yields an invalid QVariant.
    return QVariant();
}

// Checks the argument count against an inclusive range, and words the message for an exact count
// when min equals max.
Status expectArgs(const ExprNode *node, int min, int max)
{
    const int n = int(node->args.size());
    if (n < min || n > max) {
        return makeError(
            min == max ? QStringLiteral(u"функции %1 нужно аргументов: %2").arg(node->name).arg(min)
                       : QStringLiteral(u"функции %1 нужно от %2 до %3 аргументов")
                             .arg(node->name)
                             .arg(min)
                             .arg(max));
    }
    return {};
}

// Dispatches a call by its upper-cased name in a fixed order: aggregates, journal functions, IIF,
// DATE and TIME, then the functions whose arguments are all evaluated up front.
Result<QVariant> evalCall(const ExprNode *node, EvalContext &ctx)
{
    const QString &f = node->name;
    if (isAggregateName(f)) {
        // COUNT accepts zero or one argument; the other aggregates take exactly one.
        if (Status st = expectArgs(node, f == QLatin1String("COUNT") ? 0 : 1, 1); !st)
            return st.error();
        QVariant v;
        // The value comes from the context for this exact node; when the context returns false,
        // the error below is reported.
        if (!ctx.aggregateValue(node, &v))
            return evalError(QStringLiteral(u"итог %1 здесь не считается: он ставится в подвал "
                                            u"группы, данных, страницы или отчета")
                                 .arg(f));
        return v;
    }
    const int journalNumber = JournalFunctionLibrary::functionNumber(f);
    if (journalNumber >= 0) {
        if (Status st = expectArgs(node, 2, 2); !st)
            return st.error();
        QList<JournalFunctionLibrary::Argument> args;
        for (const auto &a : node->args) {
            const ExprNode *arg = a.get();
            // Arguments are passed as thunks, so the library decides which to evaluate and in what
            // order. They capture the node and ctx by reference, so they must not outlive this
            // call.
            args.append([arg, &ctx]() { return eval(arg, ctx); });
        }
        return JournalFunctionLibrary::call(journalNumber, args);
    }
    if (f == QLatin1String("IIF")) {
        if (Status st = expectArgs(node, 3, 3); !st)
            return st.error();
        auto cond = eval(node->args[0].get(), ctx);
        if (!cond)
            return cond;
        // Only the chosen branch is evaluated, so IIF(x = 0, 0, 1 / x) never divides by zero.
        return eval(node->args[truthy(*cond) ? 1 : 2].get(), ctx);
    }
    if (f == QLatin1String("DATE") || f == QLatin1String("TIME")) {
        if (Status st = expectArgs(node, 0, 0); !st)
            return st.error();
        if (f == QLatin1String("DATE"))
            return QVariant(QDate::currentDate());
        return QVariant(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    }
    // Every argument is evaluated before the name is checked, so an error in an argument is
    // reported even for an unknown function.
    QList<QVariant> values;
    for (const auto &a : node->args) {
        auto v = eval(a.get(), ctx);
        if (!v)
            return v;
        values.append(*v);
    }
    // Reads argument i, counted from zero, as a number; the error message counts from one.
    const auto number = [&](int i, double *out) -> Status {
        if (!isNumeric(values[i]))
            return makeError(QStringLiteral(u"аргумент %1 функции %2 не число: «%3»")
                                 .arg(i + 1)
                                 .arg(f, toText(values[i])));
        *out = toNumber(values[i]);
        return {};
    };
    if (f == QLatin1String("FORMATFLOAT")) {
        if (Status st = expectArgs(node, 2, 2); !st)
            return st.error();
        double v = 0;
        if (Status st = number(1, &v); !st)
            return st.error();
        return QVariant(formatFloatPattern(toText(values[0]), v));
    }
    if (f == QLatin1String("FORMATDATETIME")) {
        if (Status st = expectArgs(node, 2, 2); !st)
            return st.error();
        // A null date yields empty text rather than an error.
        if (values[1].isNull())
            return QVariant(QString());
        QDateTime dt = values[1].toDateTime();
        // Text that QVariant cannot convert is parsed as an ISO 8601 date-time.
        if (!dt.isValid())
            dt = QDateTime::fromString(toText(values[1]), Qt::ISODate);
        if (!dt.isValid())
            return evalError(QStringLiteral(u"аргумент 2 функции FORMATDATETIME не дата: «%1»")
                                 .arg(toText(values[1])));
        return QVariant(formatDateTimePattern(toText(values[0]), dt));
    }
    if (f == QLatin1String("UPPER") || f == QLatin1String("LOWER") || f == QLatin1String("TRIM")
        || f == QLatin1String("LENGTH")) {
        if (Status st = expectArgs(node, 1, 1); !st)
            return st.error();
        const QString s = toText(values[0]);
        if (f == QLatin1String("UPPER"))
            return QVariant(s.toUpper());
        if (f == QLatin1String("LOWER"))
            return QVariant(s.toLower());
        if (f == QLatin1String("TRIM"))
            return QVariant(s.trimmed());
        // Counts UTF-16 code units, the unit of QString::size.
        return QVariant(qlonglong(s.size()));
    }
    if (f == QLatin1String("COPY")) {
        if (Status st = expectArgs(node, 3, 3); !st)
            return st.error();
        double start = 0, count = 0;
        if (Status st = number(1, &start); !st)
            return st.error();
        if (Status st = number(2, &count); !st)
            return st.error();
        const QString s = toText(values[0]);
        // The start is one-based, clamped to at least 1, and fractions are truncated.
        // COPY('abcdef', 2, 3) gives "bcd", and COPY('abcdef', 0, 2) gives "ab".
        const qsizetype from = qMax<qsizetype>(1, qsizetype(start));
        // A count of zero or less, or a start past the end, gives empty text: COPY('abc', 5, 1) is
        // "".
        if (count <= 0 || from > s.size())
            return QVariant(QString());
        return QVariant(s.mid(from - 1, qsizetype(count)));
    }
    return evalError(QStringLiteral(u"неизвестная функция %1").arg(f));
}

// Pre-order walk that does not enter an aggregate's arguments, so for MAX(SUM(y)) only the MAX
// call is visited.
void walk(const ExprNode *node, const std::function<void(const ExprNode *)> &fn)
{
    if (!node)
        return;
    fn(node);
    if (node->isAggregate())
        return;
    for (const auto &a : node->args)
        walk(a.get(), fn);
}

} // namespace

// Only calls count: a bare SUM without parentheses is a Name node and is not an aggregate.
bool ExprNode::isAggregate() const
{
    return type == Type::Call && isAggregateName(name);
}

// The tree is moved into a shared pointer to const, so copies of an Expression share one immutable
// tree.
Result<Expression> Expression::parse(const QString &text)
{
    Parser parser(text);
    auto root = parser.parseAll();
    if (!root)
        return root.error();
    Expression e;
    e.m_root = std::shared_ptr<const ExprNode>(std::move(*root));
    e.m_text = text;
    return e;
}

Result<QVariant> Expression::evaluate(EvalContext &context) const
{
    // A default-constructed Expression has no tree and evaluates to an invalid QVariant rather
    // than failing.
    if (!m_root)
        return QVariant();
    auto v = eval(m_root.get(), context);
    if (!v)
        return makeError(
            QStringLiteral(u"Ошибка в выражении «%1»: %2").arg(m_text, v.error().message));
    return v;
}

// Evaluates any node against the context, without the text prefix that evaluate adds.
Result<QVariant> Expression::evaluateNode(const ExprNode *node, EvalContext &context)
{
    return eval(node, context);
}

// Visits only the outermost aggregate calls, because walk does not enter aggregate arguments.
void Expression::forEachAggregate(const std::function<void(const ExprNode *)> &fn) const
{
    walk(m_root.get(), [&fn](const ExprNode *n) {
        if (n->isAggregate())
            fn(n);
    });
}

// Unlike walk, this visit also enters aggregate arguments, so a name inside SUM(...) counts. The
// name match ignores case.
bool Expression::usesName(const QString &name) const
{
    bool found = false;
    std::function<void(const ExprNode *)> visit = [&](const ExprNode *n) {
        if (n->type == ExprNode::Type::Name && n->name.compare(name, Qt::CaseInsensitive) == 0)
            found = true;
        for (const auto &a : n->args)
            visit(a.get());
    };
    if (m_root)
        visit(m_root.get());
    return found;
}

// ---------------------------------------------------------------------------

Result<TextTemplate> TextTemplate::parse(const QString &text)
{
    // Splits text into alternating literal and expression segments. "Total: [SUM(x)] pcs" gives
    // "Total: ", the SUM expression and " pcs". Text with no brackets gives one literal segment,
    // and empty text gives none.
    TextTemplate t;
    QString literal;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (text[i] != QLatin1Char('[')) {
            literal += text[i++];
            continue;
        }
        // The matching "]", past quoted texts and nested brackets.
        int depth = 0;
        int j = i;
        QChar quote;
        for (; j < n; ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0)
                break;
        }
        // Also reached when a quote inside the brackets is never closed, because the scan then
        // runs to the end.
        if (j >= n)
            return makeError(QStringLiteral(u"Не закрыта скобка «]» в тексте «%1»").arg(text));
        const QString inner = text.mid(i + 1, j - i - 1);
        auto expr = Expression::parse(inner);
        if (!expr)
            return expr.error();
        // Pending literal text is flushed first so segments keep source order; adjacent
        // expressions get no empty literal between them.
        if (!literal.isEmpty()) {
            t.m_segments.append({literal, {}});
            literal.clear();
        }
        t.m_segments.append({QString(), *expr});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_segments.append({literal, {}});
    return t;
}

// True when at least one segment holds an expression.
bool TextTemplate::hasExpressions() const
{
    for (const Segment &s : m_segments) {
        if (!s.expression.isEmpty())
            return true;
    }
    return false;
}

Result<QString> TextTemplate::evaluate(EvalContext &context,
                                       const QString &displayFormat,
                                       QVariant *singleValue) const
{
    // When the template is exactly one expression, singleValue receives the raw value with its
    // type. Otherwise it receives the joined text, which is empty for a template with no segments.
    if (m_segments.size() == 1 && !m_segments[0].expression.isEmpty()) {
        auto v = m_segments[0].expression.evaluate(context);
        if (!v)
            return v.error();
        if (singleValue)
            *singleValue = *v;
        return formatValue(*v, displayFormat);
    }
    QString out;
    for (const Segment &s : m_segments) {
        if (s.expression.isEmpty()) {
            out += s.literal;
            continue;
        }
        auto v = s.expression.evaluate(context);
        if (!v)
            return v.error();
        // The same display format applies to every expression in the template.
        out += formatValue(*v, displayFormat);
    }
    if (singleValue)
        *singleValue = out;
    return out;
}

void TextTemplate::forEachExpression(const std::function<void(const Expression &)> &fn) const
{
    for (const Segment &s : m_segments) {
        if (!s.expression.isEmpty())
            fn(s.expression);
    }
}

// ---------------------------------------------------------------------------

bool isNumeric(const QVariant &v)
{
    // Bool, char and string types are not numeric, so they never enter arithmetic; numbers stored
    // as text stay text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Callers test isNumeric first; for any other type, QVariant's own conversion applies.
double toNumber(const QVariant &v)
{
    return v.toDouble();
}

QString toText(const QVariant &v)
{
    // Null values become empty text, which also makes them false in truthy.
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Date-times at exactly midnight print as a date only.
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

// The display format is used only for numbers and dates; null values and other types ignore it and
// go through toText.
QString formatValue(const QVariant &value, const QString &displayFormat)
{
    if (displayFormat.isEmpty() || value.isNull())
        return toText(value);
    if (isNumeric(value))
        return formatFloatPattern(displayFormat, toNumber(value));
    const int t = value.typeId();
    if (t == QMetaType::QDateTime || t == QMetaType::QDate)
        return formatDateTimePattern(displayFormat, value.toDateTime());
    return toText(value);
}

QString formatFloatPattern(const QString &pattern, double value)
{
    // Uses the C locale, so the output does not depend on the system locale.
    return forms::formatFloat(pattern, value, QLocale::c());
}

QString formatDateTimePattern(const QString &pattern, const QDateTime &value)
{
    // Pascal letters: d dd ddd dddd, m mm (month; minutes after h), yy yyyy,
    // h hh, n nn (minutes), s ss, z zzz; 'quoted' text as written.
    QString out;
    // Walks the pattern in runs of one letter, compared without case; each run produces one field.
    const int n = int(pattern.size());
    bool afterHour = false;
    int i = 0;
    const QDate d = value.date();
    const QTime t = value.time();
    // Length of the run starting at i; "DDdd" is one run of four.
    const auto run = [&](QChar c) {
        int j = i;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        const QChar c = pattern[i].toLower();
        if (pattern[i] == QLatin1Char('\'') || pattern[i] == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the pattern as literal text, and the loop ends.
            const int close = pattern.indexOf(pattern[i], i + 1);
            const int end = close < 0 ? n : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const int len = run(c);
        switch (c.unicode()) {
        case 'd':
            // Day names come from the C locale, so they are in English.
            if (len >= 4)
                out += QLocale::c().dayName(d.dayOfWeek());
            else if (len == 3)
                out += QLocale::c().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += len == 2 ? QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))
                                : QString::number(d.day());
            afterHour = false;
            break;
        case 'm':
            // "m" means minutes when the last field before it was an hour; literal characters and
            // z in between keep that state. So "hh:mm" gives minutes, while "dd.mm" gives the
            // month.
            if (afterHour) {
                out += len >= 2 ? QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'))
                                : QString::number(t.minute());
            } else {
                out += len >= 2 ? QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'))
                                : QString::number(d.month());
            }
            afterHour = false;
            break;
        case 'y':
            // One or two y's give a two-digit year; three or more give the full year.
            out += len <= 2 ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                            : QString::number(d.year());
            afterHour = false;
            break;
        case 'h':
            out += len >= 2 ? QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'))
                            : QString::number(t.hour());
            afterHour = true;
            break;
        case 'n':
            out += len >= 2 ? QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'))
                            : QString::number(t.minute());
            afterHour = false;
            break;
        case 's':
            out += len >= 2 ? QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'))
                            : QString::number(t.second());
            afterHour = false;
            break;
        case 'z':
            out += len >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'))
                            : QString::number(t.msec());
            break;
        default:
            // Other characters, such as ":" or ".", are copied as a whole run and leave afterHour
            // unchanged, which lets "hh:mm" read minutes.
            out += pattern.mid(i, len);
            break;
        }
        i += len;
    }
    return out;
}

// ---------------------------------------------------------------------------

QList<FunctionInfo> builtinFunctions()
{
    // Each entry's text holds the call signature, a "/", then a description; the journal functions
    // are appended after the built-ins.
    const QString agg = QStringLiteral(u"Итоги");
    const QString str = QStringLiteral(u"Строки");
    const QString fmt = QStringLiteral(u"Форматирование");
    const QString other = QStringLiteral(u"Прочие");
    QList<FunctionInfo> list = {
        {agg,
         QStringLiteral("SUM"),
         QStringLiteral(u"SUM(<Выражение>)/Сумма значений по строкам полосы данных")},
        {agg, QStringLiteral("COUNT"), QStringLiteral(u"COUNT()/Число строк полосы данных")},
        {agg, QStringLiteral("AVG"), QStringLiteral(u"AVG(<Выражение>)/Среднее значение")},
        {agg, QStringLiteral("MIN"), QStringLiteral(u"MIN(<Выражение>)/Наименьшее значение")},
        {agg, QStringLiteral("MAX"), QStringLiteral(u"MAX(<Выражение>)/Наибольшее значение")},
        {other,
         QStringLiteral("IIF"),
         QStringLiteral(u"IIF(<Условие>,<Да>,<Нет>)/Значение по условию")},
        {fmt,
         QStringLiteral("FORMATFLOAT"),
         QStringLiteral(u"FORMATFLOAT(<Формат>,<Число>)/Число по формату")},
        {fmt,
         QStringLiteral("FORMATDATETIME"),
         QStringLiteral(u"FORMATDATETIME(<Формат>,<Дата>)/Дата по формату")},
        {str, QStringLiteral("UPPER"), QStringLiteral(u"UPPER(<Текст>)/Текст прописными буквами")},
        {str, QStringLiteral("LOWER"), QStringLiteral(u"LOWER(<Текст>)/Текст строчными буквами")},
        {str,
         QStringLiteral("COPY"),
         QStringLiteral(u"COPY(<Текст>,<Начало>,<Длина>)/Часть текста")},
        {str, QStringLiteral("LENGTH"), QStringLiteral(u"LENGTH(<Текст>)/Длина текста")},
        {str, QStringLiteral("TRIM"), QStringLiteral(u"TRIM(<Текст>)/Текст без пробелов по краям")},
        {other, QStringLiteral("DATE"), QStringLiteral(u"DATE/Текущая дата")},
        {other, QStringLiteral("TIME"), QStringLiteral(u"TIME/Текущее время")},
    };
    list += JournalFunctionLibrary::functions();
    return list;
}

const QString &JournalFunctionLibrary::category()
{
    // Function-local static, built once on first use.
    static const QString c = QStringLiteral(u"Для журналов");
    return c;
}

QList<FunctionInfo> JournalFunctionLibrary::functions()
{
    return {
        {category(),
         QStringLiteral("GETLEVEL"),
         QStringLiteral(u"GETLEVEL(<Текст>,<Число>)/Возвращает указанный уровень из полного "
                        u"названия оборудования или журнала")},
        {category(),
         QStringLiteral("REPLACESEP"),
         QStringLiteral(u"REPLACESEP(<Текст>,<Текст>)/Заменяет знаки-разделители уровней "
                        u"оборудования(или журналов) на указанный текст")},
    };
}

int JournalFunctionLibrary::functionNumber(const QString &name)
{
    // Matches without regard to case. The numbers must match the dispatch in call, and -1 marks a
    // name that is not a journal function.
    if (name.compare(QLatin1String("GETLEVEL"), Qt::CaseInsensitive) == 0)
        return 0;
    if (name.compare(QLatin1String("REPLACESEP"), Qt::CaseInsensitive) == 0)
        return 1;
    return -1;
}

Result<QVariant> JournalFunctionLibrary::call(int number, const QList<Argument> &args)
{
    // Arguments are evaluated through the thunks only when the number and count match; any other
    // pair yields 0 instead of an error.
    if (number == 0 && args.size() == 2) {
        auto text = args[0]();
        if (!text)
            return text;
        auto n = args[1]();
        if (!n)
            return n;
        bool ok = true;
        qint64 level = 0;
        // Numbers are truncated toward zero, so 2.7 selects level 2. Text is trimmed and must be a
        // whole integer.
        if (isNumeric(*n))
            level = qint64(toNumber(*n));
        else
            level = toText(*n).trimmed().toLongLong(&ok);
        if (!ok)
            return makeError(
                QStringLiteral(u"аргумент 2 функции GETLEVEL не число: «%1»").arg(toText(*n)));
        return QVariant(getLevel(toText(*text), level));
    }
    if (number == 1 && args.size() == 2) {
        // The separator argument is evaluated before the text, so when both fail, the separator's
        // error is the one returned.
        auto sep = args[1]();
        if (!sep)
            return sep;
        auto text = args[0]();
        if (!text)
            return text;
        return QVariant(replaceSep(toText(*text), toText(*sep)));
    }
    return QVariant(qlonglong(0));
}

QString getLevel(const QString &text, qint64 n)
{
    // Returns level n, counting from 1, of a backtick-separated name: for "A`B`C", n = 2 yields
    // "B" and n = 1 yields "A". For n = 0, a negative n, or n past the last level, the result is
    // empty.
    QString result;
    qint64 c = 0;
    for (const QChar ch : text) {
        // Once n separators have been passed the wanted level is complete, so the scan stops
        // early.
        if (c == n)
            break;
        if (ch == kSeparator)
            ++c;
        else if (c == n - 1)
            result += ch;
    }
    return result;
}

QString replaceSep(const QString &text, const QString &replacement)
{
    // Replaces each backtick with the replacement text: "A`B" with " / " gives "A / B", and an
    // empty replacement joins the levels directly.
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == kSeparator)
            out += replacement;
        else
            out += ch;
    }
    return out;
}

} // namespace report
