#include "core/sql/connection.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
#include "core/sql/sqldialect.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QAtomicInt g_connectionCounter;

/// The server's message, or the driver's when the server gave none. SQLite
/// reports "not an error" as its text when a statement failed outside the
/// engine (nothing to run, a closed statement): that is no message either.
QString errorText(const QSqlError &e)
{
    QString database = e.databaseText().trimmed();
    if (database.compare(QLatin1String("not an error"), Qt::CaseInsensitive) == 0)
        database.clear();
    const QString driver = e.driverText().trimmed();
    if (database.isEmpty())
        return driver;
    return database;
}

/// Parses "key=value;key=value", keys case-insensitive; values may be wrapped
/// in double quotes to hold ';'.
QHash<QString, QString> parsePairs(const QString &text)
{
    QHash<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        while (j < n && text[j] == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < n && text[j] == QLatin1Char('"')) {
            ++j;
            while (j < n) {
                if (text[j] == QLatin1Char('"')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            i = semi < 0 ? n : semi + 1;
        } else {
            qsizetype semi = text.indexOf(QLatin1Char(';'), j);
            value = text.mid(j, (semi < 0 ? n : semi) - j).trimmed();
            i = semi < 0 ? n : semi + 1;
        }
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}

/// Plain ASCII needs no mapping (and no copy).
bool isAscii(const QString &text)
{
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

/// The text with every non-ASCII character passed through `map`.
template<typename Map>
QString mapNonAscii(const QString &text, Map map)
{
    QString out = text;
    for (QChar &ch : out) {
        if (ch.unicode() >= 0x80)
            ch = map(ch);
    }
    return out;
}

/// A text of the legacy encoding read back as Windows-1251, mapped where it
/// lies: a text held by nothing else takes no second copy (a shared one is
/// copied on the first change). A character outside the latin1 view was not
/// stored by the legacy client (a UTF-8 column, say): it is kept as it came.
void latin1ViewToCp1251(QString &text)
{
    if (isAscii(text))
        return;
    for (QChar &ch : text) {
        if (ch.unicode() >= 0x80) {
            const int b = cp1252view::toByte(ch);
            if (b >= 0)
                ch = cp1251::toChar(static_cast<unsigned char>(b));
        }
    }
}

/// The same for a value read from the server: only a non-null text changes.
void latin1ViewToCp1251(QVariant &value)
{
    if (value.typeId() == QMetaType::QString && !value.isNull())
        latin1ViewToCp1251(*static_cast<QString *>(value.data()));
}

/// Splits "a,b:3307,c" into hosts; checks each port. Sets `host` (the first
/// name) and, when the first names a port and no other port is given, `port`.
Status setHosts(ConnectionSettings &s, const QString &text)
{
    s.hosts.clear();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString h = part.trimmed();
        if (h.isEmpty())
            continue;
        const qsizetype colon = h.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !h.contains(QLatin1Char(']'))) {
            bool ok = false;
            const int port = h.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return makeError(QStringLiteral(u"Неверный номер порта в адресе: %1").arg(h));
        }
        s.hosts << h;
    }
    if (s.hosts.isEmpty()) {
        s.host.clear();
        return {};
    }
    const QString first = s.hosts.first();
    const qsizetype colon = first.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !first.contains(QLatin1Char(']'))) {
        s.host = first.left(colon);
        if (!s.port)
            s.port = first.mid(colon + 1).toInt();
    } else {
        s.host = first;
    }
    return {};
}

/// MariaDB/MySQL client errors of a server connection that is gone: the
/// server went away, the connection was lost or killed, a cluster node that
/// left the cluster's primary part ("WSREP has not yet prepared node").
bool isLostServer(const QString &code)
{
    static const QStringList codes = {QStringLiteral("2006"),
                                      QStringLiteral("2013"),
                                      QStringLiteral("2055"),
                                      QStringLiteral("2002"),
                                      QStringLiteral("2003"),
                                      QStringLiteral("1927"),
                                      QStringLiteral("1047"),
                                      QStringLiteral("1053")};
    return codes.contains(code);
}

/// Server errors that end the transaction because of another writer: a
/// deadlock (also a commit the cluster refused at certification), a lock
/// wait timeout, an error during commit.
bool isConflict(const QString &code)
{
    return code == QLatin1String("1213") || code == QLatin1String("1205")
           || code == QLatin1String("1180") || code == QLatin1String("1614");
}

