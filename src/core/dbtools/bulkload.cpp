/*
 * Moves rows between MariaDB/MySQL servers through the C client library. RawReader takes the MYSQL
 * handle behind an open QSqlDatabase and streams a query's rows as raw bytes with their lengths.
 * The append functions turn values into fields of one line in the escaped text form that LOAD DATA
 * reads by default, writing NULL as \N. Target opens its own connection and runs statements that
 * ask for local data, answering only a request for streamName, with bytes from a Feed callback,
 * and refusing every other file the server names.
 */
#include "core/dbtools/bulkload.h"

#include "core/common/secure.h"

#include <QDateTime>
#include <QSqlDriver>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mysql.h>

namespace bulkload {

namespace {

MYSQL *handle(void *h)
{
    return static_cast<MYSQL *>(h);
}

/// The escape of each byte that needs one in a field, 0 for the others.
struct EscapeTable
{
    // Indexed by byte value: NUL, tab, LF, CR and backslash map to the letter written after a
    // backslash, and every other byte maps to 0.
    char code[256] = {};
    constexpr EscapeTable()
    {
        code[0] = '0';
        code[static_cast<unsigned char>('\t')] = 't';
        code[static_cast<unsigned char>('\n')] = 'n';
        code[static_cast<unsigned char>('\r')] = 'r';
        code[static_cast<unsigned char>('\\')] = '\\';
    }
};
constexpr EscapeTable kEscape;

template<typename Int>
void appendInteger(QByteArray &line, Int n)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    line.append(buf, r.ptr - buf);
}

/// Sends `sql` on the connection behind `h` (null: none).
Status sendQuery(void *h, const QByteArray &sql)
{
    // A null handle, which RawReader has when it found no MySQL connection, gives an error here
    // rather than reaching the client library.
    if (!h)
        return makeError(QStringLiteral(u"Нет соединения с сервером"));
    MYSQL *c = handle(h);
    if (mysql_real_query(c, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return makeError(QString::fromUtf8(mysql_error(c)));
    return {};
}

} // namespace

// \N is the text form's mark for NULL; an empty field would not be read as NULL.
void appendNull(QByteArray &line)
{
    line.append("\\N", 2);
}

// Copies unescaped runs whole and writes a backslash pair for each byte found in the table. For
// example, bytes a, TAB, b become a, backslash, t, b. A backslash followed by N in the data gets
// its backslash doubled, so it can't be read back as NULL.
void appendField(QByteArray &line, const char *data, qsizetype size)
{
    const char *run = data;
    const char *end = data + size;
    for (const char *p = data; p < end; ++p) {
        const char code = kEscape.code[static_cast<unsigned char>(*p)];
        if (code == 0)
            continue;
        line.append(run, p - run);
        const char pair[2] = {'\\', code};
        line.append(pair, 2);
        run = p + 1;
    }
    line.append(run, end - run);
}

// Appends one field for value in a column of class column. It returns false, with line unchanged,
// when the value's type doesn't fit that class or can't be written. Invalid and null values always
// become NULL.
bool appendValue(QByteArray &line, const QVariant &value, ValueClass column)
{
    if (!value.isValid() || value.isNull()) {
        appendNull(line);
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        if (column != ValueClass::Text)
            return false;
        const QByteArray utf8 = value.toString().toUtf8();
        appendField(line, utf8.constData(), utf8.size());
        return true;
    }
    case QMetaType::QByteArray: {
        if (column != ValueClass::Blob)
            return false;
        const QByteArray bytes = value.toByteArray();
        appendField(line, bytes.constData(), bytes.size());
        return true;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Integers are accepted for every class except DateTime and Blob, and bool is written as 0
        // or 1.
        if (column == ValueClass::DateTime || column == ValueClass::Blob)
            return false;
        // Only the unsigned 64-bit types hold values above the signed range.
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong)
            appendInteger(line, value.toULongLong());
        else
            appendInteger(line, value.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        // The shortest text that reads back as the same double.
        const double d = value.toDouble();
        // Non-finite values are refused, and so are floating values for columns whose class is not
        // Float.
        if (column != ValueClass::Float || !std::isfinite(d))
            return false;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        line.append(buf, r.ptr - buf);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        // Only years 1 to 9999 fit the four-digit year of the written form.
        if (column != ValueClass::DateTime || !t.isValid() || t.date().year() < 1
            || t.date().year() > 9999)
            return false;
        const QDate d = t.date();
        const QTime h = t.time();
        char buf[32];
        // Gives YYYY-MM-DD hh:mm:ss.mmm, 23 characters, keeping the milliseconds.
        const int n = std::snprintf(buf,
                                    sizeof buf,
                                    "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                                    d.year(),
                                    d.month(),
                                    d.day(),
                                    h.hour(),
                                    h.minute(),
                                    h.second(),
                                    h.msec());
        line.append(buf, n);
        return true;
    }
    default:
        return false;
    }
}

// ---- RawReader

RawReader::RawReader(const QSqlDatabase &db)
{
    // On a closed or driverless database no handle is taken, so queries fail in sendQuery.
    if (!db.isOpen() || !db.driver())
        return;
    // The driver's handle is a MYSQL*, whose type name says so in one of
    // two spellings.
    const QVariant h = db.driver()->handle();
    if (h.isValid()
        && (qstrcmp(h.typeName(), "MYSQL*") == 0 || qstrcmp(h.typeName(), "st_mysql*") == 0))
        m_handle = *static_cast<MYSQL *const *>(h.constData());
}

RawReader::~RawReader()
{
    finish();
}

void RawReader::finish()
{
    if (m_result) {
        // The rows not read yet are taken from the server and dropped, so
        // the connection is free for the next statement.
        mysql_free_result(static_cast<MYSQL_RES *>(m_result));
        m_result = nullptr;
    }
    m_row = nullptr;
    m_lengths = nullptr;
}

// Runs sql with the whole result stored on the client and returns one class per column, read from
// the column types; the rows themselves are dropped. Any open streaming result is finished first,
// since the connection serves one result at a time.
Result<QList<RawReader::Field>> RawReader::describe(const QByteArray &sql)
{
    finish();
    if (Status st = sendQuery(m_handle, sql); !st)
        return st.error();
    MYSQL *c = handle(m_handle);
    MYSQL_RES *res = mysql_store_result(c);
    if (!res)
        return makeError(QString::fromUtf8(mysql_error(c)));
    QList<Field> out;
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD &f = fields[i];
        switch (f.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
            out << Field::Integer;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            out << Field::Float;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            out << Field::DateTime;
            break;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
            // Character set 63 is "binary": bytes, not text.
            out << (f.charsetnr == 63 ? Field::Binary : Field::Text);
            break;
        default:
            out << Field::Other;
            break;
        }
    }
    mysql_free_result(res);
    return out;
}

