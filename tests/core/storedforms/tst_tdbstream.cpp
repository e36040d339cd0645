// Stored forms: Base64 streams, USERFORMS pieces (TDBStream) and the search
// for a journal's form up the journal tree. Database cases run on SQLite and,
// when the test command provides one, on MariaDB.
#include "core/dfm/binarystream.h"
#include "core/sql/sqldialect.h"
#include "core/storedforms/base64pieces.h"
#include "core/storedforms/formslist.h"
#include "core/storedforms/tdbstream.h"
#include "testsupport.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace testsupport;

namespace {

// Builds the path of a reference file under the vectors/dfm folder of the data directory; ext
// chooses the .bin payload or its .b64 text.
QString vectorPath(const QString &name, const char *ext)
{
    return dataDir() + QStringLiteral("/vectors/dfm/") + name + QLatin1String(ext);
}

// Names of the reference files, each present as name.bin and name.b64; vectorsEncodeAndDecode
// makes one row per name.
const QStringList kVectorNames = {QStringLiteral("empty_form"),
                                  QStringLiteral("int_sizes"),
                                  QStringLiteral("floats"),
                                  QStringLiteral("cyrillic"),
                                  QStringLiteral("wide_strings"),
                                  QStringLiteral("glyph_binary"),
                                  QStringLiteral("edit_form"),
                                  QStringLiteral("list_form"),
                                  QStringLiteral("inherited_inline"),
                                  QStringLiteral("strings_long"),
                                  QStringLiteral("control_chars")};

// The generator is seeded, so each (n, seed) pair gives the same bytes on every run;
// resavingLeavesNoStalePieces relies on this to rebuild the expected 100 bytes.
QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char &c : b)
        c = static_cast<char>(rng.bounded(256));
    return b;
}

// Creates USERFORMS in the layout that the stream code reads and writes. QVERIFY2 here returns
// only from this helper, so callers must check QTest::currentTestFailed afterwards, as OPEN_DB
// does.
void createTable(Connection &db)
{
    const Status st
        = db.exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, "
                                 "SEQID INT, FORMNAME CHAR (100), FORMBLOB TEXT)"));
    QVERIFY2(st.ok(), qPrintable(st.error().text()));
}

/// The stored pieces of an item, in SEQID order.
QStringList pieces(Connection &db, const QString &path, int kind)
{
    // Reads the raw text of each piece stored for one path and RTYPE, ordered by SEQID; a failed
    // query and an item with no rows both give an empty list.
    auto rows = db.select(QStringLiteral("SELECT FORMBLOB FROM USERFORMS WHERE FULLPATH = ? AND "
                                         "RTYPE = ? ORDER BY SEQID"),
                          {path, kind});
    QStringList out;
    if (rows)
        for (const auto &r : rows->rows)
            out << r.value(0).toString();
    return out;
}

int rowCount(Connection &db)
{
    auto rows = db.select(QStringLiteral("SELECT COUNT(*) FROM USERFORMS"));
    // Returns -1 for a failed query or an empty result, a value no test expects as a count.
    return rows && !rows->isEmpty() ? rows->rows[0][0].toInt() : -1;
}

// Saves payload through a fresh TDBStream: the bytes are written into the stream, then SaveForm
// stores them under path, name and kind.
Status save(Connection &db,
            const QByteArray &payload,
            const QString &path,
            const QString &name,
            FormKind kind = FormKind::EditForm)
{
    TDBStream s;
    s.write(payload);
    return s.SaveForm(db, path, name, kind);
}

QByteArray
load(Connection &db, const QString &path, const QString &name, FormKind kind = FormKind::EditForm)
{
    TDBStream s;
    const Status st = s.LoadForm(db, path, name, kind);
    // qFail records a failure without returning from the calling slot, so the caller still goes on
    // to compare whatever data the stream holds.
    if (!st)
        QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
    // After a load the stream must be back at position 0, so a reader starts at the first byte.
    if (s.pos() != 0)
        QTest::qFail("the stream is not at position 0 after loading", __FILE__, __LINE__);
    return s.data();
}

// This is the shared start of the database slots. It fetches the server column, opens that test
// database and creates USERFORMS, then returns from the slot if any step failed. It declares tdb
// and db for the slot body, so it can appear only once per slot.
#define OPEN_DB()                                                                                  \
    QFETCH(QString, server);                                                                       \
    TestDatabase tdb(server);                                                                      \
    QVERIFY2(tdb.ok(), qPrintable(tdb.error()));                                                   \
    Connection &db = tdb.connection();                                                             \
    createTable(db);                                                                               \
    if (QTest::currentTestFailed())                                                                \
        return;

} // namespace

class TestTDBStream : public QObject
{
    Q_OBJECT
private slots:
    // ---------------------------------------------------------------- Base64