/// Statements that do no harm when sent a second time after the connection
/// was lost on the way: reads and transaction control.
bool isRepeatable(const QString &sql)
{
    const QString t = sql.trimmed();
    for (const char *head : {"SELECT", "SHOW", "START TRANSACTION", "BEGIN", "ROLLBACK", "SET"}) {
        if (t.startsWith(QLatin1String(head), Qt::CaseInsensitive))
            return !t.startsWith(QLatin1String("ROLLBACK TO"), Qt::CaseInsensitive);
    }
    return false;
}

} // namespace

Result<ConnectionSettings> ConnectionSettings::fromDialog(const QString &address,
                                                          const QString &alias,
                                                          const QString &user,
                                                          const QString &password)
{
    ConnectionSettings s;
    const QString name = alias.trimmed();
    if (name.contains(QLatin1Char('='))) {
        const auto pairs = parsePairs(name);
        const QString driver = pairs.value(QStringLiteral("driver")).toLower();
        if (driver == QLatin1String("sqlite") || driver == QLatin1String("sqlite3"))
            s.kind = ServerKind::SQLite;
        else if (driver == QLatin1String("mariadb") || driver == QLatin1String("mysql"))
            s.kind = ServerKind::MySQL;
        else if (driver == QLatin1String("odbc"))
            s.kind = ServerKind::ODBC;
        else if (driver.isEmpty())
            s.kind = pairs.contains(QStringLiteral("file"))  ? ServerKind::SQLite
                     : pairs.contains(QStringLiteral("dsn")) ? ServerKind::ODBC
                                                             : ServerKind::MySQL;
        else
            return makeError(
                QStringLiteral(u"Неизвестный драйвер в строке соединения: %1").arg(driver));
        s.port = pairs.value(QStringLiteral("port")).toInt();
        if (Status st = setHosts(
                s, pairs.value(QStringLiteral("host"), pairs.value(QStringLiteral("server"))));
            !st)
            return st.error();
        s.database = pairs.value(QStringLiteral("database"), pairs.value(QStringLiteral("file")));
        s.dsn = pairs.value(QStringLiteral("dsn"));
        s.user = pairs.value(QStringLiteral("user"), pairs.value(QStringLiteral("uid")));
        s.password = pairs.value(QStringLiteral("password"), pairs.value(QStringLiteral("pwd")));
        QStringList opts;
        if (pairs.contains(QStringLiteral("socket")))
            opts << QStringLiteral("UNIX_SOCKET=") + pairs.value(QStringLiteral("socket"));
        const QString charset = pairs.value(QStringLiteral("charset")).trimmed().toLower();
        if (!charset.isEmpty() && charset != QLatin1String("latin1")
            && charset != QLatin1String("cp1251"))
            s.textEncoding = TextEncoding::Utf8;
        if (pairs.contains(QStringLiteral("timeout"))) {
            bool ok = false;
            const int seconds = pairs.value(QStringLiteral("timeout")).trimmed().toInt(&ok);
            if (!ok || seconds < 0)
                return makeError(QStringLiteral(u"Неверное время ожидания в строке соединения: %1")
                                     .arg(pairs.value(QStringLiteral("timeout"))));
            s.serverTimeoutSeconds = seconds;
        }
        if (pairs.contains(QStringLiteral("options")))
            opts << pairs.value(QStringLiteral("options"));
        s.options = opts.join(QLatin1Char(';'));
        if (s.user.isEmpty())
            s.user = user;
        if (s.password.isEmpty() && !pairs.contains(QStringLiteral("password"))
            && !pairs.contains(QStringLiteral("pwd")))
            s.password = password;
        if (s.kind == ServerKind::SQLite && s.database.isEmpty())
            return makeError(QStringLiteral(u"В строке соединения не указан файл базы данных"));
        if (s.kind == ServerKind::ODBC && s.dsn.isEmpty())
            s.dsn = s.database;
        return s;
    }
    if (name.isEmpty())
        return makeError(QStringLiteral(u"Не указано имя базы данных"));
    const QString addr = address.trimmed();
    s.user = user;
    s.password = password;
    if (!addr.isEmpty() && addr.contains(QLatin1Char(','))) {
        s.kind = ServerKind::MySQL;
        if (Status st = setHosts(s, addr); !st)
            return st.error();
        s.database = name;
        return s;
    }
    if (!addr.isEmpty()) {
        s.kind = ServerKind::MySQL;
        s.hosts = QStringList {addr};
        const qsizetype colon = addr.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !addr.contains(QLatin1Char(']'))) {
            bool ok = false;
            const int port = addr.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return makeError(QStringLiteral(u"Неверный номер порта в адресе: %1").arg(addr));
            s.host = addr.left(colon);
            s.port = port;
        } else {
            s.host = addr;
        }
        s.database = name;
        return s;
    }
    if (name.startsWith(QLatin1String("dsn:"), Qt::CaseInsensitive)) {
        s.kind = ServerKind::ODBC;
        s.dsn = name.mid(4);
        return s;
    }
    s.kind = ServerKind::SQLite;
    s.database = name;
    return s;
}

