/*
 * Tests the settings module against a throwaway folder: initTestCase points the user-scope paths
 * of both QSettings formats into a temporary directory, so every later case reads and writes files
 * there instead of the user's real configuration. One data-driven case checks how
 * settings::stripPassword drops password and pwd entries from connection texts. The other cases
 * delete the file behind settings::appFile first, so each starts with nothing stored. They then
 * check the file's permission bits, that no password reaches the disk, and that the typed
 * accessors read back what they stored. The anonymous helpers read a file's mode and its raw bytes
 * for these checks.
 */
#include "core/common/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The mode the settings file must have: read and write for the owner, nothing for group or others.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// The mode of a file: owner, group and others (the current user's bits left out).
QFileDevice::Permissions mode(const QString &name)
{
    // Masking to the nine owner, group and other bits lets the result compare exactly with
    // kOwnerOnly.
    return QFile::permissions(name)
           & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// m_dir lives as long as the test object, so the settings files written by all cases stay in one
// folder until the run ends.
class TestSettings : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // NativeFormat becomes the default and both formats are redirected, so whichever format
        // settings::appFile uses, its file lands in m_dir.
        QSettings::setDefaultFormat(QSettings::NativeFormat);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    // Each row pairs a connection text with what must remain. Keys match regardless of case and
    // surrounding blanks. Both password and pwd are removed, and a trailing ; is kept. A key that
    // merely ends in password is left as it is.
    void stripPassword_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("file path") << "/var/db/journal.db"
                                   << "/var/db/journal.db";
        QTest::newRow("no password") << "driver=mariadb;host=h;database=j"
                                     << "driver=mariadb;host=h;database=j";
        QTest::newRow("last") << "driver=mariadb;database=j;password=Sekret"
                              << "driver=mariadb;database=j";
        QTest::newRow("first, upper case, blanks")
            << " PassWord = Sekret ;driver=mariadb;database=j"
            << "driver=mariadb;database=j";
        QTest::newRow("pwd in the middle, trailing ;") << "driver=odbc;PWD=Sekret;dsn=x;"
                                                       << "driver=odbc;dsn=x;";
        // The quoted value contains both a ; and a doubled quote, so the whole span up to the
        // closing quote must go as one entry.
        QTest::newRow("quoted with ; and quotes") << R"(user=u;password="a;b""c";database=j)"
                                                  << "user=u;database=j";
        QTest::newRow("two of them") << "password=a;pwd=b;database=j"
                                     << "database=j";
        // When the password is the only entry, nothing remains, not even a separator.
        QTest::newRow("only a password") << "password=Sekret"
                                         << "";
        QTest::newRow("a name that merely ends in password") << "oldpassword=x;database=j"
                                                             << "oldpassword=x;database=j";
    }
    void stripPassword()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(settings::stripPassword(text), kept);
    }

    // A new file is created owner-only; one left readable by others is put
    // back to owner-only when it is opened; a password in an older history
    // is never read back and is gone once the history is stored again.
    void ownerOnlyFileAndNoPassword()
    {
        // The file is removed first, so setWindowGeometry has to create it, and a freshly created
        // file must already be owner-only.
        const QString name = settings::appFile()->fileName();
        QFile::remove(name);
        settings::setWindowGeometry(QStringLiteral("frmExp"), QByteArray("g"));
        QVERIFY(QFileInfo::exists(name));
        QCOMPARE(mode(name), kOwnerOnly);

        {
            // Values are written straight through the raw handle, bypassing setConnectionHistory,
            // so the file holds passwords both in the item list and in the current text.
            auto s = settings::appFile();
            s->setValue(QStringLiteral("TConnect/editAlias/Items"),
                        QStringList {QStringLiteral("driver=mariadb;database=j;password=Sekret-1"),
                                     QStringLiteral("driver=mariadb;database=j")});
            s->setValue(QStringLiteral("TConnect/editAlias.Text"),
                        QStringLiteral("pwd=Sekret-2;driver=mariadb;database=j"));
        }
        // The mode is loosened to group- and other-readable, so the read that follows has to
        // tighten it again.
        QVERIFY(QFile::setPermissions(
            name, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        settings::ConnectionHistory h = settings::connectionHistory();
        QCOMPARE(mode(name), kOwnerOnly);
        // The two stored items come back as a single entry without a password; the current text
        // keeps its other entries with the pwd part gone.
        QCOMPARE(h.aliases, QStringList {QStringLiteral("driver=mariadb;database=j")});
        QCOMPARE(h.alias, QStringLiteral("driver=mariadb;database=j"));
        // Appending an item with a password through the struct checks that setConnectionHistory
        // also strips on the way out, not only connectionHistory on the way in.
        h.aliases << QStringLiteral("driver=sqlite;file=x;password=Sekret-3");
        settings::setConnectionHistory(h);
        const QByteArray bytes = fileBytes(name);
        // Finding file=x proves the appended item was written and the file was read, so the
        // no-Sekret check below cannot pass on an empty read.
        QVERIFY(bytes.contains("file=x"));
        // This covers all three passwords, Sekret-1 to Sekret-3; on failure the file's bytes are
        // printed.
        QVERIFY2(!bytes.contains("Sekret"), bytes.constData());
        QCOMPARE(mode(name), kOwnerOnly);
    }

    // The typed accessors read back what they stored, and report "none"
    // for what was never stored.
    void typedValues()
    {
        // Starting without a file makes the first reads report values that were never stored.
        QFile::remove(settings::appFile()->fileName());
        // Unset accessors give an empty optional, which is false in QVERIFY; autoIdentifier
        // instead defaults to true.
        QVERIFY(!settings::formsListHeight());
        QVERIFY(!settings::windowPosition(QStringLiteral("TGenForm")));
        QVERIFY(settings::autoIdentifier());
        settings::setFormsListHeight(120);
        settings::setWindowPosition(QStringLiteral("TGenForm"), QPoint(3, 4));
        settings::setAutoIdentifier(false);
        // One call stores both the equipment column index and its width; they are read back
        // separately below as 1 and 77.
        settings::setEquipmentColumn(1, 77);
        QCOMPARE(settings::formsListHeight().value_or(0), 120);
        QCOMPARE(settings::windowPosition(QStringLiteral("TGenForm")).value_or(QPoint()),
                 QPoint(3, 4));
        QVERIFY(!settings::autoIdentifier());
        QCOMPARE(settings::equipmentColumnIndex().value_or(-1), 1);
        QCOMPARE(settings::equipmentColumnWidth().value_or(-1), 77);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