    void vectorsEncodeAndDecode_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &n : kVectorNames)
            QTest::newRow(qPrintable(n)) << n;
    }
    void vectorsEncodeAndDecode()
    {
        QFETCH(QString, name);
        // The .b64 file of each vector holds the exact expected encoding of its .bin file.
        const QByteArray bin = readFile(vectorPath(name, ".bin"));
        const QByteArray b64 = readFile(vectorPath(name, ".b64"));
        QCOMPARE(encodeBase64(bin), b64);
        Base64Report report;
        QCOMPARE(decodeBase64(b64, &report), bin);
        // A clean report means nothing was skipped as foreign.
        QVERIFY(report.isClean());
        // Wrapped by another tool: line breaks and blanks are skipped.
        QByteArray wrapped;
        // Cuts the text into 76-character lines and ends each one with a break, including the
        // last. Lines at i = 0, 152, … end in a blank, a newline and a tab; those at i = 76, 228,
        // … end in CRLF. All of it must be skipped without being reported.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            wrapped += b64.mid(i, 76) + (i % 152 ? "\r\n" : " \n\t");
        QCOMPARE(decodeBase64(wrapped, &report), bin);
        QVERIFY2(report.isClean(), qPrintable(report.describe()));
    }

    void finalGroups_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("clean");
        // These rows cover final groups shorter than four characters. Two characters give one byte
        // and three give two. A single leftover character carries too few bits for a byte, so it
        // is dropped and the report is not clean.
        QTest::newRow("two characters give one byte")
            << QByteArray("QQ") << QByteArray("A") << true;
        QTest::newRow("three give two") << QByteArray("QUI=") << QByteArray("AB") << true;
        QTest::newRow("a lone one is dropped") << QByteArray("QUJDR") << QByteArray("ABC") << false;
        // '==' inside the text does not close a group. The six alphabet characters decode as one
        // run, giving 41 04 14 24 rather than the 'A' then 'ABC' of decoding 'QQ' and 'QUJD'
        // separately.
        QTest::newRow("padding in the middle is skipped")
            << QByteArray("QQ==QUJD") << QByteArray::fromHex("41041424") << true;
        QTest::newRow("empty") << QByteArray() << QByteArray() << true;
    }
    void finalGroups()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, clean);
        Base64Report report;
        QCOMPARE(decodeBase64(text, &report), bytes);
        QCOMPARE(report.isClean(), clean);
    }

    void foreignCharactersAreSkippedAndReported()
    {
        Base64Report report;
        // "QUJD" "RA==" with a '!' on the second line and a Cyrillic byte.
        QCOMPARE(decodeBase64("QUJD\r\n!RA\xC0==", &report), QByteArray("ABCD"));
        QCOMPARE(report.foreignCount, 2);
        QCOMPARE(report.firstForeign, 6);
        QCOMPARE(report.firstForeignLine, 2);
        QCOMPARE(report.firstForeignByte, int('!'));
        // The readable text of the report must carry the same position and line.
        QVERIFY(report.describe().contains(QStringLiteral(u"позиция 6, строка 2")));
    }

    // Blocks of 10944 bytes: a payload of whole blocks gives 14592 characters
    // per block and no padding; decoding carries pending characters across
    // block boundaries.
    void blocks()
    {
        // Two whole blocks are 2 × 10944 = 21888 bytes. That is 21888 / 3 = 7296 groups, and 7296
        // × 4 = 29184 = 2 × 14592 characters, with no remainder to pad.
        const QByteArray payload = randomBytes(2 * 10944, 7);
        const QByteArray text = encodeBase64(payload);
        QCOMPARE(text.size(), 2 * 14592);
        QVERIFY(!text.contains('='));
        // Qt's toBase64 serves as the reference encoding.
        QCOMPARE(text, payload.toBase64());
        // A blank every 7 characters moves every group across block edges.
        QByteArray spaced;
        // 14592 is not a multiple of 7, so the blanks land at different offsets in each block.
        for (qsizetype i = 0; i < text.size(); i += 7)
            spaced += text.mid(i, 7) + ' ';
        QCOMPARE(decodeBase64(spaced), payload);
        // One byte past a whole block leaves a final group of one byte, which tests padding after
        // a block boundary.
        const QByteArray odd = randomBytes(10944 + 1, 8);
        QCOMPARE(encodeBase64(odd), odd.toBase64());
    }

    void streamsReadFromPositionAndAppend()
    {
        QByteArray source("xyzABC");
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        // After the seek only 'ABC' remains, so the expected output shows that EncodeStream reads
        // from the input's current position, not from the start.
        in.seek(3);
        QByteArray target("head:");
        QBuffer out(&target);
        // A QBuffer opened ReadWrite starts at position 0 without truncating. The expected
        // 'head:QUJD' therefore means the output is appended after the existing bytes instead of
        // overwriting them.
        out.open(QIODevice::ReadWrite);
        QVERIFY(EncodeStream(in, out).ok());
        QCOMPARE(target, QByteArray("head:QUJD"));
        QByteArray text("Q UJ");
        QBuffer tin(&text);
        tin.open(QIODevice::ReadOnly);
        // Once the blank is skipped, 'Q UJ' leaves three alphabet characters, which decode to the
        // two bytes 'AB'. These are appended in the same way.
        QVERIFY(DecodeStream(tin, out).ok());
        QCOMPARE(target, QByteArray("head:QUJDAB"));
    }

    // Any range of the text, as a piece is encoded straight into its buffer:
    // ranges starting and ending inside groups, in the padding, and empty.
    void encodeRanges()
    {
        // The sizes cover every remainder mod 3, and so both padding lengths, along with short and
        // longer texts.
        for (const qsizetype size : {0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 102}) {
            const QByteArray payload = randomBytes(size, static_cast<quint32>(size) + 1);
            const QByteArray text = payload.toBase64();
            // base64Length predicts the encoded size; for example, 4 bytes make two groups, which
            // is 8 characters.
            QCOMPARE(base64Length(size), text.size());
            QCOMPARE(base64Text(payload), text);
            for (qsizetype from = 0; from <= text.size(); ++from) {
                for (qsizetype to = from; to <= text.size(); ++to) {
                    // The buffer is filled with '#', so any byte in the range that the encoder
                    // does not write shows up as a mismatch.
                    QByteArray out(to - from, '#');
                    encodeBase64Range(payload, from, to, out.data());
                    QVERIFY2(out == text.mid(from, to - from),
                             qPrintable(
                                 QStringLiteral("size %1, [%2, %3)").arg(size).arg(from).arg(to)));
                }
            }
        }
    }

    // ---------------------------------------------------------------- USERFORMS

    // The rows a save writes, read back as the bytes the server keeps: the
    // Base64 text cut at 32767 characters (Qt's encoder is the reference; the
    // vector is a known item), stored as text, with the key values exact.
    // The last piece may hold nothing but padding.
    void storedRowsAreExact_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("known");
        // The edit_form vector brings a known text from its .b64 file; the random rows use
        // toBase64 as the reference.
        const QByteArray vector = readFile(vectorPath(QStringLiteral("edit_form"), ".bin"));
        const QByteArray vectorText = readFile(vectorPath(QStringLiteral("edit_form"), ".b64"));
        // SQLite always runs. When a MariaDB connection string is configured, each case gets two
        // more rows: one on the default connection and one on a UTF-8 connection.
        QList<std::pair<QString, bool>> servers {{QStringLiteral("sqlite"), false}};
        if (!mariadbConnectionString().isEmpty())
            servers << std::pair(QStringLiteral("mariadb"), false)
                    << std::pair(QStringLiteral("mariadb"), true);
        for (const auto &[server, utf8] : servers) {
            const QString row = server + (utf8 ? QStringLiteral(" utf8 ") : QStringLiteral(" "));
            QTest::addRow("%s", qPrintable(row + QStringLiteral("vector")))
                << server << utf8 << vector << vectorText;
            // The sizes sit around the 32767-character piece length. 24574 and 24575 bytes both
            // encode to 8192 groups, 32768 characters, so the second piece is one padding
            // character. 49151 bytes give 65536 characters in three pieces, and 1 << 20 bytes give
            // 1398104 characters in 43 pieces.
            for (const qsizetype size : {1, 2, 24574, 24575, 49151, 1 << 20}) {
                const QByteArray payload = randomBytes(size, static_cast<quint32>(size));
                QTest::addRow("%s", qPrintable(row + QString::number(size)))
                    << server << utf8 << payload << payload.toBase64();
            }
        }
    }
    void storedRowsAreExact()
    {
        QFETCH(QString, server);
        QFETCH(bool, utf8);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, known);
        TestDatabase tdb(server);
        QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
        // A second connection with UTF-8 text encoding on the same settings; it is opened only for
        // utf8 rows, and db then refers to it.
        Connection utf8Db;
        if (utf8) {
            ConnectionSettings s = tdb.settings();
            s.textEncoding = TextEncoding::Utf8;
            QVERIFY(utf8Db.open(s).ok());
        }
        Connection &db = utf8 ? utf8Db : tdb.connection();
        // For utf8 rows the table itself is declared utf8mb4.
        const QString charset = utf8 ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, "
                                       "SEQID INT, FORMNAME CHAR (100), FORMBLOB TEXT)")
                        + charset)
                    .ok());
        const QString path = QStringLiteral(u"Журнал`Смена №1`");
        const QString name = QStringLiteral(u"Отчёт");
        // Saved twice: the second save replaces the first.
        QVERIFY(save(db, randomBytes(70000, 3), path, name, FormKind::Report).ok());
        // The first save of 70000 bytes writes 93336 characters, three pieces. The exact row count
        // checked below proves that the second save removes the first save's rows.
        QVERIFY(save(db, payload, path, name, FormKind::Report).ok());

        const bool sqlite = server == QLatin1String("sqlite");
        // FORMBLOB is selected through the dialect's storedBytes expression, so the piece check
        // compares stored bytes rather than driver-converted text. On SQLite, typeof adds the
        // stored types of FORMBLOB, SEQID and RTYPE.
        auto rows = db.select(
            QStringLiteral("SELECT SEQID, RTYPE, FULLPATH, FORMNAME, ")
            + db.dialect().storedBytes(QStringLiteral("FORMBLOB"))
            + (sqlite ? QStringLiteral(", typeof(FORMBLOB), typeof(SEQID), typeof(RTYPE)")
                      : QString())
            + QStringLiteral(" FROM USERFORMS ORDER BY SEQID"));
        QVERIFY2(rows.ok(), qPrintable(rows.error().text()));
        // Ceiling division gives the number of pieces the text fills; for example, 32768
        // characters give 2.
        const qsizetype expected = (known.size() + kFormPieceLength - 1) / kFormPieceLength;
        QCOMPARE(rows->count(), expected);
        for (qsizetype k = 0; k < rows->count(); ++k) {
            const QVariantList &r = rows->rows[k];
            // SEQID numbers the pieces from 1, and each piece holds the next kFormPieceLength
            // characters.
            QCOMPARE(r[0].toInt(), int(k + 1));
            QCOMPARE(r[1].toInt(), int(FormKind::Report));
            QCOMPARE(r[2].toString(), path);
            QCOMPARE(r[3].toString(), name);
            QCOMPARE(r[4].toByteArray(), known.mid(k * kFormPieceLength, kFormPieceLength));
            if (sqlite) {
                QCOMPARE(r[5].toString(), QStringLiteral("text"));
                QCOMPARE(r[6].toString(), QStringLiteral("integer"));
                QCOMPARE(r[7].toString(), QStringLiteral("integer"));
            }
        }
        // The round trip must restore the payload from the pieces checked above.
        QCOMPARE(load(db, path, name, FormKind::Report), payload);
    }

    // Encoded lengths 32764, 32768, 65536 and 131068 characters.
    void pieceBoundaries_data() { addServerRows(); }
    void pieceBoundaries()
    {
        OPEN_DB();
        // Each case pairs a payload size in bytes with the expected piece lengths. 24573 bytes are
        // 8191 groups, 32764 characters, in one piece. 24576 give 32768 characters (32767 + 1),
        // and 49152 give 65536 (2 × 32767 + 2). 98301 give 131068, exactly 4 × 32767.
        const QList<std::pair<qsizetype, QList<qsizetype>>> cases = {
            {24573, {32764}},
            {24576, {32767, 1}},
            {49152, {32767, 32767, 2}},
            {98301, {32767, 32767, 32767, 32767}},
        };
        for (const auto &[bytes, lengths] : cases) {
            // A distinct path for each case keeps the cases' rows apart in the single table.
            const QString path = QStringLiteral("J%1`").arg(bytes);
            const QByteArray payload = randomBytes(bytes, static_cast<quint32>(bytes));
            QVERIFY(save(db, payload, path, QStringLiteral(" ")).ok());
            QList<qsizetype> got;
            // Pieces are read with RTYPE 1, the value these counts expect the default EditForm
            // save to use.
            const QStringList stored = pieces(db, path, 1);
            for (const QString &p : stored)
                got << p.size();
            QCOMPARE(got, lengths);
            // Joining the pieces must give Qt's encoding exactly, so nothing may be added at the
            // cuts.
            QCOMPARE(stored.join(QString()).toLatin1(), payload.toBase64());
            QCOMPARE(load(db, path, QStringLiteral(" ")), payload);
        }
    }

    void resavingLeavesNoStalePieces_data() { addServerRows(); }
    void resavingLeavesNoStalePieces()
    {
        OPEN_DB();
        const QString path = QStringLiteral("Журнал`");
        // 98301 bytes fill four full pieces, as in pieceBoundaries.
        QVERIFY(save(db, randomBytes(98301, 1), path, QStringLiteral(" ")).ok());
        // A list form under the same path, which must survive the edit form's later saves.
        QVERIFY(save(db, randomBytes(100, 2), path, QStringLiteral(" "), FormKind::ListForm).ok());
        QCOMPARE(pieces(db, path, 1).size(), 4);
        QVERIFY(save(db, QByteArray("short"), path, QStringLiteral(" ")).ok());
        // The shorter resave leaves one piece, so pieces 2 to 4 of the earlier save are gone.
        QCOMPARE(pieces(db, path, 1).size(), 1);
        QCOMPARE(load(db, path, QStringLiteral(" ")), QByteArray("short"));
        // The other kind under the same path is untouched.
        QCOMPARE(load(db, path, QStringLiteral(" "), FormKind::ListForm), randomBytes(100, 2));
        // An empty payload leaves the item with no rows.
        QVERIFY(save(db, QByteArray(), path, QStringLiteral(" ")).ok());
        QCOMPARE(pieces(db, path, 1).size(), 0);
        // After the empty save, only the list form's single row remains (100 bytes give 136
        // characters).
        QCOMPARE(rowCount(db), 1);
    }

    void blankNameRule_data() { addServerRows(); }
    void blankNameRule()
    {
        OPEN_DB();
        const QString path = QStringLiteral("A`");
        QVERIFY(save(db, QByteArray("form"), path, QStringLiteral(" ")).ok());
        // An empty or all-blank name finds the item stored under ' ', while a different name finds
        // nothing and load yields empty bytes.
        QCOMPARE(load(db, path, QString()), QByteArray("form"));
        QCOMPARE(load(db, path, QStringLiteral("   ")), QByteArray("form"));
        QCOMPARE(load(db, path, QStringLiteral("x")), QByteArray());

        // An empty name is stored as NULL, and saving it again replaces it.
        QVERIFY(save(db, QByteArray("report 1"), path, QString(), FormKind::Report).ok());
        QVERIFY(save(db, QByteArray("report 2"), path, QString(), FormKind::Report).ok());
        auto rows
            = db.select(QStringLiteral("SELECT FORMNAME, FORMBLOB FROM USERFORMS WHERE RTYPE = 3"));
        QVERIFY(rows.ok());
        QCOMPARE(rows->count(), 1);
        // FORMNAME must be NULL, not an empty string, and the second save must have replaced the
        // earlier NULL-named row.
        QVERIFY(rows->rows[0][0].isNull());
        QCOMPARE(rows->rows[0][1].toString(),
                 QString::fromLatin1(QByteArray("report 2").toBase64()));
        // The listing for the path holds the edit form and the report, with the report second and
        // flagged as NULL-named.
        auto list = listStoredForms(db, path);
        QVERIFY(list.ok());
        QCOMPARE(list->size(), 2);
        QVERIFY(list->at(1).nullName);
        QCOMPARE(list->at(1).kind, FormKind::Report);
    }

    void loadLeavesStreamAloneWhenMissing_data() { addServerRows(); }
    void loadLeavesStreamAloneWhenMissing()
    {
        OPEN_DB();
        TDBStream s;
        // Content written before the load must survive a load that finds no item.
        s.write("kept");
        // A missing item still returns ok, so absence is not an error for LoadForm.
        QVERIFY(s.LoadForm(db, QStringLiteral("None`"), QString(), FormKind::EditForm).ok());
        QCOMPARE(s.data(), QByteArray("kept"));
        // When the item exists, the stream holds exactly the item afterwards.
        QVERIFY(save(db, QByteArray("ab"), QStringLiteral("Some`"), QStringLiteral(" ")).ok());
        QVERIFY(s.LoadForm(db, QStringLiteral("Some`"), QString(), FormKind::EditForm).ok());
        QCOMPARE(s.data(), QByteArray("ab"));
        // The loaded data replaces 'kept' entirely, and the position is back at 0.
        QCOMPARE(s.pos(), 0);
    }

    void quotesAndWildcardsAreExact_data() { addServerRows(); }
    void quotesAndWildcardsAreExact()
    {
        OPEN_DB();
        // Quotes, a semicolon and '--' in names, and '%' and '_' in a path, must all be taken as
        // plain characters.
        const QString path1 = QStringLiteral(u"Жур'нал`Под\"журнал`");
        const QString path2 = QStringLiteral(u"Жур%нал`_`");
        const QString name1 = QStringLiteral(u"Отчёт 'Итоги'; --");
        // name2 is name1 with each quote doubled, so any escaping that collapsed doubled quotes
        // would make the two names collide.
        const QString name2 = QStringLiteral(u"Отчёт ''Итоги''");
        QVERIFY(save(db, QByteArray("1"), path1, name1, FormKind::Report).ok());
        QVERIFY(save(db, QByteArray("2"), path1, name2, FormKind::Report).ok());
        QVERIFY(save(db, QByteArray("3"), path2, name1, FormKind::Report).ok());
        QCOMPARE(load(db, path1, name1, FormKind::Report), QByteArray("1"));
        QCOMPARE(load(db, path1, name2, FormKind::Report), QByteArray("2"));
        QCOMPARE(load(db, path2, name1, FormKind::Report), QByteArray("3"));
        // This path differs from path2 only by '_' in place of '%', so the match must be exact and
        // not a LIKE pattern.
        QCOMPARE(load(db, QStringLiteral(u"Жур_нал`_`"), name1, FormKind::Report), QByteArray());
        // The prefix with a quote lists only path1's two reports; path2 has no quote.
        auto list = listStoredForms(db, QStringLiteral(u"Жур'"));
        QVERIFY(list.ok());
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).path, path1);
        QVERIFY(list->at(0).name == name1 || list->at(0).name == name2);
        // Three saves make three single-piece rows, with nothing overwritten or duplicated.
        QCOMPARE(rowCount(db), 3);
    }

    void piecesAreJoinedInSeqOrder_data() { addServerRows(); }
    void piecesAreJoinedInSeqOrder()
    {
        OPEN_DB();
        const QByteArray payload = readFile(vectorPath(QStringLiteral("edit_form"), ".bin"));
        const QString text = QString::fromLatin1(payload.toBase64());
        // Raw inserts with FULLPATH 'P`', name ' ' and RTYPE 1, bypassing TDBStream.
        const QString insert
            = QStringLiteral("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, "
                             "FORMBLOB) VALUES (?, 'P`', ' ', 1, ?)");
        // Written by another tool: out of order, wrapped into lines.
        QVERIFY(db.exec(insert, {2, text.mid(1000) + QStringLiteral("\r\n")}).ok());
        // Piece 1 is inserted after piece 2 and holds a CRLF after character 500; piece 2 ends in
        // CRLF.
        QVERIFY(db.exec(insert, {1, text.left(500) + QStringLiteral("\r\n") + text.mid(500, 500)})
                    .ok());
        TDBStream s;
        QVERIFY(s.LoadForm(db, QStringLiteral("P`"), QStringLiteral(" "), FormKind::EditForm).ok());
        // Loading must join the pieces by SEQID, not by insert order, and skip the line breaks
        // without reporting them.
        QCOMPARE(s.data(), payload);
        QVERIFY(s.lastDecodeReport().isClean());
    }

    // Two reports whose names the legacy server's collation takes for one
    // (letter case, Д/Ж, Ь/Y, Ъ/U): on SQLite both are kept apart; on the
    // latin1 MariaDB saving the second is refused and the first keeps its
    // content. Reading and deleting go by the exact name too, even when the
    // table already holds both (written by another program).
    void collidingNamesNeverReplaceAnotherItem_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QStringList servers {QStringLiteral("sqlite")};
        if (!mariadbConnectionString().isEmpty())
            servers << QStringLiteral("mariadb");
        // Each pair differs in letter case or in one of the letters listed in the comment above.
        const QList<std::pair<const char16_t *, const char16_t *>> pairs = {
            {u"Сводка", u"сводка"}, {u"Д", u"Ж"}, {u"Ь", u"Y"}, {u"Ъ", u"U"}, {u"Итог", u"ИТОГ"}};
        for (const QString &server : servers)
            for (const auto &[a, b] : pairs)
                QTest::addRow("%s %s/%s",
                              qPrintable(server),
                              qPrintable(QString::fromUtf16(a)),
                              qPrintable(QString::fromUtf16(b)))
                    << server << QString::fromUtf16(a) << QString::fromUtf16(b);
    }
    void collidingNamesNeverReplaceAnotherItem()
    {
        OPEN_DB();
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString path = QStringLiteral("J`");
        QVERIFY(save(db, QByteArray("first"), path, first, FormKind::Report).ok());
        const Status st = save(db, QByteArray("second"), path, second, FormKind::Report);
        // SQLite keeps the two names apart, so both items exist afterwards.
        if (!tdb.isMariaDB()) {
            QVERIFY2(st.ok(), qPrintable(st.error().text()));
            QCOMPARE(load(db, path, first, FormKind::Report), QByteArray("first"));
            QCOMPARE(load(db, path, second, FormKind::Report), QByteArray("second"));
            return;
        }
        // On MariaDB the second save must fail with a message about the names colliding, leaving
        // only the first save's row.
        QVERIFY(!st.ok());
        QVERIFY2(st.error().text().contains(QStringLiteral(u"не отличает")),
                 qPrintable(st.error().text()));
        QCOMPARE(load(db, path, first, FormKind::Report), QByteArray("first"));
        QCOMPARE(load(db, path, second, FormKind::Report), QByteArray());
        QCOMPARE(rowCount(db), 1);

        // Both stored by another program: each reads back its own pieces, and
        // neither can be deleted or renamed by a name the other answers to.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, "
                                       "FORMBLOB) VALUES (1, ?, ?, 3, ?)"),
                        {path, second, QString::fromLatin1(QByteArray("second").toBase64())})
                    .ok());
        // After a direct insert of the second item, each name loads its own row.
        QCOMPARE(load(db, path, first, FormKind::Report), QByteArray("first"));
        QCOMPARE(load(db, path, second, FormKind::Report), QByteArray("second"));
        // Delete and rename by the first name must both be refused because the other row also
        // answers to that name; both rows remain, and the first item's content is intact.
        QVERIFY(!deleteStoredForm(db, path, FormKind::Report, first).ok());
        QVERIFY(!RenameReport(db, path, first, QStringLiteral(u"Новый")).ok());
        QCOMPARE(rowCount(db), 2);
        QCOMPARE(load(db, path, first, FormKind::Report), QByteArray("first"));
    }

    // Names and paths the table cannot hold exactly are refused before
    // anything is written, on every server: characters outside Windows-1251
    // (the legacy server would store "?"), more than the column holds, a
    // trailing blank (kept on one server, dropped on another).
    void unstorableNamesAreRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QStringList servers {QStringLiteral("sqlite")};
        if (!mariadbConnectionString().isEmpty())
            servers << QStringLiteral("mariadb");
        for (const QString &s : servers) {
            // Row names need a char pointer, and serverName keeps the UTF-8 bytes alive for this
            // iteration.
            const QByteArray serverName = s.toUtf8();
            const char *server = serverName.constData();
            // Each row gives the text the error message must contain: the code point outside
            // Windows-1251, the 100-character limit, or the trailing-blank rule.
            QTest::addRow("%s smiley", server)
                << s << QStringLiteral("J`") << QStringLiteral(u"Отчёт ☺")
                << QStringLiteral("U+263A");
            QTest::addRow("%s greek", server)
                << s << QStringLiteral("J`") << QStringLiteral(u"Σ отчёт")
                << QStringLiteral("U+03A3");
            QTest::addRow("%s emoji", server)
                << s << QStringLiteral("J`") << QStringLiteral(u"Отчёт 📈")
                << QStringLiteral("U+1F4C8");
            // 101 characters exceed the 100 that the columns hold.
            QTest::addRow("%s 101 characters", server)
                << s << QStringLiteral("J`") << QString(101, QChar(u'Ж')) << QStringLiteral("100");
            QTest::addRow("%s trailing blank", server)
                << s << QStringLiteral("J`") << QStringLiteral(u"Итог ")
                << QStringLiteral(u"пробелом");
            // 100 letters plus the closing backquote make a 101-character path.
            QTest::addRow("%s long path", server)
                << s << QString(100, QLatin1Char('A')) + QStringLiteral("`")
                << QStringLiteral(u"Итог") << QStringLiteral("100");
        }
    }
    void unstorableNamesAreRefused()
    {
        OPEN_DB();
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // An item whose name the server would turn into the same "?" text.
        QVERIFY(save(db,
                     QByteArray("kept"),
                     QStringLiteral("J`"),
                     QStringLiteral(u"Отчёт ?"),
                     FormKind::Report)
                    .ok());
        // The refused save must leave the table at one row and the existing report untouched.
        const Status st = save(db, QByteArray("new"), path, name, FormKind::Report);
        QVERIFY(!st.ok());
        QVERIFY2(st.error().text().contains(message), qPrintable(st.error().text()));
        QCOMPARE(rowCount(db), 1);
        QCOMPARE(load(db, QStringLiteral("J`"), QStringLiteral(u"Отчёт ?"), FormKind::Report),
                 QByteArray("kept"));
        // The edit form's name of one blank is stored as ever.
        QVERIFY(save(db, QByteArray("form"), QStringLiteral("J`"), QStringLiteral(" ")).ok());
        QCOMPARE(load(db, QStringLiteral("J`"), QStringLiteral(" ")), QByteArray("form"));
    }

    // ---------------------------------------------------------------- FindJournalForm

    void findClimbsToTheNearestAncestor_data() { addServerRows(); }
    void findClimbsToTheNearestAncestor()
    {
        OPEN_DB();
        // Two different vectors are used, so the test can tell which ancestor's form was found.
        const QByteArray top = readFile(vectorPath(QStringLiteral("edit_form"), ".bin"));
        const QByteArray middle = readFile(vectorPath(QStringLiteral("list_form"), ".bin"));
        QVERIFY(save(db, top, QStringLiteral(u"Смена`"), QStringLiteral(" ")).ok());
        // Three levels deep, form on the grandparent only.
        auto form = FindJournalForm(
            db, QStringLiteral(u"Смена`Ночь`Дежурный`"), QString(), FormKind::EditForm);
        // form converts to true on success, and the found form must equal the top vector as read
        // by dfm::readBinary.
        QVERIFY2(form, qPrintable(form.error().text()));
        QVERIFY((*form)->equals(**dfm::readBinary(top)));
        // The nearer ancestor wins once it has a form of its own.
        QVERIFY(save(db, middle, QStringLiteral(u"Смена`Ночь`"), QStringLiteral(" ")).ok());
        // This time the request uses the name ' ' instead of an empty one, and 'Смена`Ночь`' must
        // now win over the grandparent.
        form = FindJournalForm(
            db, QStringLiteral(u"Смена`Ночь`Дежурный`"), QStringLiteral(" "), FormKind::EditForm);
        QVERIFY2(form, qPrintable(form.error().text()));
        // A child named UGrid of class TUGrid marks the form as the list_form vector.
        QCOMPARE((*form)->findChild(u"UGrid")->className(), QStringLiteral("TUGrid"));
    }

    // Stored text with characters outside the alphabet decodes alike on every
    // server, whether the pieces are read as stored bytes or as text: a
    // character beyond ASCII counts as one foreign "?", at its character's
    // position, in whichever piece it stands.
    void damagedPiecesDecodeAlike_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("foreign");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("byte");
        // MariaDB rows are always listed; the slot skips them when no connection string is set.
        const QStringList servers {QStringLiteral("sqlite"), QStringLiteral("mariadb")};
        for (const QString &server : servers) {
            const QByteArray name = server.toLatin1();
            QTest::newRow((name + " clean").constData())
                << server << QStringList {QStringLiteral("QUJD"), QStringLiteral("RA==")}
                << QByteArray("ABCD") << 0 << 0 << 0;
            // '!' at index 2 of the joined text counts once and is reported as itself.
            QTest::newRow((name + " ascii").constData())
                << server << QStringList {QStringLiteral("QU!JD"), QStringLiteral("RA==")}
                << QByteArray("ABCD") << 1 << 2 << int('!');
            // Positions run across pieces: 'QUJD' fills 0 to 3, so 'Ж' after 'R' stands at 5. A
            // non-ASCII character is reported as one '?' byte.
            QTest::newRow((name + " cyrillic").constData())
                << server << QStringList {QStringLiteral("QUJD"), QStringLiteral(u"RЖA==")}
                << QByteArray("ABCD") << 1 << 5 << int('?');
            // '€' at index 1 is the first of two foreign characters; '!' in the second piece is
            // the other.
            QTest::newRow((name + " both").constData())
                << server << QStringList {QStringLiteral(u"Q€UJD"), QStringLiteral(u"R!A==")}
                << QByteArray("ABCD") << 2 << 1 << int('?');
        }
    }
    void damagedPiecesDecodeAlike()
    {
        QFETCH(QString, server);
        if (server == QLatin1String("mariadb") && mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        TestDatabase tdb(server);
        QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
        Connection &db = tdb.connection();
        createTable(db);
        QFETCH(QStringList, stored);
        QFETCH(QByteArray, bytes);
        // Pieces are inserted raw with SEQIDs 1, 2, … under path 'D`' and RTYPE 1.
        for (int i = 0; i < stored.size(); ++i)
            QVERIFY(db.exec(QStringLiteral("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, "
                                           "RTYPE, FORMBLOB) VALUES (?, 'D`', ' ', 1, ?)"),
                            {i + 1, stored[i]})
                        .ok());
        TDBStream s;
        QVERIFY(s.LoadForm(db, QStringLiteral("D`"), QStringLiteral(" "), FormKind::EditForm).ok());
        QCOMPARE(s.data(), bytes);
        QFETCH(int, foreign);
        QFETCH(int, position);
        QFETCH(int, byte);
        const Base64Report &report = s.lastDecodeReport();
        QCOMPARE(int(report.foreignCount), foreign);
        // Position and byte are compared only when something was skipped; the zeros in the clean
        // rows go unchecked.
        if (foreign > 0) {
            QCOMPARE(int(report.firstForeign), position);
            QCOMPARE(int(report.firstForeignByte), byte);
        }
    }

    void findReportsMissingAndDamagedForms_data() { addServerRows(); }
    void findReportsMissingAndDamagedForms()
    {
        OPEN_DB();
        // With no stored form anywhere up the tree, the result is a plain not-found error, not a
        // refusal.
        auto missing = FindJournalForm(db, QStringLiteral(u"Верх`"), QString(), FormKind::EditForm);
        QVERIFY(!missing);
        QCOMPARE(missing.error().text(), QStringLiteral(u"ОШИБКА! Форма не найдена"));
        QVERIFY(!missing.error().isRefusal());

        // A form of a class the journal client does not know.
        const QByteArray frame = readFile(vectorPath(QStringLiteral("inherited_inline"), ".bin"));
        // The form is saved on a parent path. The search from 'Рамка`Вложенный`' must find it,
        // then fail reading it with an error that names the unknown class.
        QVERIFY(save(db, frame, QStringLiteral(u"Рамка`"), QStringLiteral(" ")).ok());
        auto unknown = FindJournalForm(
            db, QStringLiteral(u"Рамка`Вложенный`"), QString(), FormKind::EditForm);
        QVERIFY(!unknown);
        QVERIFY2(unknown.error().text().contains(QStringLiteral(u"Класс TJournalFrame не найден")),
                 qPrintable(unknown.error().text()));

        // A damaged stored text: the reader's error and what decoding skipped.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO USERFORMS (SEQID, FULLPATH, FORMNAME, RTYPE, "
                                       "FORMBLOB) VALUES (1, ?, ' ', 2, ?)"),
                        {QStringLiteral(u"Порча`"), QStringLiteral("VFBGMAZU!VUZvcm0GVU")})
                    .ok());
        // RTYPE 2 rows are found as ListForm. The error text must carry both the reader's message
        // and a note on the characters decoding skipped.
        auto damaged
            = FindJournalForm(db, QStringLiteral(u"Порча`"), QString(), FormKind::ListForm);
        QVERIFY(!damaged);
        const QString text = damaged.error().text();
        QVERIFY2(text.contains(QStringLiteral(u"поток оборван")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(u"посторонних символов")), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestTDBStream)
#include "tst_tdbstream.moc"