Result<ConnectionSettings> ConnectionSettings::fromText(const QString &text)
{
    return fromDialog(QString(), text, QString(), QString());
}

QString ConnectionSettings::describe() const
{
    switch (kind) {
    case ServerKind::SQLite:
        return QStringLiteral("SQLite %1").arg(database);
    case ServerKind::MySQL:
        if (hosts.size() > 1)
            return QStringLiteral("MariaDB %1@%2%3/%4")
                .arg(user,
                     hosts.join(QLatin1Char(',')),
                     port ? QStringLiteral(" (:%1)").arg(port) : QString(),
                     database);
        return QStringLiteral("MariaDB %1@%2%3/%4")
            .arg(user,
                 host.isEmpty() ? QStringLiteral("localhost") : host,
                 port ? QStringLiteral(":%1").arg(port) : QString(),
                 database);
    case ServerKind::ODBC:
        return QStringLiteral("ODBC %1").arg(dsn);
    case ServerKind::None:
        break;
    }
    return QString();
}

QList<QPair<QString, int>> ConnectionSettings::endpoints() const
{
    QList<QPair<QString, int>> out;
    if (kind != ServerKind::MySQL || hosts.size() <= 1) {
        out.append({host, port});
        return out;
    }
    for (const QString &h : hosts) {
        const qsizetype colon = h.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !h.contains(QLatin1Char(']')))
            out.append({h.left(colon), h.mid(colon + 1).toInt()});
        else
            out.append({h, port});
    }
    return out;
}

