/*
 * Tests the link to a dispatch complex through three kinds of library: an emulation that serves a
 * folder tree, a fake that logs each call, and none at all. init builds a fresh temporary tree
 * before each test, in which server OIK1 holds pipe RBS with a users file and a configuration
 * file, and OIK2 holds only pipe P2. parseComplexServer splits a server text into the address
 * Connect uses, and encodeUserRecord and decodeUserRecord convert users to and from fixed-size
 * records. forEachUser is called after Connect and returns how many users it passed on.
 * DebugCapture gathers the link's debug output so the logged configuration fetch can be checked.
 */
#include "core/dispatch/complexlink.h"
#include "core/dispatch/emulatedcomplex.h"
#include "core/users/users.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

namespace {

/// Debug lines of the program's category, collected while one object lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        // Enables debug output of the program's category while the capture lives; the destructor
        // clears the rules instead of restoring earlier ones.
        QLoggingCategory::setFilterRules(QStringLiteral("jadmin.debug.debug=true"));
        // The lines are static and shared by all captures, so a new capture starts from an empty
        // list and an older one then sees only what follows.
        s_lines.clear();
        // The previous handler is kept so nested captures restore in reverse order as they are
        // destroyed.
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Joins the shared lines with newlines, so a check can match text that spans several messages.
    QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // Records every message that reaches the handler, of any type or category, and does not
        // pass it on.
        s_lines << message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders first. A failing QVERIFY here returns only from this helper,
    // and the calling test carries on.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

/// A library that records what it was passed and answers as told.
class FakeComplex final : public ComplexLibrary
{
public:
    // Each call in order, with its arguments, as the checks compare it.
    QStringList calls;
    // Returned by tmcIsConnected; 0 makes Connect answer 0.
    int connected = 1;
    // When set, rbcFindStr yields a record on every call, so only the link's own limit ends a
    // fetch.
    bool endless = false;

    Handle tmcConnect(const QString &server, const QString &pipe, const QString &client) override
    {
        calls << QStringLiteral("tmcConnect(%1,%2,%3)").arg(server, pipe, client);
        return 5;
    }
    void tmcSystemTime(Handle) override { calls << QStringLiteral("tmcSystemTime"); }
    int tmcIsConnected(Handle) override
    {
        calls << QStringLiteral("tmcIsConnected");
        return connected;
    }
    void rbcOpenBases(Handle, const QString &base) override
    {
        calls << QStringLiteral("rbcOpenBases(%1)").arg(base);
    }
    int rbcOpenTable(Handle, const QString &base, const QString &table) override
    {
        calls << QStringLiteral("rbcOpenTable(%1,%2)").arg(base, table);
        // This table handle comes back as the first argument of the rbcSetWhere call the test
        // expects.
        return 3;
    }
    void rbcSetWhere(Handle, int table, int field, int condition) override
    {
        calls << QStringLiteral("rbcSetWhere(%1,%2,%3)").arg(table).arg(field).arg(condition);
    }
    int rbcFindStr(Handle, int, int, QByteArray *record) override
    {
        // Without endless, the first search finds nothing, so a fetch passes no users.
        if (!endless)
            return 0;
        *record = encodeUserRecord(1, 1, QStringLiteral("X"), "p").value();
        return 1;
    }
    // The configuration server always refuses, with an error number and a 100-character text, yet
    // Connect must still answer 1.
    Handle cfsConnect(const QString &server, int *errorNumber, QString *errorText) override
    {
        calls << QStringLiteral("cfsConnect(%1)").arg(server);
        *errorNumber = 1231;
        *errorText = QString(100, QLatin1Char('e'));
        return 0;
    }
    bool cfsFileGet(Handle, const QString &, const QString &, int, int *, QString *) override
    {
        calls << QStringLiteral("cfsFileGet");
        return false;
    }
    void cfsDisconnect(Handle) override { calls << QStringLiteral("cfsDisconnect"); }
};

} // namespace

class TestComplexLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void parseServer_data();
    void parseServer();
    void recordLayout();
    void recordRoundTrip_data();
    void recordRoundTrip();
    void recordRefusals();
    void connectToEmulation_data();
    void connectToEmulation();
    void usersFileRules_data();
    void usersFileRules();
    void brokenUsersFileRefusesConnection();
    void configurationFetch();
    void libraryCalls();
    void endlessFetchStops();

