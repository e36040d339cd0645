/*
 * Tests the equipment cache: encoding rows into a checksummed binary format and decoding them
 * back, rejecting damaged bytes, building the cache file path, deciding which programs use the
 * cache, writing the tab-separated equipment list, and loading the equipment dataset from either
 * the table or the cache. The damage cases patch single header fields and re-sign the bytes with
 * resigned() and withU32(), so each case tests one fault. loadDataset runs one ordered scenario
 * against each server in the test data, and every step relies on the table and cache file left by
 * the step before.
 */
#include "core/codec/cp1251.h"
#include "core/equipment/equipmentcache.h"
#include "core/equipment/equipmentlist.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Rows chosen to stress the codec: backquote separators, Cyrillic text, a blank code, null next to
// empty strings and a 100-character code. The round trip compares them by position, so row order
// must be kept.
const QList<EquipmentRow> kRows {
    {QStringLiteral("PS`"),
     QStringLiteral(u"ПС`"),
     QStringLiteral(u"ПС"),
     QStringLiteral(" "),
     QStringLiteral("1;2")},
    {QStringLiteral("PS`T1`"), QString(), QStringLiteral(u"Т1 'Север'"), QString(), QString()},
    {QStringLiteral(u"PS`T1`é`"),
     QStringLiteral("x`"),
     QStringLiteral(u"ё"),
     QString(100, QLatin1Char('c')),
     QStringLiteral("3")},
};

// Compares all five fields. QString equality treats null and empty alike, so the round trip does
// not prove that nulls survive.
bool operator==(const EquipmentRow &a, const EquipmentRow &b)
{
    return a.FullPath == b.FullPath && a.FullDescription == b.FullDescription
           && a.Description == b.Description && a.Code == b.Code && a.Usergroups == b.Usergroups;
}