int Rows::indexOf(const QString &name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant Rows::value(qsizetype row, const QString &name) const
{
    const int c = indexOf(name);
    if (c < 0 || row < 0 || row >= rows.size())
        return QVariant();
    return rows[row][c];
}

QString Rows::text(qsizetype row, const QString &name) const
{
    const QVariant v = value(row, name);
    return v.isNull() ? QString() : v.toString();
}

Connection::Connection()
    : m_name(QStringLiteral("jadmin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
    , m_dialect(std::make_unique<SqlDialect>(*this))
{}

Connection::~Connection()
{
    close();
}

Status Connection::open(const ConnectionSettings &settings)
{
    close();
    const auto servers = settings.endpoints();
    Status st;
    QStringList failures;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        st = openServer(settings, servers[i].first, servers[i].second);
        if (st) {
            m_server = static_cast<int>(i);
            break;
        }
        failures << (servers.size() > 1
                         ? servers[i].first + QLatin1Char(':') + QString::number(servers[i].second)
                               + QStringLiteral(": ")
                         : QString())
                        + st.error().text();
    }
    if (!st) {
        if (servers.size() > 1)
            return makeError(QStringLiteral(u"Ни один из серверов не отвечает"),
                             failures.join(QLatin1Char('\n')));
        return st;
    }
    m_settings = settings;
    m_legacyText
        = settings.kind == ServerKind::MySQL && settings.textEncoding == TextEncoding::Legacy1251;
    m_dialect->reset();
    m_lost = m_void = m_lastLost = false;
    m_dialect->prepareSession();
    qCDebug(lcJadmin) << "connected:" << settings.describe() << currentServer();
    return {};
}

Status Connection::openServer(const ConnectionSettings &settings, const QString &host, int port)
{
    QString driver;
    switch (settings.kind) {
    case ServerKind::SQLite:
        driver = QStringLiteral("QSQLITE");
        break;
    case ServerKind::MySQL:
        driver = QStringLiteral("QMYSQL");
        break;
    case ServerKind::ODBC:
        driver = QStringLiteral("QODBC");
        break;
    case ServerKind::None:
        return makeError(QStringLiteral(u"Не указана база данных"));
    }
    if (!QSqlDatabase::isDriverAvailable(driver))
        return makeError(QStringLiteral(u"Драйвер базы данных %1 не установлен").arg(driver));
    if (settings.kind == ServerKind::SQLite) {
        const QFileInfo fi(settings.database);
        if (!fi.absoluteDir().exists())
            return makeError(QStringLiteral(u"Папка базы данных не существует: %1")
                                 .arg(QDir::toNativeSeparators(fi.absolutePath())));
        if (fi.exists() && !fi.isFile())
            return makeError(QStringLiteral(u"Это не файл базы данных: %1")
                                 .arg(QDir::toNativeSeparators(fi.absoluteFilePath())));
    }
    QStringList options = settings.options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    if (settings.kind == ServerKind::ODBC)
        db.setDatabaseName(settings.dsn);
    else
        db.setDatabaseName(settings.database);
    if (!host.isEmpty())
        db.setHostName(host);
    if (port)
        db.setPort(port);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    if (settings.kind == ServerKind::MySQL) {
        // Affected rows count the rows matched, so an update that leaves
        // a row as it was is not mistaken for a missing row.
        options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1")
                       .arg(settings.hosts.size() > 1 ? 3 : 10)
                << QStringLiteral("CLIENT_FOUND_ROWS");
        // A frozen server fails the statement instead of holding the
        // program forever.
        if (settings.serverTimeoutSeconds > 0)
            options
                << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(settings.serverTimeoutSeconds)
                << QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(settings.serverTimeoutSeconds);
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QString text = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        return makeError(text.isEmpty() ? QStringLiteral(u"Не удалось открыть соединение") : text);
    }
    return {};
}

QString Connection::currentServer() const
{
    if (!isOpen())
        return QString();
    const auto servers = m_settings.endpoints();
    if (m_server < 0 || m_server >= servers.size())
        return QString();
    const auto &[host, port] = servers[m_server];
    return port ? host + QLatin1Char(':') + QString::number(port) : host;
}

Status Connection::reconnect()
{
    const ConnectionSettings settings = m_settings;
    const auto servers = settings.endpoints();
    const int lost = m_server;
    const QString lostName = currentServer();
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    m_dialect->reset();
    m_void = false;
    // The others first, in their order after the lost one; the lost one last
    // (it may be back already).
    QStringList failures;
    const int n = static_cast<int>(servers.size());
    for (int k = 1; k <= n; ++k) {
        const int i = (qMax(lost, 0) + k) % n;
        Status st = openServer(settings, servers[i].first, servers[i].second);
        if (!st) {
            failures << servers[i].first + QLatin1Char(':') + QString::number(servers[i].second)
                            + QStringLiteral(": ") + st.error().text();
            continue;
        }
        m_server = i;
        m_lost = false;
        m_dialect->prepareSession();
        const QString now = currentServer();
        qCDebug(lcJadmin) << "reconnected:" << lostName << "->" << now;
        if (m_serverChanged)
            m_serverChanged(
                now == lostName
                    ? QStringLiteral(u"Соединение с сервером %1 восстановлено").arg(now)
                    : QStringLiteral(u"Сервер %1 недоступен, работа продолжается через %2")
                          .arg(lostName, now));
        return {};
    }
    m_lost = true;
    return makeError(QStringLiteral(u"Соединение с сервером потеряно, ни один из серверов не "
                                    u"отвечает"),
                     failures.join(QLatin1Char('\n')));
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_settings = ConnectionSettings();
    m_legacyText = false;
    m_dialect->reset();
    m_server = -1;
    m_lost = m_void = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

qsizetype Connection::firstUnstorable(const QString &text) const
{
    if (!m_legacyText)
        return -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() >= 0x80 && cp1251::toByte(text[i]) < 0)
            return i;
    }
    return -1;
}

/// The error for a character the legacy server cannot store.
static Error unstorableError(const QString &text, qsizetype at, const QString &where)
{
    const char32_t code
        = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()
              ? QChar::surrogateToUcs4(text[at], text[at + 1])
              : char32_t(text[at].unicode());
    return makeError(QStringLiteral(u"Символ \"%1\" (U+%2) не может быть сохранён: база данных "
                                    u"хранит текст в кодировке Windows-1251")
                         .arg(QString::fromUcs4(&code, 1),
                              QString::number(static_cast<uint>(code), 16)
                                  .toUpper()
                                  .rightJustified(4, QLatin1Char('0'))),
                     where);
}

QString Connection::textToServer(const QString &text) const
{
    if (!m_legacyText || isAscii(text))
        return text;
    // Characters outside Windows-1251 cannot be stored and become '?'.
    return mapNonAscii(text, [](QChar ch) {
        const int b = cp1251::toByte(ch);
        return b < 0 ? QChar(u'?') : cp1252view::toChar(static_cast<unsigned char>(b));
    });
}

QString Connection::textFromServer(const QString &text) const
{
    QString out = text;
    if (m_legacyText)
        latin1ViewToCp1251(out);
    return out;
}

QVariant Connection::toServer(const QVariant &value) const
{
    // A null string stays as it came, so it is bound as NULL.
    if (m_legacyText && value.typeId() == QMetaType::QString && !value.toString().isNull())
        return textToServer(value.toString());
    return value;
}

QVariant Connection::fromServer(const QVariant &value) const
{
    QVariant mapped = value;
    if (m_legacyText)
        latin1ViewToCp1251(mapped);
    return mapped;
}

void Connection::transactionVoided()
{
    ++m_voidingFailures;
    if (m_dialect->transactionDepth() > 0)
        m_void = true;
}

Status Connection::run(QSqlQuery &query, const QString &sql, const QVariantList &params)
{
    m_lastStatement = sql;
    const bool inTransaction = m_dialect->transactionDepth() > 0;
    if (m_lost || m_void) {
        // The transaction went with the server (or the server ended it):
        // nothing more of it is sent, or it would run outside any transaction.
        if (inTransaction) {
            ++m_voidingFailures;
            return makeError(m_lost ? QStringLiteral(u"Соединение с сервером потеряно: "
                                                     u"операция не выполнена")
                                    : QStringLiteral(u"Сервер прервал транзакцию: операция "
                                                     u"не выполнена"));
        }
        if (m_lost) {
            query = QSqlQuery(QSqlDatabase());
            if (Status st = reconnect(); !st)
                return st;
            query = QSqlQuery(database());
            query.setForwardOnly(true);
        }
    }
    m_lastLost = false;
    Status st = runOnce(query, sql, params);
    if (st || m_settings.kind != ServerKind::MySQL)
        return st;
    const QString code = query.lastError().nativeErrorCode();
    // A savepoint that is gone means the server has already rolled the whole
    // transaction back (a cluster aborts a conflicting one between two
    // statements): what follows must not run outside any transaction.
    const QString head = sql.trimmed();
    const bool savepointGone
        = code == QLatin1String("1305")
          && (head.startsWith(QLatin1String("ROLLBACK TO"), Qt::CaseInsensitive)
              || head.startsWith(QLatin1String("RELEASE SAVEPOINT"), Qt::CaseInsensitive));
    if (isConflict(code) || savepointGone) {
        ++m_voidingFailures;
        if (inTransaction)
            m_void = true;
        return st;
    }
    if (!isLostServer(code))
        return st;
    ++m_voidingFailures;
    m_lastLost = true;
    m_lost = true;
    if (inTransaction)
        return makeError(QStringLiteral(u"Соединение с сервером потеряно: операция не выполнена"),
                         st.error().text());
    // Outside a transaction: another server, and the statement once more
    // when it is safe to send again (a read, or one that never left: 2006).
    query = QSqlQuery(QSqlDatabase()); // lets go of the lost server's handle
    const Status again = reconnect();
    // The new session's own set-up statements ran since: this failure is
    // still the one that lost the server (a lost COMMIT is asked about).
    m_lastLost = true;
    if (!again)
        return makeError(again.error().message,
                         st.error().text() + QLatin1Char('\n') + again.error().detail);
    // A COMMIT is never sent again: on the new connection it would end no
    // transaction and succeed, whatever became of the one that was lost.
    const bool commit = head.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive);
    if ((code != QLatin1String("2006") && !isRepeatable(sql)) || commit)
        return makeError(QStringLiteral(u"Соединение с сервером потеряно во время выполнения "
                                        u"запроса: выполнен ли он, неизвестно"),
                         st.error().text());
    query = QSqlQuery(database());
    query.setForwardOnly(true);
    return runOnce(query, sql, params);
}

