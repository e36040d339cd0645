#include "core/codec/tsha.h"
#include "core/dispatch/complexlink.h"
#include "core/dispatch/emulatedcomplex.h"
#include "core/dispatch/emulatedtoken.h"
#include "core/session/tdm.h"
#include "core/sign/tellipticcurve.h"
#include "core/users/users.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

/// A journal database with PERSONS rows and the data module's UsersTable open on it.
struct Fixture
{
    explicit Fixture(const QString &server)
        : db(server)
    {
        ok = db.ok() && createJournalTables(db.connection());
        if (!ok)
            return;
        ok = run(db.connection(),
                 QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PWDHASH, PUBLICKEY) VALUES "
                                "(-7, 0, ?, NULL, 'KEY7'), (5, 1, ?, 'OLD', NULL)"),
                 {u"Старое имя"_qs, u"Местный"_qs});
        const Status st = ok ? dm.OpenConnection(db.settings()) : Status();
        if (ok && !st)
            QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
        ok = ok && st && dm.usersTable()->open();
    }
    Connection &c() { return db.connection(); }
    /// A column of user `uid` read straight from the table.
    QVariant stored(qint64 uid, const char *column)
    {
        return scalar(
            c(),
            QStringLiteral("SELECT %1 FROM PERSONS WHERE UID = ?").arg(QLatin1String(column)),
            {uid});
    }
    TestDatabase db;
    TDM dm;
    bool ok = false;
};

/// An emulated complex with server OIK and its pipe RBS holding `users`.
struct Complex
{
    explicit Complex(const QByteArray &users)
    {
        const QString pipe = dir.path() + QStringLiteral("/OIK/RB_SERVER/RBS");
        QDir().mkpath(pipe);
        QFile f(pipe + QStringLiteral("/users.txt"));
        if (f.open(QIODevice::WriteOnly))
            f.write(users);
    }
    /// Connects a new link and copies the users into the dataset.
    int sync(Dataset &users)
    {
        ComplexLink link(std::make_shared<EmulatedComplex>(dir.path()));
        if (link.Connect(QStringLiteral("OIK")) != 1)
            return -1;
        return users::SyncUsers(link, users);
    }
    QTemporaryDir dir;
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT
private slots:
    void passwordHash_data();
    void passwordHash();
    void setPasswordHash_data() { testsupport::addServerRows(); }
    void setPasswordHash();
    void syncUsers_data() { testsupport::addServerRows(); }
    void syncUsers();
    void syncSkipsRefusedRow_data() { testsupport::addServerRows(); }
    void syncSkipsRefusedRow();
    void keyPairRoundTrip_data() { testsupport::addServerRows(); }
    void keyPairRoundTrip();
};

void TestUsers::passwordHash_data()
{
    // "" and "abc": FIPS 180-1 (SHA-1 of the empty string, Appendix A);
    // the others: Python's hashlib.sha1 over the Windows-1251 bytes.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hash");
    QTest::addRow("empty") << ""
                           << "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    QTest::addRow("abc") << "abc"
                         << "A9993E364706816ABA3E25717850C26C9CD0D89D";
    QTest::addRow("Abc") << "Abc"
                         << "915858AFA2278F25527F192038108346164B47F2";
    QTest::addRow("cyrillic") << u"Пароль"_qs << "61DCC579BF37324826FD5151361AD9487108FD27";
    QTest::addRow("cyrillic lower") << u"пароль"_qs << "EDA7F008626D912DC20187ECAC6ADD953AE5DB39";
}

void TestUsers::passwordHash()
{
    QFETCH(QString, password);
    QFETCH(QString, hash);
    QCOMPARE(users::PasswordHash(password), hash);
}

void TestUsers::setPasswordHash()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    QVERIFY(users::locateUser(*f.dm.usersTable(), 5));
    QVERIFY(users::SetPasswordHash(*f.dm.usersTable(), QStringLiteral("abc")));
    QCOMPARE(f.stored(5, "PWDHASH").toString(),
             QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    QVERIFY(f.stored(-7, "PWDHASH").isNull());
    QCOMPARE(f.dm.usersTable()->state(), Dataset::State::Browse);
    QVERIFY(!users::locateUser(*f.dm.usersTable(), 6));

    // A row deleted behind the dataset's back: the error comes back and the
    // dataset is not left editing.
    QVERIFY(run(f.c(), QStringLiteral("DELETE FROM PERSONS WHERE UID = 5")));
    QVERIFY(users::locateUser(*f.dm.usersTable(), 5));
    QVERIFY(!users::SetPasswordHash(*f.dm.usersTable(), QStringLiteral("x")));
    QCOMPARE(f.dm.usersTable()->state(), Dataset::State::Browse);

    // No current row at all.
    f.dm.usersTable()->setFilter([](const Dataset &, int) { return false; });
    QVERIFY(!users::SetPasswordHash(*f.dm.usersTable(), QStringLiteral("x")));
}