// Runs sql with an unbuffered result: rows arrive from the server as next() asks for them, and the
// connection can run nothing else until they end or finish() is called.
Status RawReader::start(const QByteArray &sql)
{
    finish();
    if (Status st = sendQuery(m_handle, sql); !st)
        return st;
    MYSQL *c = handle(m_handle);
    m_result = mysql_use_result(c);
    if (!m_result)
        return makeError(QString::fromUtf8(mysql_error(c)));
    return {};
}

// Returns true with a row loaded, and false at the end or when nothing was started. It returns an
// error when the server fails mid-stream. At the end and on error the result is released at once.
Result<bool> RawReader::next()
{
    if (!m_result)
        return false;
    auto *res = static_cast<MYSQL_RES *>(m_result);
    m_row = mysql_fetch_row(res);
    if (!m_row) {
        MYSQL *c = handle(m_handle);
        if (mysql_errno(c) != 0) {
            const QString e = QString::fromUtf8(mysql_error(c));
            finish();
            return makeError(e);
        }
        finish();
        return false;
    }
    // The lengths are needed because data() can hold NUL bytes in binary columns.
    m_lengths = mysql_fetch_lengths(res);
    return true;
}

// Valid only after next() returned true and for a column below the query's column count; nothing
// is checked here.
bool RawReader::isNull(int column) const
{
    return m_row[column] == nullptr;
}