Status Connection::runOnce(QSqlQuery &query, const QString &sql, const QVariantList &params)
{
    if (!isOpen())
        return makeError(QStringLiteral(u"Соединение с базой данных не установлено"));
    // Nothing is sent that the server would store altered ('?' for a
    // character outside Windows-1251).
    if (const qsizetype at = firstUnstorable(sql); at >= 0)
        return unstorableError(sql, at, QStringLiteral(u"Запрос: ") + sql);
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].typeId() != QMetaType::QString)
            continue;
        const QString value = params[i].toString();
        if (const qsizetype at = firstUnstorable(value); at >= 0)
            return unstorableError(
                value,
                at,
                QStringLiteral(u"Значение %1: \"%2\"\nЗапрос: %3").arg(i + 1).arg(value, sql));
    }
    const QString text = textToServer(sql);
    bool ok;
    if (params.isEmpty()) {
        ok = query.exec(text);
    } else {
        ok = query.prepare(text);
        if (ok) {
            for (qsizetype i = 0; i < params.size(); ++i)
                query.bindValue(static_cast<int>(i), toServer(params[i]));
            ok = query.exec();
        }
    }
    if (!ok) {
        const QString detail = errorText(query.lastError());
        qCDebug(lcJadmin) << "statement failed:" << sql << detail;
        return makeError(detail.isEmpty() ? QStringLiteral(u"Ошибка выполнения запроса") : detail);
    }
    return {};
}