void TestUsers::syncUsers()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    Complex complex(u"7;2;Иванов И.И.;secret  \n12;0;Петров;pw\n"_qs.toUtf8());
    Dataset &users = *f.dm.usersTable();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(complex.sync(users), 2);
        QCOMPARE(count(f.c(), QStringLiteral("PERSONS")), 3);
        QCOMPARE(count(f.c(), QStringLiteral("PERSONS WHERE UID = -7")), 1);
        QCOMPARE(f.stored(-7, "GID").toInt(), 2);
        QCOMPARE(f.stored(-7, "FIO").toString(), u"Иванов И.И."_qs);
        // The blanks padding the complex's password are not part of it.
        QCOMPARE(f.stored(-7, "PWDHASH").toString(), users::PasswordHash(QStringLiteral("secret")));
        QCOMPARE(f.stored(-7, "PUBLICKEY").toString(), QStringLiteral("KEY7"));
        QCOMPARE(f.stored(-12, "FIO").toString(), u"Петров"_qs);
        QCOMPARE(f.stored(-12, "PWDHASH").toString(), users::PasswordHash(QStringLiteral("pw")));
        QVERIFY(f.stored(-12, "PUBLICKEY").isNull());
        // A user the complex does not have is kept as it was.
        QCOMPARE(f.stored(5, "FIO").toString(), u"Местный"_qs);
        QCOMPARE(f.stored(5, "PWDHASH").toString(), QStringLiteral("OLD"));
        QCOMPARE(users.recordCount(), 3);
    }
}

void TestUsers::syncSkipsRefusedRow()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    // The server refuses user -13; the users after it are still copied.
    const QString trigger
        = f.db.isMariaDB()
              ? QStringLiteral("CREATE TRIGGER refuse13 BEFORE INSERT ON PERSONS FOR EACH ROW "
                               "BEGIN IF NEW.UID = -13 THEN SIGNAL SQLSTATE '45000' "
                               "SET MESSAGE_TEXT = 'refused'; END IF; END")
              : QStringLiteral("CREATE TRIGGER refuse13 BEFORE INSERT ON PERSONS "
                               "WHEN NEW.UID = -13 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QVERIFY(run(f.c(), trigger));
    Complex complex("13;1;A;a\n14;1;B;b\n");
    QCOMPARE(complex.sync(*f.dm.usersTable()), 1);
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS WHERE UID = -13")), 0);
    QCOMPARE(count(f.c(), QStringLiteral("PERSONS WHERE UID = -14")), 1);
    QCOMPARE(f.dm.usersTable()->state(), Dataset::State::Browse);
    QCOMPARE(f.dm.usersTable()->recordCount(), 3);
}

void TestUsers::keyPairRoundTrip()
{
    QFETCH(QString, server);
    Fixture f(server);
    QVERIFY(f.ok);
    QTemporaryDir tokens;
    QVERIFY(
        EmulatedKeyToken::createToken(tokens.path(), tokenport::kCom, 3, {1, 2, 3, 4, 5, 6, 7, 8}));
    EmulatedKeyToken token(tokens.path());

    // The generator's work: the pair of a pass phrase, the public key with the
    // user, the private key on the token.
    TEllipticCurve maker;
    maker.setPassPhrase(u"ключевая фраза"_qs);
    maker.MakeKeys();
    QVERIFY(maker.valid());
    QVERIFY(users::locateUser(*f.dm.usersTable(), 5));
    QVERIFY(users::storePublicKey(*f.dm.usersTable(), maker.keyPublic()));
    TokenDescriptor found;
    QVERIFY(findKeyToken(&token, &found));
    QVERIFY(writeSecretKey(&token, found, maker.keySecret()));

    // The signer's: the private key from the token; the checker's: the
    // public key from the database.
    const TSHA::Digest digest = TSHA::hash("record 42");
    TEllipticCurve signer;
    signer.setKeySecret(readSecretKey(&token));
    signer.SignDigest(digest);
    QVERIFY(!signer.signature().isEmpty());
    TEllipticCurve checker;
    checker.setKeyPublic(f.stored(5, "PUBLICKEY").toString());
    checker.setSignature(signer.signature());
    checker.VerifyDigest(digest);
    QVERIFY(checker.valid());
    checker.setKeyPublic(f.stored(5, "PUBLICKEY").toString());
    checker.setSignature(signer.signature());
    checker.VerifyDigest(TSHA::hash("record 43"));
    QVERIFY(!checker.valid());
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