/// Re-signs changed cache bytes so that only the change itself is judged.
QByteArray resigned(QByteArray bytes)
{
    // The cache ends in a 20-byte SHA-1 of everything before it. Chopping the old digest and
    // appending a new one makes the checksum match again, so only the edited field can make the
    // decoder reject the bytes.
    bytes.chop(20);
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// Overwrites the little-endian 32-bit value at byte offset at, for example the row count at offset
// 12, then re-signs the bytes.
QByteArray withU32(QByteArray bytes, int at, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    bytes.replace(at, 4, QByteArray(b, 4));
    return resigned(bytes);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestEquipmentCache : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip()
    {
        const QByteArray bytes = encodeEquipmentCache(kRows);
        QVERIFY(bytes.startsWith("JEQCACHE"));
        auto back = decodeEquipmentCache(bytes);
        QVERIFY2(back.ok(), qPrintable(back.error().text()));
        QCOMPARE(back->size(), kRows.size());
        for (int i = 0; i < kRows.size(); ++i)
            QVERIFY(back->at(i) == kRows[i]);
        // An empty list encodes to a valid cache that decodes to no rows, not to an error.
        auto none = decodeEquipmentCache(encodeEquipmentCache({}));
        QVERIFY(none.ok() && none->isEmpty());
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = encodeEquipmentCache(kRows);
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("signature only") << QByteArray("JEQCACHE");
        // Cutting off 7 bytes breaks both the checksum and the structure.
        QTest::addRow("cut") << good.left(good.size() - 7);
        QByteArray flipped = good;
        // Flips one bit at offset 30 without re-signing, so the SHA-1 no longer matches.
        flipped[30] = char(flipped[30] ^ 0x40);
        QTest::addRow("a flipped byte") << flipped;
        QByteArray other = good;
        other[0] = 'X';
        // Re-signed, so only the changed first signature byte is judged.
        QTest::addRow("another signature") << resigned(other);
        // The offsets used here: the version at 8, the row count at 12 and the first text length
        // at 16, each a little-endian 32-bit value.
        QTest::addRow("another version") << withU32(good, 8, 2);
        QTest::addRow("row count too large") << withU32(good, 12, 0x7FFFFFFF);
        // The row count must match the rows actually present. kRows has 3, and both 4 and 2 are
        // rejected even with a valid checksum.
        QTest::addRow("row count one more") << withU32(good, 12, 4);
        QTest::addRow("row count one less") << withU32(good, 12, 2);
        // A length of 0x00FFFFFF points far past the end of the data and must be caught before
        // anything is read.
        QTest::addRow("text length past the end") << withU32(good, 16, 0x00FFFFFF);
        QByteArray trailing = good;
        trailing.chop(20);
        // Four zero bytes sit between the last row and a fresh digest: data left over after the
        // counted rows counts as damage too.
        QTest::addRow("trailing bytes")
            << resigned(trailing + QByteArray(4, '\0') + QByteArray(20, '\0'));
        QTest::addRow("garbage") << QByteArray(4096, '\x5A');
    }
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        auto rows = decodeEquipmentCache(bytes);
        QVERIFY(!rows.ok());
        // Every failure reports the same damaged-cache wording, whatever broke.
        QVERIFY(rows.error().message.contains(QStringLiteral(u"повреждён")));
    }

    void cachePath_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("path");
        // The path is the profile, then Application Data and a fixed folder, then "-", the
        // database name and ".eq".
        QTest::addRow("profile") << "/home/u"
                                 << "journal"
                                 << "/home/u/Application Data/Velmora/-journal.eq";
        // Trailing blanks of the profile are trimmed before the parts are joined.
        QTest::addRow("trailing blanks") << "/home/u  "
                                         << "j"
                                         << "/home/u/Application Data/Velmora/-j.eq";
        // An empty or blank profile falls back to the data folder passed in, /opt/data here.
        QTest::addRow("no profile") << ""
                                    << "j"
                                    << "/opt/data/-j.eq";
        QTest::addRow("blank profile") << "   "
                                       << "j"
                                       << "/opt/data/-j.eq";
        // The slashes of a database given as a file path become underscores, so the whole path
        // collapses into one file name.
        QTest::addRow("file path as name") << ""
                                           << "/var/lib/j/db.sqlite"
                                           << "/opt/data/-_var_lib_j_db.sqlite.eq";
        QTest::addRow("forbidden characters") << ""
                                              << "a:b*c?\"<>|\\"
                                              << "/opt/data/-a_b_c______.eq";
    }
    void cachePath()
    {
        QFETCH(QString, profile);
        QFETCH(QString, database);
        QFETCH(QString, path);
        QCOMPARE(equipmentCachePath(profile, QStringLiteral("/opt/data"), database), path);
    }

    void cacheEnabled_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("enabled");
        // The cache is turned off only for this tool's own executable, matched on the file's base
        // name regardless of case or extension; a folder of that name does not count.
        QTest::addRow("this tool") << "/usr/bin/jadmin" << false;
        QTest::addRow("any case") << "C:/Prog/JAdmin.exe" << false;
        QTest::addRow("folder does not count") << "/opt/jadmin/jdesk" << true;
        QTest::addRow("journal client") << "/usr/bin/jdesk" << true;
    }
    void cacheEnabled()
    {
        QFETCH(QString, program);
        QFETCH(bool, enabled);
        QCOMPARE(equipmentCacheEnabledFor(program), enabled);
    }

    void listText()
    {
        const QByteArray text
            = equipmentListText({QStringLiteral(u"Наименование"), QStringLiteral(u"Идентификатор")},
                                {{QStringLiteral(u"Насос №1"), QStringLiteral("N1")},
                                 {QStringLiteral("a\tb"), QStringLiteral("c\r\nd")},
                                 {QStringLiteral(u"☃"), QStringLiteral("")}});
        // Layout: header cells, an empty line, then one line per row, with cells joined by tabs
        // and lines ended by CR LF. Inside a cell, a tab and each of CR and LF become one space,
        // so "c\r\nd" gives "c  d". The snowman has no Windows-1251 byte and becomes "?", and an
        // empty cell still gets its tab.
        const QByteArray expected = cp1251::encode(QStringLiteral(u"Наименование\tИдентификатор\r\n"
                                                                  u"\r\n"
                                                                  u"Насос №1\tN1\r\n"
                                                                  u"a b\tc  d\r\n"
                                                                  u"?\t\r\n"));
        QCOMPARE(text, expected);
        // The bytes are Windows-1251: "Н" is 0xCD, "№" is 0xB9.
        QCOMPARE(quint8(text.at(0)), quint8(0xCD));
        QVERIFY(text.contains('\xB9'));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.txt"));
        // One header and one row still produce the empty line between them.
        QVERIFY(writeEquipmentList(file, {QStringLiteral("A")}, {{QStringLiteral("b")}}).ok());
        QCOMPARE(testsupport::readFile(file), QByteArray("A\r\n\r\nb\r\n"));
        // Writing into a folder that does not exist fails with an error; the folder is not
        // created.
        QVERIFY(!writeEquipmentList(dir.filePath(QStringLiteral("no/such/folder/x.txt")),
                                    {QStringLiteral("A")},
                                    {})
                     .ok());
    }

    void loadDataset_data() { testsupport::addServerRows(); }
    void loadDataset()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        // B` is inserted before A`, so the path order that paths() shows is not simply the
        // insertion order. A` has a NULL full description and B` a NULL code.
        QVERIFY(run(
            c,
            QStringLiteral(
                "INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION, USERGROUPS) "
                "VALUES ('B`', 'B', NULL, 'B`', '1'), ('A`', ?, 'k', NULL, NULL)"),
            {QStringLiteral(u"Щит")}));
        QTemporaryDir dir;
        const QString cache
            = dir.filePath(QStringLiteral("Velmora/-db.eq")); // the folder does not exist yet
        Dataset d(kEquipmentDatasetName);
        d.setConnection(&c);
        // Lists the dataset as "path|name", so each step can check both which rows it holds and
        // which names.
        auto paths = [&d] {
            QStringList out;
            for (const EquipmentRow &r : equipmentDatasetRows(d))
                out << r.FullPath + QLatin1Char('|') + r.Description;
            return out;
        };

        // Disabled: the table, in path order; no file.
        auto source = loadEquipmentDataset(d, c, {false, cache});
        QVERIFY(source.ok());
        QCOMPARE(*source, EquipmentSource::Table);
        QCOMPARE(paths(), (QStringList {QStringLiteral(u"A`|Щит"), QStringLiteral("B`|B")}));
        QVERIFY(!QFile::exists(cache));

        // Enabled: the table, and the cache written for next time.
        QCOMPARE(loadEquipmentDataset(d, c, {true, cache}).valueOr(EquipmentSource::Cache),
                 EquipmentSource::Table);
        // The cache folder did not exist before; writing the cache created it.
        QVERIFY(QFile::exists(cache));
        auto cached = readEquipmentCache(cache);
        QVERIFY(cached.ok() && cached->size() == 2);
        // Row 0 is A`: its code k survives, and its NULL full description comes back empty.
        QCOMPARE(cached->at(0).Code, QStringLiteral("k"));
        QVERIFY(cached->at(0).FullDescription.isEmpty());

        // Same count: the cache is believed (even though a name changed).
        QVERIFY(run(
            c, QStringLiteral("UPDATE EQUIPMENT SET DESCRIPTION='changed' WHERE FULLPATH='B`'")));
        // The cache is trusted when its row count equals the table's, so B` still shows its old
        // name B. valueOr is given the other source, so a failed load cannot pass this comparison.
        QCOMPARE(loadEquipmentDataset(d, c, {true, cache}).valueOr(EquipmentSource::Table),
                 EquipmentSource::Cache);
        QCOMPARE(paths(), (QStringList {QStringLiteral(u"A`|Щит"), QStringLiteral("B`|B")}));
        QCOMPARE(d.text(QStringLiteral("USERGROUPS")), QString()); // the cursor is on the first row

        // Another count, then a damaged file: the table, and the cache rebuilt.
        QVERIFY(run(
            c, QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION) VALUES ('C`', 'C')")));
        // Adding C` makes the counts differ (3 against 2), so the table is read again, the new
        // name appears and the cache is rewritten with 3 rows.
        QCOMPARE(loadEquipmentDataset(d, c, {true, cache}).valueOr(EquipmentSource::Cache),
                 EquipmentSource::Table);
        QCOMPARE(paths(),
                 (QStringList {QStringLiteral(u"A`|Щит"),
                               QStringLiteral("B`|changed"),
                               QStringLiteral("C`|C")}));
        QCOMPARE(readEquipmentCache(cache)->size(), 3);
        // Writes 19 bytes: the signature, a version word and junk that cannot decode. The load
        // falls back to the table and replaces the file with a readable one.
        QVERIFY(writeFile(cache, QByteArray("JEQCACHE\x01\0\0\0garbage", 19)));
        QCOMPARE(loadEquipmentDataset(d, c, {true, cache}).valueOr(EquipmentSource::Cache),
                 EquipmentSource::Table);
        QCOMPARE(paths().size(), 3);
        QVERIFY(readEquipmentCache(cache).ok());

        // A cache that cannot be written does not stop the load.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "x"));
        QCOMPARE(loadEquipmentDataset(d, c, {true, dir.filePath(QStringLiteral("file/-db.eq"))})
                     .valueOr(EquipmentSource::Cache),
                 EquipmentSource::Table);
        QCOMPARE(paths().size(), 3);

        // A missing table is an error.
        QVERIFY(run(c, QStringLiteral("DROP TABLE EQUIPMENT")));
        // Without the table the load fails even with caching on; the existing cache does not stand
        // in for the missing table.
        QVERIFY(!loadEquipmentDataset(d, c, {true, cache}).ok());
    }
};

QTEST_GUILESS_MAIN(TestEquipmentCache)
#include "tst_equipmentcache.moc"