private:
    // Recreated in init before each test, so no test sees files that another one wrote.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestComplexLink::init()
{
    // OIK1: pipe RBS with two users and a configuration file; OIK2: pipe P2 only.
    m_root = std::make_unique<QTemporaryDir>();
    const QString root = m_root->path();
    // The users file has a comment line, a CRLF line, a blank line and a password that itself
    // contains ';'. The fourth field takes the rest of the line, so Петров's password is a;b.
    writeFile(root + QStringLiteral("/OIK1/RB_SERVER/RBS/users.txt"),
              QStringLiteral(u"# number;group;name;password\n"
                             u"7;2;Иванов И.И.;secret\r\n"
                             u"\n"
                             u"12;0;Петров;a;b\n")
                  .toUtf8());
    // A 21-byte header followed by 3000 bytes, more than the 2048 the link reads.
    writeFile(root + QStringLiteral("/OIK1/RB_SERVER/RBS/_RDAServ.cfg"),
              QByteArray("[Server]\r\nName=OIK1\r\n") + QByteArray(3000, 'x'));
    // OIK2 gets pipe P2 only, with no pipe RBS, no users file and no configuration.
    QDir().mkpath(root + QStringLiteral("/OIK2/RB_SERVER/P2"));
}

void TestComplexLink::parseServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // server, pipe, connect server, connect pipe
    // The pipe defaults to RBS, and blanks around both parts are trimmed.
    QTest::addRow("server and pipe") << QStringLiteral("srv\\pipe")
                                     << QStringList {QStringLiteral("srv"),
                                                     QStringLiteral("pipe"),
                                                     QStringLiteral("srv"),
                                                     QStringLiteral("pipe")};
    QTest::addRow("server only") << QStringLiteral("srv")
                                 << QStringList {QStringLiteral("srv"),
                                                 QStringLiteral("RBS"),
                                                 QStringLiteral("srv"),
                                                 QStringLiteral("RBS")};
    QTest::addRow("trimmed") << QStringLiteral(" srv \\ p1 ")
                             << QStringList {QStringLiteral("srv"),
                                             QStringLiteral("p1"),
                                             QStringLiteral("srv"),
                                             QStringLiteral("p1")};
    QTest::addRow("empty") << QStringLiteral("")
                           << QStringList {QStringLiteral(""),
                                           QStringLiteral("RBS"),
                                           QStringLiteral(""),
                                           QStringLiteral("RBS")};
    // A braced reserve makes a composite. The connect server is empty, and the connect pipe is the
    // whole text with each part completed by its pipe.
    QTest::addRow("composite without pipes") << QStringLiteral("a{b}")
                                             << QStringList {QStringLiteral("a"),
                                                             QStringLiteral("RBS"),
                                                             QStringLiteral(""),
                                                             QStringLiteral("a\\RBS{b\\RBS}")};
    QTest::addRow("composite with pipes") << QStringLiteral("a\\p{b\\q}")
                                          << QStringList {QStringLiteral("a"),
                                                          QStringLiteral("p"),
                                                          QStringLiteral(""),
                                                          QStringLiteral("a\\p{b\\q}")};
    // A missing closing brace reads as if it were there.
    QTest::addRow("composite unclosed") << QStringLiteral("a{b")
                                        << QStringList {QStringLiteral("a"),
                                                        QStringLiteral("RBS"),
                                                        QStringLiteral(""),
                                                        QStringLiteral("a\\RBS{b\\RBS}")};
}

void TestComplexLink::parseServer()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const ComplexAddress a = parseComplexServer(text);
    QCOMPARE(QStringList({a.server, a.pipe, a.connectServer, a.connectPipe}), expected);
}

void TestComplexLink::recordLayout()
{
    // Built by hand at the documented offsets, not by the encoder.
    QByteArray r(complexrecord::kSize, '\0');
    // The number is a little-endian 32-bit value at offset 4, the group is one byte at 8, the name
    // is OEM bytes from 25, and the password is eight bytes from 41.
    qToLittleEndian<qint32>(-300, r.data() + 4);
    r[8] = char(200);
    r.replace(25, 6, QByteArray::fromHex("8fe0a8a2a5e2")); // "Привет" in OEM
    // The blanks and the bytes after the NUL are not part of the password, which hashes as pw.
    r.replace(41, 8, "pw  \0zz\0");
    const auto u = decodeUserRecord(r);
    QVERIFY(u);
    QCOMPARE(u->number, -300);
    QCOMPARE(u->group, quint8(200));
    QCOMPARE(u->name, u"Привет"_qs);
    QCOMPARE(u->passwordHash, users::PasswordHash(QStringLiteral("pw")));
}