const char *RawReader::data(int column) const
{
    return m_row[column];
}

qsizetype RawReader::size(int column) const
{
    return static_cast<qsizetype>(m_lengths[column]);
}

// ---- Target

Target::~Target()
{
    if (m_handle)
        mysql_close(handle(m_handle));
}

QByteArray Target::streamName()
{
    return QByteArrayLiteral("jadmin-export-rows");
}

QString Target::errorText() const
{
    return QString::fromUtf8(mysql_error(handle(m_handle)));
}

// Opens a second connection to the server that target is using now, with the same settings, so the
// local-data handler is installed before connecting. Only the UNIX_SOCKET option is understood;
// any other option fails the call.
Result<std::unique_ptr<Target>> Target::open(const Connection &target)
{
    const ConnectionSettings &s = target.settings();
    if (target.kind() != ServerKind::MySQL || !target.isOpen())
        return makeError(QStringLiteral(u"Не сервер MariaDB/MySQL"));
    QByteArray socket;
    for (const QString &option : s.options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = option.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("UNIX_SOCKET"), Qt::CaseInsensitive) == 0)
            socket = option.section(QLatin1Char('='), 1).trimmed().toUtf8();
        else
            return makeError(QStringLiteral(u"Параметр соединения %1 не поддерживается").arg(key));
    }
    // The server in use, when the settings name several.
    QString host = s.host;
    int port = s.port;
    const QString current = target.currentServer();
    // Each endpoint is compared as host, or host:port when its port is not 0; with no match the
    // settings' own host and port are used.
    for (const auto &[h, p] : s.endpoints()) {
        if ((p ? h + QLatin1Char(':') + QString::number(p) : h) == current) {
            host = h;
            port = p;
            break;
        }
    }

    std::unique_ptr<Target> out(new Target);
    MYSQL *c = mysql_init(nullptr);
    if (!c)
        return makeError(QStringLiteral(u"Недостаточно памяти"));
    out->m_handle = c;
    // The handler is in place before the connection exists: the server can
    // never make the client library read a file of this computer.
    mysql_set_local_infile_handler(c,
                                   &Target::initStream,
                                   &Target::readStream,
                                   &Target::endStream,
                                   &Target::streamError,
                                   out.get());
    const unsigned int on = 1;
    // The connect timeout is shorter when several hosts are listed; read and write timeouts are
    // set only for a positive server timeout.
    const unsigned int connectTimeout = s.hosts.size() > 1 ? 3 : 10;
    const unsigned int timeout = static_cast<unsigned int>(qMax(0, s.serverTimeoutSeconds));
    mysql_options(c, MYSQL_OPT_LOCAL_INFILE, &on);
    mysql_options(c, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (timeout > 0) {
        mysql_options(c, MYSQL_OPT_READ_TIMEOUT, &timeout);
        mysql_options(c, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    }
    mysql_options(c, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    QByteArray password = s.password.toUtf8();
    const QByteArray user = s.user.toUtf8();
    const QByteArray database = s.database.toUtf8();
    const QByteArray hostName = host.toUtf8();
    MYSQL *done = mysql_real_connect(c,
                                     hostName.isEmpty() ? nullptr : hostName.constData(),
                                     user.constData(),
                                     password.constData(),
                                     database.constData(),
                                     static_cast<unsigned int>(qMax(0, port)),
                                     socket.isEmpty() ? nullptr : socket.constData(),
                                     0);
    // The password copy is wiped as soon as the connect call returns, whether it succeeded or not.
    secure::wipe(password);
    if (!done)
        return makeError(out->errorText());
    return out;
}

// Any result set is fetched and freed, so the connection is ready for the next statement.
Status Target::exec(const QByteArray &sql)
{
    MYSQL *c = handle(m_handle);
    if (mysql_real_query(c, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return makeError(errorText());
    if (MYSQL_RES *res = mysql_store_result(c))
        mysql_free_result(res);
    return {};
}

// Gives the first column of the first row as bytes: empty for no row or NULL, and an error when
// the statement returns no result set.
Result<QByteArray> Target::value(const QByteArray &sql)
{
    MYSQL *c = handle(m_handle);
    if (mysql_real_query(c, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return makeError(errorText());
    MYSQL_RES *res = mysql_store_result(c);
    if (!res)
        return makeError(errorText());
    QByteArray out;
    if (MYSQL_ROW row = mysql_fetch_row(res); row && mysql_num_fields(res) > 0 && row[0])
        out = QByteArray(row[0], static_cast<qsizetype>(mysql_fetch_lengths(res)[0]));
    mysql_free_result(res);
    return out;
}

// Tells a server error from a client one: numbers 2000 to 2999 are the client library's, and 0
// means no error.
bool Target::lastErrorFromServer() const
{
    // The client library's own errors are numbered from 2000.
    const unsigned int e = mysql_errno(handle(m_handle));
    return e != 0 && (e < 2000 || e >= 3000);
}

// Runs sql while feed is reachable from the local-data callbacks, which the client library calls
// inside mysql_real_query. m_feed is cleared afterwards so any later request is refused. out
// reports whether the stream was asked for, the feed's error, the affected rows and the warning
// count.
Status Target::load(const QByteArray &sql, const Feed &feed, Loaded &out)
{
    out = Loaded();
    m_feed = &feed;
    m_asked = false;
    m_feedError.clear();
    MYSQL *c = handle(m_handle);
    const int rc = mysql_real_query(c, sql.constData(), static_cast<unsigned long>(sql.size()));
    m_feed = nullptr;
    out.streamAsked = m_asked;
    out.feedError = m_feedError;
    if (rc != 0)
        return makeError(m_feedError.isEmpty() ? errorText() : m_feedError);
    out.rows = static_cast<qint64>(mysql_affected_rows(c));
    out.warnings = mysql_warning_count(c);
    return {};
}

// Gives the message of the first warning, the third column of SHOW WARNINGS, or the query's own
// error text when that query fails.
QString Target::firstWarning()
{
    MYSQL *c = handle(m_handle);
    static const char kShow[] = "SHOW WARNINGS LIMIT 1";
    if (mysql_real_query(c, kShow, sizeof kShow - 1) != 0)
        return errorText();
    MYSQL_RES *res = mysql_store_result(c);
    if (!res)
        return QString();
    QString text;
    if (MYSQL_ROW row = mysql_fetch_row(res); row && mysql_num_fields(res) >= 3)
        text = QString::fromUtf8(row[2] ? row[2] : "");
    mysql_free_result(res);
    return text;
}

// Called when the server asks for a local file; returning nonzero makes the library take the
// message from streamError.
int Target::initStream(void **stream, const char *name, void *self)
{
    auto *t = static_cast<Target *>(self);
    *stream = t;
    // Only the stream of the statement running now, under its own name.
    if (!t->m_feed || !name || streamName() != name) {
        t->m_feedError = QStringLiteral(u"Сервер запросил файл, который не передаётся: %1")
                             .arg(QString::fromUtf8(name ? name : ""));
        return 1;
    }
    t->m_asked = true;
    return 0;
}

// Hands the buffer to the feed; the library reads the result as bytes written, 0 as the end and a
// negative value as an error, and -1 is returned when no load is running.
int Target::readStream(void *stream, char *buffer, unsigned int size)
{
    auto *t = static_cast<Target *>(stream);
    if (!t->m_feed)
        return -1;
    return (*t->m_feed)(buffer, static_cast<int>(size), t->m_feedError);
}

void Target::endStream(void *) {}

// Copies the error text into message, cut to size-1 bytes and NUL-terminated, and returns the
// client library's generic error number.
int Target::streamError(void *stream, char *message, unsigned int size)
{
    auto *t = static_cast<Target *>(stream);
    const QByteArray text = t->m_feedError.toUtf8();
    if (size > 0) {
        const auto n = static_cast<unsigned int>(qMin<qsizetype>(text.size(), size - 1));
        std::memcpy(message, text.constData(), n);
        message[n] = '\0';
    }
    return 2000; // CR_UNKNOWN_ERROR
}

} // namespace bulkload
