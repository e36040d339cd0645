#pragma once

#include "core/common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace report {

/// One node of a parsed expression.
struct ExprNode
{
    enum class Type { Literal, Name, Unary, Binary, Call };
    Type type = Type::Literal;
    QVariant value; ///< Literal
    QString name; ///< Name (as written), Call (upper case), operator of Unary and Binary
    std::vector<std::unique_ptr<ExprNode>> args;

    bool isAggregate() const;
};

/// What an expression needs from the report while it is evaluated.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    /// The value of a name: a variable (PAGE#, LINE#, a report variable...)
    /// or a field ("DM.GRQuery.NUM", "DM.GRQuery.\"NUM\"" or "NUM" of the
    /// band's dataset). False when the name is unknown.
    virtual bool resolveName(const QString &name, QVariant *value) = 0;
    /// The value of an aggregate call (SUM, COUNT, AVG, MIN, MAX) at this point
    /// of the report. False when the aggregate cannot be used here.
    virtual bool aggregateValue(const ExprNode *node, QVariant *value)
    {
        Q_UNUSED(node);
        Q_UNUSED(value);
        return false;
    }
};

/// An expression of the report language: fields and variables, literals
/// ('text', 12, 1.5), arithmetic (+ - * / mod), comparison (= <> < > <= >=),
/// logic (and or not), string concatenation (+ of texts) and functions.
/// Names of functions and keywords are case-insensitive.
class Expression
{
public:
    Expression() = default;
    /// Parses an expression; errors name the position ("позиция 5").
    static Result<Expression> parse(const QString &text);

    bool isEmpty() const { return !m_root; }
    /// The parsed tree (null for an empty expression).
    const ExprNode *root() const { return m_root.get(); }
    const QString &text() const { return m_text; }
    /// Evaluates the expression; an error (an unknown name, a wrong argument,
    /// a division by zero) comes back as the message.
    Result<QVariant> evaluate(EvalContext &context) const;
    /// Calls fn for every aggregate call of the expression (not nested in another).
    void forEachAggregate(const std::function<void(const ExprNode *)> &fn) const;
    /// True when a name (case-insensitive) occurs in the expression.
    bool usesName(const QString &name) const;

    /// Evaluates a node (for aggregate arguments).
    static Result<QVariant> evaluateNode(const ExprNode *node, EvalContext &context);

private:
    std::shared_ptr<const ExprNode> m_root;
    QString m_text;
};

/// A text with expressions in square brackets ("Итого: [COUNT()] шт.").
class TextTemplate
{
public:
    struct Segment
    {
        QString literal;
        Expression expression; ///< empty for a literal segment
    };

    /// Parses the text; an error names the expression and its problem.
    static Result<TextTemplate> parse(const QString &text);
    const QList<Segment> &segments() const { return m_segments; }
    bool hasExpressions() const;
    /// The text with every expression replaced by its value in the display
    /// format. A template of one expression and nothing else also gives the
    /// value itself (for exports that keep numbers).
    Result<QString> evaluate(EvalContext &context,
                             const QString &displayFormat,
                             QVariant *singleValue = nullptr) const;
    void forEachExpression(const std::function<void(const Expression &)> &fn) const;

private:
    QList<Segment> m_segments;
};

/// A value as a text object shows it, in a display format: a number pattern
/// ("0.00", "#,##0") for numbers, a date pattern ("dd.mm.yyyy hh:nn") for dates.
QString formatValue(const QVariant &value, const QString &displayFormat);
/// Pascal-style date patterns ("dd.mm.yyyy hh:nn:ss") applied to a date-time.
QString formatDateTimePattern(const QString &pattern, const QDateTime &value);
/// Number patterns ("0.00", "#,##0.0#") applied to a number.
QString formatFloatPattern(const QString &pattern, double value);

/// The built-in functions with their descriptions, for the designer's data
/// tree: "CATEGORY|NAME(<args>)/description".
struct FunctionInfo
{
    QString category;
    QString name;
    QString description; ///< "NAME(<Текст>,<Число>)/what it does"
};
QList<FunctionInfo> builtinFunctions();

/// The journal functions of the report language, in the category
/// "Для журналов": GETLEVEL (number 0) and REPLACESEP (number 1).
class JournalFunctionLibrary
{
public:
    /// A not yet evaluated argument expression.
    using Argument = std::function<Result<QVariant>()>;

    static const QString &category();
    static QList<FunctionInfo> functions();
    /// The number of a function name, -1 when the library does not have it.
    static int functionNumber(const QString &name);
    /// Calls a function by its number with its unevaluated arguments. A number
    /// other than 0 or 1 yields the integer 0.
    static Result<QVariant> call(int number, const QList<Argument> &args);
};

/// The n-th level (from 1) of a journal or equipment path whose levels each
/// end with "`"; empty for n <= 0 and beyond the last level.
QString getLevel(const QString &text, qint64 n);
/// The path with every "`" replaced by the replacement, left to right.
QString replaceSep(const QString &text, const QString &replacement);

/// Values as the language compares and adds them.
bool isNumeric(const QVariant &v);
double toNumber(const QVariant &v);
QString toText(const QVariant &v);

} // namespace report