void TestComplexLink::recordRoundTrip_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("hashedAs");
    // Passwords lose surrounding blanks before hashing, take at most eight bytes and may be empty.
    QTest::addRow("padded password") << 7 << u"Иванов"_qs << QByteArray("abc     ") << "abc";
    QTest::addRow("leading blank") << 7 << u"Иванов"_qs << QByteArray(" abc") << "abc";
    QTest::addRow("full 8 bytes") << 1 << "X" << QByteArray("12345678") << "12345678";
    QTest::addRow("empty password") << 1 << "X" << QByteArray() << "";
    // The smallest 32-bit number round-trips together with the longest allowed name, 16
    // characters.
    QTest::addRow("16-character name")
        << std::numeric_limits<qint32>::min() << u"Абвгдежзийклмноп"_qs << QByteArray("p") << "p";
}

void TestComplexLink::recordRoundTrip()
{
    QFETCH(qint32, number);
    QFETCH(QString, name);
    QFETCH(QByteArray, password);
    QFETCH(QString, hashedAs);
    const auto record = encodeUserRecord(number, 9, name, password);
    QVERIFY2(record, qPrintable(record.error().text()));
    QCOMPARE(record->size(), complexrecord::kSize);
    const auto u = decodeUserRecord(*record);
    QVERIFY(u);
    QCOMPARE(u->number, number);
    QCOMPARE(u->group, quint8(9));
    QCOMPARE(u->name, name);
    QCOMPARE(u->passwordHash, users::PasswordHash(hashedAs));
}

void TestComplexLink::recordRefusals()
{
    // Refused: a 17-character name, a character outside the OEM code page and a 9-byte password. A
    // 48-byte buffer is too short to decode, while 49 bytes are enough.
    QVERIFY(!encodeUserRecord(1, 1, QString(17, QLatin1Char('a')), "p"));
    QVERIFY(!encodeUserRecord(1, 1, u"Ђ"_qs, "p"));
    QVERIFY(!encodeUserRecord(1, 1, QStringLiteral("a"), "123456789"));
    QVERIFY(!decodeUserRecord(QByteArray(48, 'a')));
    QVERIFY(decodeUserRecord(QByteArray(49, 'a')));
}

void TestComplexLink::connectToEmulation_data()
{
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("users");
    QTest::addRow("server, pipe RBS by default") << "OIK1" << 1 << 2;
    QTest::addRow("names without regard to case") << "oik1\\rbs" << 1 << 2;
    QTest::addRow("named pipe") << "OIK2\\P2" << 1 << 0;
    QTest::addRow("no pipe RBS there") << "OIK2" << 0 << 0;
    QTest::addRow("unknown server") << "OIK9" << 0 << 0;
    // Names match without regard to case, and the reserve answers when the main server is absent.
    // A path that climbs out of the root folder is refused.
    QTest::addRow("main absent, reserve answers") << "OIK9{OIK1}" << 1 << 2;
    QTest::addRow("main answers") << "OIK2\\P2{OIK1}" << 1 << 0;
    QTest::addRow("no way out of the folder") << "..\\OIK1" << 0 << 0;
}

void TestComplexLink::connectToEmulation()
{
    QFETCH(QString, serverText);
    QFETCH(int, answer);
    QFETCH(int, users);
    ComplexLink link(std::make_shared<EmulatedComplex>(m_root->path()));
    QCOMPARE(link.Connect(serverText), answer);
    QList<ComplexUser> seen;
    // Users arrive in the order of the users file, and the return value counts them.
    QCOMPARE(link.forEachUser([&seen](const ComplexUser &u) { seen << u; }), users);
    if (users == 2) {
        QCOMPARE(seen[0].number, 7);
        QCOMPARE(seen[0].group, quint8(2));
        QCOMPARE(seen[0].name, u"Иванов И.И."_qs);
        QCOMPARE(seen[0].passwordHash, users::PasswordHash(QStringLiteral("secret")));
        QCOMPARE(seen[1].name, u"Петров"_qs);
        QCOMPARE(seen[1].passwordHash, users::PasswordHash(QStringLiteral("a;b")));
    }
}

void TestComplexLink::usersFileRules_data()
{
    QTest::addColumn<QString>("badLine");
    QTest::addRow("three fields") << "7;2;name";
    QTest::addRow("number not a number") << "x7;2;n;p";
    QTest::addRow("number beyond 32 bits") << "2147483648;2;n;p";
    QTest::addRow("group beyond a byte") << "7;256;n;p";
    QTest::addRow("name of 17") << "7;2;abcdefghijklmnopq;p";
    QTest::addRow("name outside OEM") << u"7;2;Ђ;p"_qs;
    QTest::addRow("password of 9") << "7;2;n;123456789";
    QTest::addRow("password not ASCII") << u"7;2;n;пароль"_qs;
}

