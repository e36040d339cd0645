/*
 * Tests the key-token reader against an emulated token that keeps each port as a folder under a
 * temporary root. Each test creates tokens with EmulatedKeyToken::createToken, then drives
 * findKeyToken, readSecretKey and writeSecretKey through the KeyTokenLibrary interface.
 * RecordingToken wraps the emulation to log which ports the search probes. The checks cover search
 * order, the debug trace, secret-key round trips and their stored layout, subkey password and
 * identifier protection, malformed identifier files, and calls made with no library at all.
 */
#include "core/dispatch/emulatedtoken.h"
#include "core/dispatch/keytoken.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Identifier given to every emulated token created here; readerDebugOutput expects it printed with
// its bytes in the reverse order, last to first.
const KeyTokenLibrary::KeyId kId {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

/// Passes every call to an emulated token and records the ports probed.
class RecordingToken final : public KeyTokenLibrary
{
public:
    // The inner emulation reads the same root the tokens were created under, so the wrapper sees
    // exactly the ports the test made.
    explicit RecordingToken(const QString &root)
        : m_inner(root)
    {}
    // One "kind:number" entry per scratch-pad read, in call order; findsFirstAnsweringPort
    // compares the whole list, so an extra or reordered probe fails the test.
    QStringList probes;

    // Only scratch-pad reads are logged, because those are the per-port probes of the search.
    bool tmcKeyReadScratchPad(int kind, int number, KeyId *id, ScratchPad *pad) override
    {
        probes << QStringLiteral("%1:%2").arg(kind).arg(number);
        return m_inner.tmcKeyReadScratchPad(kind, number, id, pad);
    }
    // Subkey calls pass straight through to the emulation and are not recorded.
    bool tmcKeyReadSubkey(int kind,
                          int number,
                          const KeyId &id,
                          QByteArrayView password,
                          QByteArrayView name,
                          int subkey,
                          SubkeyData *data) override
    {
        return m_inner.tmcKeyReadSubkey(kind, number, id, password, name, subkey, data);
    }
    bool tmcKeyWriteSubkey(int kind,
                           int number,
                           QByteArrayView password,
                           QByteArrayView name,
                           int subkey,
                           QByteArrayView text) override
    {
        return m_inner.tmcKeyWriteSubkey(kind, number, password, name, subkey, text);
    }

private:
    EmulatedKeyToken m_inner;
};

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// that follows instead of aborting the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestKeyToken : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void findsFirstAnsweringPort_data();
    void findsFirstAnsweringPort();
    void readerDebugOutput();
    void secretKeyRoundTrip_data();
    void secretKeyRoundTrip();
    void subkeyProtection();
    void unreadableIdentifier_data();
    void unreadableIdentifier();
    void withoutLibrary();

private:
    // Recreated by init() before every test function, so each one starts with an empty token root
    // and tokens from one test never answer in another.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestKeyToken::init()
{
    m_root = std::make_unique<QTemporaryDir>();
}

void TestKeyToken::findsFirstAnsweringPort_data()
{
    QTest::addColumn<QList<int>>("tokenPorts"); // kind * 10 + number
    QTest::addColumn<QStringList>("probes");
    QTest::addColumn<QString>("port"); // empty: not found
    // The probes show the search order: USB0 first, then COM1 upward. A token only on COM3
    // therefore costs four probes.
    QTest::addRow("COM3 only") << QList<int> {3}
                               << QStringList {QStringLiteral("2:0"),
                                               QStringLiteral("0:1"),
                                               QStringLiteral("0:2"),
                                               QStringLiteral("0:3")}
                               << "COM3";
    // With tokens on both COM1 and USB0, the first probe answers and ends the search, so USB wins.
    QTest::addRow("USB before COM1")
        << QList<int> {1, 20} << QStringList {QStringLiteral("2:0")} << QStringLiteral("USB0");
    // The order of the list does not matter: with COM4 and COM1 present, COM1 is probed first and
    // ends the search.
    QTest::addRow("COM1 before COM4")
        << QList<int> {4, 1} << QStringList {QStringLiteral("2:0"), QStringLiteral("0:1")}
        << QStringLiteral("COM1");
    // With no token, all five ports are probed, COM4 last, and findKeyToken fails.
    QTest::addRow("none") << QList<int> {}
                          << QStringList {QStringLiteral("2:0"),
                                          QStringLiteral("0:1"),
                                          QStringLiteral("0:2"),
                                          QStringLiteral("0:3"),
                                          QStringLiteral("0:4")}
                          << QStringLiteral("");
}

void TestKeyToken::findsFirstAnsweringPort()
{
    QFETCH(QList<int>, tokenPorts);
    QFETCH(QStringList, probes);
    QFETCH(QString, port);
    // p / 10 gives the port kind and p % 10 the port number; for example, 20 gives kind 2, number
    // 0 (USB0) and 3 gives kind 0, number 3 (COM3).
    for (int p : tokenPorts)
        QVERIFY(EmulatedKeyToken::createToken(m_root->path(), p / 10, p % 10, kId));
    RecordingToken token(m_root->path());
    TokenDescriptor d;
    d.subkeyData.fill('z');
    // The result must match whether any port is expected at all.
    QCOMPARE(findKeyToken(&token, &d), !port.isEmpty());
    QCOMPARE(token.probes, probes);
    if (!port.isEmpty()) {
        QCOMPARE(d.portText(), port);
        QCOMPARE(d.keyId, kId);
    }
    // Nothing of an earlier use is left, and without a name nothing is read.
    QCOMPARE(d.subkeyText(), QString());
}

void TestKeyToken::readerDebugOutput()
{
    // Static because the handler is a capture-less lambda converted to a QtMessageHandler function
    // pointer, which can reach only statics. It is cleared because the static outlives each run.
    static QStringList lines;
    lines.clear();
    // Turns on the debug category whose messages form the reader's trace; the rules are reset to
    // empty afterwards.
    QLoggingCategory::setFilterRules(QStringLiteral("jadmin.debug.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { lines << m; });
    QVERIFY(EmulatedKeyToken::createToken(m_root->path(), tokenport::kCom, 2, kId));
    EmulatedKeyToken token(m_root->path());
    TokenDescriptor d;
    const bool found = findKeyToken(&token, &d);
    // The handler and filter rules are restored before any QVERIFY, because a failing check
    // returns from the function and would otherwise leave them installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(found);
    // The expected trace probes USB, COM1 and COM2, stops at the token on COM2, and ends every
    // line with CR LF.
    QCOMPARE(lines,
             QStringList({QStringLiteral("Looking for key on USB\r\n"),
                          QStringLiteral("Looking for key on COM1 port\r\n"),
                          QStringLiteral("Looking for key on COM2 port\r\n"),
                          QStringLiteral("Dallas key found on COM2 port\r\n"),
                          QStringLiteral("KeyID: 0807060504030201\r\n")}));
    // The id file reads as the reader prints it.
    QCOMPARE(readAll(m_root->path() + QStringLiteral("/COM2/id")).trimmed(),
             QByteArray("0807060504030201"));
}

void TestKeyToken::secretKeyRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("readBack");
    const QString key = QStringLiteral("ccjEwmzjhsrDPBmnTRH9Dnou+Rvhc8mRBHTy9fKP");
    // Text comes back with every line ended by CR LF: a bare LF becomes CR LF, an existing CR LF
    // is not doubled, and a last line without a break gains one.
    QTest::addRow("one line") << key << true << key + QStringLiteral("\r\n");
    QTest::addRow("trailing line break")
        << key + QStringLiteral("\n") << true << key + QStringLiteral("\r\n");
    QTest::addRow("two lines") << "ab\ncd" << true << "ab\r\ncd\r\n";
    QTest::addRow("CR LF kept once") << "ab\r\ncd" << true << "ab\r\ncd\r\n";
    // Empty text is accepted and reads back empty, with no line break added.
    QTest::addRow("empty") << "" << true << "";
    // The stored subkey leaves 48 bytes for text after a 16-byte head. 45 characters plus CR LF
    // make 47 bytes and are written; 46 plus CR LF make 48 and are refused, so nothing is stored
    // and the read comes back empty.
    QTest::addRow("45 + CR LF fits") << QString(45, QLatin1Char('k')) << true
                                     << QString(45, QLatin1Char('k')) + QStringLiteral("\r\n");
    QTest::addRow("46 + CR LF does not") << QString(46, QLatin1Char('k')) << false << "";
}

void TestKeyToken::secretKeyRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, written);
    QFETCH(QString, readBack);
    // Every row creates its own USB token in the fresh root, so nothing written by an earlier row
    // can be read back.
    QVERIFY(EmulatedKeyToken::createToken(m_root->path(), tokenport::kUsb, 0, kId));
    EmulatedKeyToken token(m_root->path());
    TokenDescriptor d;
    QVERIFY(findKeyToken(&token, &d));
    QCOMPARE(writeSecretKey(&token, d, text), written);
    QCOMPARE(readSecretKey(&token), readBack);
    if (!written)
        return;
    // The subkey as stored: name, password, the text and zeros.
    const QString path = m_root->path() + QStringLiteral("/USB/subkey2");
    const QByteArray stored = readAll(path);
    // The size is fixed at 64 bytes whatever the text length: the 16-byte head, then the text
    // padded with zeros up to 48 bytes.
    QCOMPARE(stored.size(), 64);
    QCOMPARE(stored.first(16), QByteArray("ecseckeyHp9dLe3N"));
    QCOMPARE(stored.sliced(16), readBack.toLatin1() + QByteArray(48 - readBack.size(), '\0'));
    // Neither the group nor others may read the subkey file.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TestKeyToken::subkeyProtection()
{
    QVERIFY(EmulatedKeyToken::createToken(m_root->path(), tokenport::kCom, 1, kId));
    EmulatedKeyToken token(m_root->path());
    // Stores "old" in subkey 2 under the password "other", which differs from the default password
    // findKeyToken uses below.
    QVERIFY(token.tmcKeyWriteSubkey(tokenport::kCom, 1, "other", secretsubkey::kName, 2, "old"));
    // Protected with another password: neither read nor overwritten.
    TokenDescriptor d;
    // The token is still found, but the protected subkey text is not delivered.
    QVERIFY(findKeyToken(&token, &d, secretsubkey::kName, secretsubkey::password()));
    QCOMPARE(d.subkeyText(), QString());
    QVERIFY(!writeSecretKey(&token, d, QStringLiteral("new")));
    {
        // A site whose client uses another subkey password sets it once.
        QTemporaryDir settingsDir;
        // Points user-scope settings at the temporary folder, so the password set below does not
        // end up in the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings(QStringLiteral("Velmora"), QStringLiteral("jadmin"))
            .setValue(QStringLiteral("Dispatch/TokenSubkeyPassword"), QByteArray("other"));
        // password() follows the setting: it returns "other" while the setting exists and the
        // built-in default once it is cleared.
        QCOMPARE(secretsubkey::password(), QByteArray("other"));
        QCOMPARE(readSecretKey(&token), QStringLiteral("old"));
        QSettings(QStringLiteral("Velmora"), QStringLiteral("jadmin")).clear();
        QCOMPARE(secretsubkey::password(), QByteArray(secretsubkey::kDefaultPassword));
    }
    KeyTokenLibrary::SubkeyData data;
    data.fill('z');
    // A wrong subkey name is refused. The buffer, prefilled with 'z', comes back all zeros, so a
    // failed read leaves no stale bytes.
    QVERIFY(!token.tmcKeyReadSubkey(tokenport::kCom, 1, kId, "other", "wrong", 2, &data));
    QCOMPARE(data, KeyTokenLibrary::SubkeyData {});
    QVERIFY(
        token.tmcKeyReadSubkey(tokenport::kCom, 1, kId, "other", secretsubkey::kName, 2, &data));
    // data() is read as a zero-terminated string, which works because the stored text is padded
    // with zeros.
    QCOMPARE(QByteArray(data.data()), QByteArray("old"));
    // Another token's identifier, a subkey number beyond 2, an absent port.
    KeyTokenLibrary::KeyId otherId = kId;
    otherId[0] = 0x55;
    // The identifier must match the token's own; changing a single byte makes the read fail.
    QVERIFY(!token.tmcKeyReadSubkey(
        tokenport::kCom, 1, otherId, "other", secretsubkey::kName, 2, &data));
    QVERIFY(!token.tmcKeyWriteSubkey(tokenport::kCom, 1, "p", "n", 3, "x"));
    QVERIFY(!token.tmcKeyWriteSubkey(tokenport::kCom, 2, "p", "n", 0, "x"));
    // Text that contains a zero byte is refused as well.
    QVERIFY(!token.tmcKeyWriteSubkey(tokenport::kCom, 1, "p", "n", 0, QByteArrayView("a\0b", 3)));
}

void TestKeyToken::unreadableIdentifier_data()
{
    QTest::addColumn<QByteArray>("id");
    // A readable identifier file holds 16 hexadecimal digits, as in readerDebugOutput; each of
    // these three contents breaks that rule.
    QTest::addRow("15 digits") << QByteArray("080706050403020");
    QTest::addRow("not hexadecimal") << QByteArray("08070605040302zz");
    QTest::addRow("empty") << QByteArray();
}

void TestKeyToken::unreadableIdentifier()
{
    QFETCH(QByteArray, id);
    QDir(m_root->path()).mkpath(QStringLiteral("usb"));
    QFile f(m_root->path() + QStringLiteral("/usb/id"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(id);
    f.close();
    // The emulation warns about the bad file. ignoreMessage keeps that warning from counting as a
    // failure, and QTest fails the test if the warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("emulated key token")));
    EmulatedKeyToken token(m_root->path());
    KeyTokenLibrary::KeyId keyId {};
    // The pad is passed as nullptr, so only the identifier read is exercised.
    QVERIFY(!token.tmcKeyReadScratchPad(tokenport::kUsb, 0, &keyId, nullptr));
}

void TestKeyToken::withoutLibrary()
{
    TokenDescriptor d;
    // A null library makes every entry point fail quietly: no token is found, the key is empty and
    // the write is refused.
    QVERIFY(!findKeyToken(nullptr, &d));
    QCOMPARE(readSecretKey(nullptr), QString());
    QVERIFY(!writeSecretKey(nullptr, d, QStringLiteral("k")));
    d.portKind = 5;
    d.portNumber = 1;
    QCOMPARE(d.portText(), QStringLiteral("???1"));
}

QTEST_GUILESS_MAIN(TestKeyToken)
#include "tst_keytoken.moc"
