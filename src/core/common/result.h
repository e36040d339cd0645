#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

/// A failure as the user sees it: the Russian message for the box, and the
/// server's or the system's own detail (shown after the message where useful).
struct Error
{
    /// How the ui presents the failure: an operation that failed (an error
    /// box titled "Ошибка") or input refused before anything was written (a
    /// warning titled "Внимание").
    enum class Kind { Failure, Refusal };

    QString message;
    QString detail;
    Kind kind = Kind::Failure;

    bool isRefusal() const { return kind == Kind::Refusal; }

    /// The text for an error box: the message, then the detail on its own line.
    QString text() const
    {
        if (detail.isEmpty())
            return message;
        if (message.isEmpty())
            return detail;
        return message + QLatin1Char('\n') + detail;
    }
};

/// The outcome of a core operation: a value or an Error. Never dropped
/// silently: handle it, or pass it to ignoreResult() saying why it may go.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {}
    Result(Error error)
        : m_error(std::move(error))
    {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }
    const Error &error() const { return m_error; }
    T valueOr(T fallback) const { return m_value ? *m_value : fallback; }

private:
    std::optional<T> m_value;
    Error m_error;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error)
        : m_failed(true)
        , m_error(std::move(error))
    {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return m_error; }

private:
    bool m_failed = false;
    Error m_error;
};

using Status = Result<void>;

/// Writes an ignored failure to the debugging log (see ignoreResult).
void logIgnoredError(const char *why, const Error &error);

/// Shorthand for a failure with a message and an optional detail.
inline Error makeError(QString message, QString detail = {})
{
    return Error {std::move(message), std::move(detail), Error::Kind::Failure};
}

/// Shorthand for input refused before anything was written (a warning).
inline Error makeRefusal(QString message, QString detail = {})
{
    return Error {std::move(message), std::move(detail), Error::Kind::Refusal};
}

/// The same error presented as a refusal of input.
inline Error asRefusal(Error error)
{
    error.kind = Error::Kind::Refusal;
    return error;
}

/// Drops a result on purpose. `why` says why its failure may go unreported
/// (best-effort clean-up, a refresh whose failure shows elsewhere...); a
/// failure is still written to the debugging log with that reason.
template<typename T>
void ignoreResult(const Result<T> &result, const char *why)
{
    if (!result.ok())
        logIgnoredError(why, result.error());
}
