/*
 * Checks how ConnectionSettings reads dialog texts and connection strings, and how Connection
 * opens, runs statements, binds values and reports errors. Each *_data slot builds a table whose
 * columns its partner slot fetches by name, so the column names and types must match in both.
 * Parsing goes through fromDialog or fromText, whose result is checked with ok() and error()
 * before its fields are compared. Statement tests run on TestDatabase for each server named by
 * addServerRows. Tests that need a MariaDB server skip when mariadbConnectionString() is empty.
 */
#include "core/sql/connection.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    // Every row passes the fixed dialog user "dlg" and password "pw", so the user and password
    // columns show whether a connection string's own values replace the dialog's or not.
    void resolvesDialogTexts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // Enum values are cast to int so they fit the int kind column, since QFETCH needs exactly
        // the type given to addColumn.
        const int sqlite = int(ServerKind::SQLite), mysql = int(ServerKind::MySQL),
                  odbc = int(ServerKind::ODBC);
        // An empty address with a path as alias gives SQLite, with the alias as database; port 0
        // stands for no port given.
        QTest::addRow("sqlite file") << ""
                                     << "/tmp/j.db" << sqlite << "" << 0 << "/tmp/j.db"
                                     << "dlg"
                                     << "pw";
        QTest::addRow("server by address") << "10.0.0.5"
                                           << "journals" << mysql << "10.0.0.5" << 0 << "journals"
                                           << "dlg"
                                           << "pw";
        // "db.local:3307" is split at the colon into host and port 3307, and the alias becomes the
        // database.
        QTest::addRow("address with port")
            << "db.local:3307"
            << "journals" << mysql << "db.local" << 3307 << "journals"
            << "dlg"
            << "pw";
        // Once the alias is a connection string, the address "ignored" plays no part: host, port,
        // database, user and password all come from the string, and driver mariadb gives the MySQL
        // kind.
        QTest::addRow("connection string")
            << "ignored"
            << "driver=mariadb;host=h;port=3310;database=j;user=u;password=p" << mysql << "h"
            << 3310 << "j"
            << "u"
            << "p";
        // A string that names no user or password keeps the dialog's "dlg" and "pw".
        QTest::addRow("string takes dialog user")
            << ""
            << "driver=mysql;host=h;database=j" << mysql << "h" << 0 << "j"
            << "dlg"
            << "pw";
        // The C++ literal holds the value "a;b""c" in double quotes: the quoted semicolon does not
        // end the value and the doubled quote reads as one, giving a;b"c.
        QTest::addRow("quoted value with semicolon")
            << ""
            << "driver=mariadb;host=h;database=j;password=\"a;b\"\"c\"" << mysql << "h" << 0 << "j"
            << "dlg"
            << "a;b\"c";
        QTest::addRow("sqlite string")
            << ""
            << "driver=sqlite;file=/x/y.db" << sqlite << "" << 0 << "/x/y.db"
            << "dlg"
            << "pw";
        // The "dsn:" form selects ODBC with no host or database.
        QTest::addRow("odbc dsn") << ""
                                  << "dsn:Journals" << odbc << "" << 0 << ""
                                  << "dlg"
                                  << "pw";
    }
    void resolvesDialogTexts()
    {
        QFETCH(QString, address);
        QFETCH(QString, alias);
        auto s = ConnectionSettings::fromDialog(
            address, alias, QStringLiteral("dlg"), QStringLiteral("pw"));
        QVERIFY2(s.ok(), qPrintable(s.error().text()));
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QCOMPARE(int(s->kind), kind);
        QCOMPARE(s->host, host);
        QCOMPARE(s->port, port);
        QCOMPARE(s->database, database);
        QCOMPARE(s->user, user);
        QCOMPARE(s->password, password);
        // The isEmpty branch covers an empty password, which contains() finds in any text.
        QVERIFY(!s->describe().contains(s->password) || s->password.isEmpty());
    }

    void refusesBadTexts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("alias");
        // An alias of blanks counts as an empty name, and port 99999 is above the highest TCP
        // port, 65535.
        QTest::addRow("empty name") << ""
                                    << "  ";
        QTest::addRow("bad port") << "host:99999"
                                  << "j";
        QTest::addRow("unknown driver") << ""
                                        << "driver=oracle;database=x";
        QTest::addRow("sqlite without file") << ""
                                             << "driver=sqlite;user=u";
        QTest::addRow("bad timeout") << ""
                                     << "driver=mariadb;database=j;timeout=soon";
    }
    void refusesBadTexts()
    {
        QFETCH(QString, address);
        QFETCH(QString, alias);
        // The dialog user and password are empty, so any refusal must come from the address or
        // alias.
        auto s = ConnectionSettings::fromDialog(address, alias, {}, {});
        QVERIFY(!s.ok());
        QVERIFY(!s.error().text().isEmpty());
    }

    // The text encoding and the server timeout are typed settings.
    void readsEncodingAndTimeout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("timeout");
        const int legacy = int(TextEncoding::Legacy1251), utf8 = int(TextEncoding::Utf8);
        // With no charset key the encoding is Legacy1251, and latin1 and cp1251 in either letter
        // case give the same. Only utf8mb4 gives Utf8.
        QTest::addRow("defaults") << "driver=mariadb;database=j" << legacy
                                  << kDefaultServerTimeoutSeconds;
        QTest::addRow("latin1") << "driver=mariadb;database=j;charset=latin1" << legacy
                                << kDefaultServerTimeoutSeconds;
        QTest::addRow("cp1251") << "driver=mariadb;database=j;charset=CP1251" << legacy
                                << kDefaultServerTimeoutSeconds;
        QTest::addRow("utf8mb4") << "driver=mariadb;database=j;charset=utf8mb4" << utf8
                                 << kDefaultServerTimeoutSeconds;
        QTest::addRow("timeout") << "driver=mariadb;database=j;timeout=15" << legacy << 15;
        // timeout=0 is kept as 0 and not replaced by the default.
        QTest::addRow("no timeout") << "driver=mariadb;database=j;timeout=0" << legacy << 0;
    }
    void readsEncodingAndTimeout()
    {
        QFETCH(QString, text);
        QFETCH(int, encoding);
        QFETCH(int, timeout);
        auto s = ConnectionSettings::fromText(text);
        QVERIFY2(s.ok(), qPrintable(s.error().text()));
        QCOMPARE(int(s->textEncoding), encoding);
        QCOMPARE(s->serverTimeoutSeconds, timeout);
        // charset is taken into textEncoding, so it must not also stay among the options passed
        // on, in any letter case.
        QVERIFY(!s->options.contains(QStringLiteral("charset"), Qt::CaseInsensitive));
    }

    // A server that stops answering fails the statement after the read
    // timeout instead of holding the program.
    void silentServerTimesOut()
    {
        if (mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        auto s = ConnectionSettings::fromText(mariadbConnectionString()
                                              + QStringLiteral(";timeout=1"));
        QVERIFY2(s.ok(), qPrintable(s.error().text()));
        Connection c;
        QVERIFY(c.open(*s));
        // A quick statement succeeds first, so the failure below comes from the one-second limit
        // and not from a broken connection.
        QVERIFY(c.select(QStringLiteral("SELECT 1")).ok());
        // The server answers only after 6 s: longer than the timeout allows.
        const auto rows = c.select(QStringLiteral("SELECT SLEEP(6)"));
        QVERIFY(!rows.ok());
    }

    void sqliteFolderMustExist()
    {
        // The "missing" subfolder is never created, so open must fail and not make the folder; the
        // error text has to name the path.
        QTemporaryDir dir;
        Connection c;
        ConnectionSettings s;
        s.kind = ServerKind::SQLite;
        s.database = dir.filePath(QStringLiteral("missing/j.db"));
        Status st = c.open(s);
        QVERIFY(!st);
        QVERIFY(st.error().text().contains(QStringLiteral("missing")));
        QVERIFY(!c.isOpen());
    }

    void bindsValuesAndChecksTables_data() { addServerRows(); }
    void bindsValuesAndChecksTables()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(QStringLiteral("CREATE TABLE T_1 (A CHAR (50), B INT)")));
        // The text holds a quote, backslash, percent, underscore, semicolon, comment dashes and
        // non-Latin letters, so any splicing of values into the statement text would break the
        // round trip.
        const QString tricky = QStringLiteral(u"О'Брайен \\ 100% _x_ ; -- «Ё»");
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T_1 VALUES (?, ?)"), {tricky, 7}));
        auto rows = c.select(QStringLiteral("SELECT A, B FROM T_1 WHERE A = ?"), {tricky});
        QVERIFY(rows.ok());
        QCOMPARE(rows->count(), 1);
        // Field lookup by name ignores case: "a" finds column A.
        QCOMPARE(rows->text(0, QStringLiteral("a")), tricky);
        QCOMPARE(rows->value(0, QStringLiteral("B")).toInt(), 7);
        // The existence test is exact: '_' is no wildcard, case does not matter.
        QCOMPARE(c.tableExists(QStringLiteral("T_1")).valueOr(false), true);
        QCOMPARE(c.tableExists(QStringLiteral("t_1")).valueOr(false), true);
        // TX1 would match T_1 if '_' were a LIKE wildcard. valueOr(true) makes a failed check
        // count as a failure too.
        QCOMPARE(c.tableExists(QStringLiteral("TX1")).valueOr(true), false);
        QCOMPARE(c.tableExists(QStringLiteral("T%")).valueOr(true), false);
        // A failing statement reports the server's text.
        Status st = c.exec(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        QVERIFY(!st);
        QVERIFY(!st.error().text().isEmpty());
        QVERIFY(c.exec(QStringLiteral("set charset latin1")));
        // A null string is bound as NULL, an empty one as ''.
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T_1 VALUES (?, 1)"), {QString()}));
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T_1 VALUES (?, 2)"), {QStringLiteral("")}));
        // Only the QString() row reads back as NULL; the empty string stays ''.
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM T_1 WHERE A IS NULL"))->count(), 1);
        QCOMPARE(c.select(QStringLiteral("SELECT B FROM T_1 WHERE A IS NULL"))
                     ->value(0, QStringLiteral("B"))
                     .toInt(),
                 1);
    }

    // Rows handed over one at a time read as select() reads them.
    void readsRowsOneByOne_data() { addServerRows(); }
    void readsRowsOneByOne()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(QStringLiteral("CREATE TABLE T_1 (A CHAR (50), B INT, C BLOB)")));
        const QString text = QStringLiteral(u"Журнал «Ё» ' \\");
        // The explicit length 5 keeps the leading zero byte and the bytes after it, where a
        // C-string constructor would stop at the zero.
        const QByteArray bytes("\x00\x01BM\xff", 5);
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T_1 VALUES (?, 1, ?)"), {text, bytes}));
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T_1 VALUES (NULL, 2, NULL)")));
        QStringList texts;
        QList<int> numbers;
        QList<QByteArray> blobs;
        // The -2 start value shows whether the callback ran and set a.
        int a = -2;
        QVERIFY(
            c.forEachRow(QStringLiteral("SELECT * FROM T_1 ORDER BY B"), {}, [&](const RowView &r) {
                a = r.indexOf(QStringLiteral("a"));
                // An unknown field name reads as a null string, so each row adds two entries: four
                // in all for the two rows.
                texts << r.text(a) << r.text(r.indexOf(QStringLiteral("NONE")));
                numbers << r.value(1).toInt();
                blobs << r.value(2).toByteArray();
            }));
        QCOMPARE(a, 0);
        QCOMPARE(texts, (QStringList {text, QString(), QString(), QString()}));
        // QCOMPARE treats null and empty QStrings as equal, so isNull checks separately that the
        // NULL column came back null.
        QVERIFY(texts[2].isNull()); // null reads as a null string
        QCOMPARE(numbers, (QList<int> {1, 2}));
        QCOMPARE(blobs, (QList<QByteArray> {bytes, QByteArray()}));
        // Bound values; a failing statement reports the server's text and hands over no row.
        int seen = 0;
        QVERIFY(c.forEachRow(QStringLiteral("SELECT B FROM T_1 WHERE A = ?"),
                             {text},
                             [&](const RowView &) { ++seen; }));
        QCOMPARE(seen, 1);
        const Status st = c.forEachRow(
            QStringLiteral("SELECT * FROM NO_SUCH_TABLE"), {}, [&](const RowView &) { ++seen; });
        QVERIFY(!st);
        QVERIFY(!st.error().text().isEmpty());
        // The failing statement ran no callback, so seen is still 1 from the bound query.
        QCOMPARE(seen, 1);
    }

    // Text outside Windows-1251 never enters a legacy latin1 database as "?":
    // a value or statement holding such a character is refused before it is
    // sent, naming the character; SQLite stores it as it is.
    void unstorableTextIsRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        // SQLite rows are always added; MariaDB rows only when a test server is configured.
        QStringList servers {QStringLiteral("sqlite")};
        if (!mariadbConnectionString().isEmpty())
            servers << QStringLiteral("mariadb");
        for (const QString &s : servers) {
            QTest::addRow("%s check mark", qPrintable(s))
                << s << QStringLiteral(u"Готово ✓") << QStringLiteral("U+2713");
            QTest::addRow("%s emoji", qPrintable(s))
                << s << QStringLiteral(u"Рост 📈") << QStringLiteral("U+1F4C8");
        }
    }
    void unstorableTextIsRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, text);
        QFETCH(QString, code);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(QStringLiteral("CREATE TABLE T_1 (A CHAR (50))")));
        const Status bound = c.exec(QStringLiteral("INSERT INTO T_1 VALUES (?)"), {text});
        // Text spliced into the statement itself is checked as well as a bound value.
        const Status literal
            = c.exec(QStringLiteral("INSERT INTO T_1 VALUES ('") + text + QStringLiteral("')"));
        auto rows = c.select(QStringLiteral("SELECT A FROM T_1"));
        QVERIFY(rows.ok());
        // SQLite keeps both inserts with the text unchanged.
        if (!db.isMariaDB()) {
            QVERIFY(bound && literal);
            QCOMPARE(rows->count(), 2);
            QCOMPARE(rows->text(0, QStringLiteral("A")), text);
            return;
        }
        QVERIFY(!bound && !literal);
        QVERIFY2(bound.error().text().contains(code), qPrintable(bound.error().text()));
        QVERIFY2(literal.error().text().contains(code), qPrintable(literal.error().text()));
        // Neither refused insert reached the table.
        QCOMPARE(rows->count(), 0);
        // A search with such a text is refused too: it could only match "?".
        QVERIFY(!c.select(QStringLiteral("SELECT A FROM T_1 WHERE A = ?"), {text}));
    }

    void wrongPasswordIsReported()
    {
        if (mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        auto s = ConnectionSettings::fromText(mariadbConnectionString());
        QVERIFY(s.ok());
        // Appending to a password that works makes sure the password is wrong.
        s->password += QStringLiteral("-wrong");
        Connection c;
        Status st = c.open(*s);
        QVERIFY(!st);
        QVERIFY2(st.error().text().contains(QStringLiteral("Access denied")),
                 qPrintable(st.error().text()));
        QVERIFY(!c.isOpen());
    }

    // Text written by the legacy client (latin1 connection, cp1251 bytes)
    // reads back as Cyrillic, and what we write reads back as the same bytes.
    void legacyCyrillicRoundTrip()
    {
        // The client command may carry its own arguments. splitCommand splits them, and the first
        // word is taken as the program.
        const QString client = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB_CLIENT"));
        if (mariadbConnectionString().isEmpty() || client.isEmpty())
            QSKIP("MariaDB test server not provided");
        TestDatabase db(QStringLiteral("mariadb"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const QString dbName = db.settings().database;
        QVERIFY(db.connection().exec(QStringLiteral("CREATE TABLE MAGS (DESCRIPTION CHAR (50))")));

        const QString text = QStringLiteral(u"Сменный отчёт №5");
        // These bytes stand for the legacy client's stored form of text, which the read-back
        // comparison below requires.
        const QByteArray cp1251Bytes = QByteArray::fromHex("d1ece5ededfbe920eef2f7b8f220b935");
        auto runClient = [&](const QByteArray &sql) {
            QStringList args = QProcess::splitCommand(client);
            const QString program = args.takeFirst();
            // A latin1 client charset passes the bytes to the server unchanged. -N drops headers,
            // -B gives batch output and --raw turns off escaping, so the output is just the column
            // values.
            args << QStringLiteral("--default-character-set=latin1") << QStringLiteral("-N")
                 << QStringLiteral("-B") << QStringLiteral("--raw") << dbName;
            QProcess p;
            p.start(program, args);
            p.write(sql);
            p.closeWriteChannel();
            // Start and wait results go unchecked, so a client that fails shows up only in the
            // comparisons that follow.
            p.waitForFinished(30000);
            return p.readAllStandardOutput();
        };
        // The statement is built as a QByteArray so the raw bytes reach the client without being
        // re-encoded.
        runClient("INSERT INTO MAGS VALUES ('" + cp1251Bytes + "');");
        auto rows = db.connection().select(QStringLiteral("SELECT DESCRIPTION FROM MAGS"));
        QVERIFY(rows.ok());
        QCOMPARE(rows->count(), 1);
        QCOMPARE(rows->text(0, QStringLiteral("DESCRIPTION")), text);
        QStringList streamed;
        // The streaming path must decode the stored bytes just as select() does.
        QVERIFY(db.connection().forEachRow(
            QStringLiteral("SELECT DESCRIPTION FROM MAGS"), {}, [&streamed](const RowView &r) {
                streamed << r.text(0);
            }));
        QCOMPARE(streamed, QStringList {text});

        QVERIFY(db.connection().exec(QStringLiteral("DELETE FROM MAGS")));
        QVERIFY(db.connection().exec(QStringLiteral("INSERT INTO MAGS VALUES (?)"), {text}));
        QVERIFY(db.connection().exec(QStringLiteral(u"INSERT INTO MAGS VALUES ('Ёлка')")));
        // HEX() makes the output plain ASCII, one line per row, so the stored bytes can be
        // compared whatever the terminal encoding.
        const QByteArray out = runClient("SELECT HEX(DESCRIPTION) FROM MAGS;");
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(QByteArray::fromHex(lines[0].trimmed()), cp1251Bytes);
        // Text inside the statement itself is converted to legacy bytes just as a bound value is.
        QCOMPARE(QByteArray::fromHex(lines[1].trimmed()), QByteArray::fromHex("a8ebeae0"));
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