void TestComplexLink::usersFileRules()
{
    QFETCH(QString, badLine);
    // The bounds themselves are valid: the smallest 32-bit number and group 255.
    const auto good = EmulatedComplex::parseUsers("1;1;a;b\n-2147483648;255;c;d\n");
    QVERIFY(good);
    QCOMPARE(good->size(), 2);
    const auto bad = EmulatedComplex::parseUsers(
        (QStringLiteral("1;1;a;b\n") + badLine + QStringLiteral("\n")).toUtf8());
    QVERIFY(!bad);
    QVERIFY2(bad.error().detail.contains(QStringLiteral("line 2")), qPrintable(bad.error().text()));
}

void TestComplexLink::brokenUsersFileRefusesConnection()
{
    writeFile(m_root->path() + QStringLiteral("/OIK2/RB_SERVER/P2/users.txt"), "1;1;a\n");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("users.txt.*line 1")));
    ComplexLink link(std::make_shared<EmulatedComplex>(m_root->path()));
    // A users file that does not parse refuses the connection itself, not just the fetch.
    QCOMPARE(link.Connect(QStringLiteral("OIK2\\P2")), 0);
}

void TestComplexLink::configurationFetch()
{
    DebugCapture capture;
    ComplexLink link(std::make_shared<EmulatedComplex>(m_root->path()));
    QCOMPARE(link.Connect(QStringLiteral("OIK1")), 1);
    const QString out = capture.all();
    // The log shows the path with backslashes, and the line ends with CRLF.
    QVERIFY2(out.contains(QStringLiteral("Reading RB_SERVER\\RBS\\_RDAServ.cfg\r\n")),
             qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("[Server]\r\nName=OIK1\r\n")));
    // At most 2048 bytes of the file: the header (21 bytes) and 2027 x.
    QVERIFY(out.contains(QString(2027, QLatin1Char('x'))));
    // One more x would mean the read went past 2048 bytes.
    QVERIFY(!out.contains(QString(2028, QLatin1Char('x'))));

    // A pipe whose server has no configuration file: the link stands, the
    // failure goes to the debugging output only.
    DebugCapture second;
    QCOMPARE(link.Connect(QStringLiteral("OIK2\\P2")), 1);
    QVERIFY2(
        second.all().contains(QStringLiteral("cfsFileGet error. Server OIK2 pipe P2 ErrNo 2 (")),
        qPrintable(second.all()));
}

void TestComplexLink::libraryCalls()
{
    auto fake = std::make_shared<FakeComplex>();
    ComplexLink link(fake);
    // For a composite, the library gets an empty server and the full text with RBS filled in,
    // under the client name $jadmin$. The time is set and the connection checked before the main
    // server's configuration is requested.
    QCOMPARE(link.Connect(QStringLiteral("srv1{srv2\\p}")), 1);
    QCOMPARE(fake->calls,
             QStringList({QStringLiteral("tmcConnect(,srv1\\RBS{srv2\\p},$jadmin$)"),
                          QStringLiteral("tmcSystemTime"),
                          QStringLiteral("tmcIsConnected"),
                          QStringLiteral("cfsConnect(srv1)")}));
    fake->calls.clear();
    // A fetch opens base oikn and table Memo, then filters on the table handle the library
    // returned; the fake's empty search ends it with no user.
    QCOMPARE(link.forEachUser([](const ComplexUser &) {}), 0);
    QCOMPARE(fake->calls,
             QStringList({QStringLiteral("rbcOpenBases(oikn)"),
                          QStringLiteral("rbcOpenTable(oikn,Memo)"),
                          QStringLiteral("rbcSetWhere(3,1,3)")}));

    // A connection that does not stand answers 0 and fetches nothing.
    fake->calls.clear();
    fake->connected = 0;
    // With tmcIsConnected answering 0, Connect answers 0 and the configuration server is never
    // contacted.
    QCOMPARE(link.Connect(QStringLiteral("srv1")), 0);
    QVERIFY(!fake->calls.contains(QStringLiteral("cfsConnect(srv1)")));
    QCOMPARE(link.forEachUser([](const ComplexUser &) {}), 0);

    // No complex at all.
    ComplexLink none(nullptr);
    // A null library is accepted, and Connect then answers 0.
    QCOMPARE(none.Connect(QStringLiteral("srv1")), 0);
}

void TestComplexLink::endlessFetchStops()
{
    auto fake = std::make_shared<FakeComplex>();
    fake->endless = true;
    ComplexLink link(fake);
    QCOMPARE(link.Connect(QStringLiteral("srv")), 1);
    int visits = 0;
    // The fetch stops at kMaxRecords, both in the count returned and in the callbacks made.
    QCOMPARE(link.forEachUser([&visits](const ComplexUser &) { ++visits; }),
             ComplexLink::kMaxRecords);
    QCOMPARE(visits, ComplexLink::kMaxRecords);
}

QTEST_GUILESS_MAIN(TestComplexLink)
#include "tst_complexlink.moc"