Status Connection::exec(const QString &sql, const QVariantList &params)
{
    if (sql.simplified().compare(QLatin1String("set charset latin1"), Qt::CaseInsensitive) == 0) {
        // Answered by the encoding mapping on MariaDB/MySQL (see the class
        // comment); the embedded database keeps its text natively.
        m_lastStatement = sql;
        return isOpen()
                   ? Status()
                   : Status(makeError(QStringLiteral(u"Соединение с базой данных не установлено")));
    }
    QSqlQuery query(database());
    if (Status st = run(query, sql, params); !st)
        return st;
    m_lastAffected = query.numRowsAffected();
    return {};
}

Result<Rows> Connection::select(const QString &sql, const QVariantList &params)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (Status st = run(query, sql, params); !st)
        return st.error();
    // A statement that turned out to be a command (the SQL page runs any text
    // this way) reports its count as exec() does.
    m_lastAffected = query.isSelect() ? 0 : query.numRowsAffected();
    Rows out;
    const QSqlRecord rec = query.record();
    out.columns.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        out.columns.append(Column {f.name(), f.metaType(), f.length(), f.precision()});
    }
    const int n = rec.count();
    while (query.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            row.append(query.value(i));
            if (m_legacyText)
                latin1ViewToCp1251(row.last());
        }
        out.rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        return makeError(errorText(query.lastError()));
    return out;
}

Status Connection::forEachRow(const QString &sql,
                              const QVariantList &params,
                              const std::function<void(const RowView &row)> &fn)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (Status st = run(query, sql, params); !st)
        return st;
    m_lastAffected = query.isSelect() ? 0 : query.numRowsAffected();
    const QSqlRecord record = query.record();
    const RowView row(query, record, *this);
    while (query.next())
        fn(row);
    if (query.lastError().isValid())
        return makeError(errorText(query.lastError()));
    return {};
}

int RowView::indexOf(const QString &name) const
{
    for (int i = 0; i < m_record.count(); ++i) {
        if (m_record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RowView::value(int column) const
{
    return m_connection.fromServer(m_query.value(column));
}

QString RowView::text(int column) const
{
    if (column < 0)
        return QString();
    QVariant v = m_query.value(column);
    if (v.isNull())
        return QString();
    if (v.typeId() != QMetaType::QString)
        return v.toString();
    // The text is taken out of the value (a string is kept inside it, never
    // shared with another value), not copied.
    QString text = std::move(*static_cast<QString *>(v.data()));
    if (m_connection.storesLegacyText())
        latin1ViewToCp1251(text);
    return text;
}

Result<bool> Connection::tableExists(const QString &name)
{
    return m_dialect->tableExists(name);
}

Result<QStringList> Connection::tables()
{
    return m_dialect->tables();
}

QString Connection::quoteIdentifier(const QString &name) const
{
    return m_dialect->quoteIdentifier(name);
}

Status Connection::transaction(const std::function<Status()> &fn)
{
    return m_dialect->transaction(fn);
}
