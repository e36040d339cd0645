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
        s.host = pairs.value(QStringLiteral("host"), pairs.value(QStringLiteral("server")));
        s.port = pairs.value(QStringLiteral("port")).toInt();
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
    if (!addr.isEmpty()) {
        s.kind = ServerKind::MySQL;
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
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
        if (settings.kind == ServerKind::ODBC)
            db.setDatabaseName(settings.dsn);
        else
            db.setDatabaseName(settings.database);
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        if (settings.port)
            db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        if (settings.kind == ServerKind::MySQL) {
            // Affected rows count the rows matched, so an update that leaves
            // a row as it was is not mistaken for a missing row.
            options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10")
                    << QStringLiteral("CLIENT_FOUND_ROWS");
            // A frozen server fails the statement instead of holding the
            // program forever.
            if (settings.serverTimeoutSeconds > 0)
                options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1")
                               .arg(settings.serverTimeoutSeconds)
                        << QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1")
                               .arg(settings.serverTimeoutSeconds);
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open()) {
            const QString text = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            return makeError(text.isEmpty() ? QStringLiteral(u"Не удалось открыть соединение")
                                            : text);
        }
    }
    m_settings = settings;
    m_legacyText
        = settings.kind == ServerKind::MySQL && settings.textEncoding == TextEncoding::Legacy1251;
    m_dialect->reset();
    m_dialect->prepareSession();
    qCDebug(lcJadmin) << "connected:" << settings.describe();
    return {};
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
    if (!m_legacyText || isAscii(text))
        return text;
    // A character outside the latin1 view was not stored by the legacy client
    // (a UTF-8 column, say): it is kept as it came.
    return mapNonAscii(text, [](QChar ch) {
        const int b = cp1252view::toByte(ch);
        return b < 0 ? ch : cp1251::toChar(static_cast<unsigned char>(b));
    });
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
    if (m_legacyText && value.typeId() == QMetaType::QString && !value.isNull())
        return textFromServer(value.toString());
    return value;
}

Status Connection::run(QSqlQuery &query, const QString &sql, const QVariantList &params)
{
    m_lastStatement = sql;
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
        for (int i = 0; i < n; ++i)
            row.append(m_legacyText ? fromServer(query.value(i)) : query.value(i));
        out.rows.append(std::move(row));
    }
    if (query.lastError().isValid())
        return makeError(errorText(query.lastError()));
    return out;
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
