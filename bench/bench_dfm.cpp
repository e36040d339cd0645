// Component streams and stored forms: throughput of the binary and text
// readers and writers on a large generated form, Base64 against Qt's own, and
// SaveForm + LoadForm of a 1 MB item against a plain insert and select of the
// same bytes, and LoadForm against a plain select of its stored rows (SQLite
// in a temporary file; MariaDB too when JADMIN_TEST_MARIADB holds a connection
// string). Prints figures and ratios; decides nothing.
#include "benchdb.h"
#include "benchtiming.h"
#include "core/dfm/base64stream.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/textstream.h"
#include "core/sql/connection.h"
#include "core/storedforms/tdbstream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace dfm;

namespace {

// Decimal megabytes per second: 2000000 bytes in 0.01 s give 200 MB/s.
double mbPerSecond(qsizetype bytes, double seconds)
{
    return static_cast<double>(bytes) / 1e6 / seconds;
}

/// A form of about `count` components as the wizard and the designer make
/// them: labels and editors on scroll boxes, grids with bands and columns,
/// pictures, option sets and float ranges.
std::unique_ptr<Component> generateForm(int count)
{
    // The root is the first component, so made starts at 1.
    auto root = std::make_unique<Component>(QStringLiteral("TUForm"), QStringLiteral("UForm1"));
    root->setProperty(QStringLiteral("Left"), Value::integer(300));
    root->setProperty(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Журнал дефектов")));
    root->setProperty(QStringLiteral("Font.Charset"),
                      Value::ident(QStringLiteral("RUSSIAN_CHARSET")));
    root->setProperty(QStringLiteral("Font.Style"), Value::set({}));
    // 600 bytes of a fixed pattern, i*31 kept to its low 8 bits, so every run writes the same
    // picture.
    QByteArray picture(600, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 31);
    int made = 1;
    // A new scroll box is added while fewer than count components exist; each holds up to 100
    // rows.
    for (int box = 0; made < count; ++box) {
        Component *scroll
            = root->addChild(QStringLiteral("TScrollBox"), QStringLiteral("ScrollBox%1").arg(box));
        scroll->setProperty(QStringLiteral("Align"), Value::ident(QStringLiteral("alClient")));
        ++made;
        // Each row adds a label and an editor, so made grows by 2, and a grid adds its column as
        // one more. The test runs before a row, so the total can pass count: at 4999 a plain row
        // makes 5001.
        for (int i = 0; i < 100 && made < count; ++i, made += 2) {
            // Keeps names unique across boxes: box 2, row 5 gives 205.
            const int n = box * 100 + i;
            Component *label
                = scroll->addChild(QStringLiteral("TLabel"), QStringLiteral("ULabel%1").arg(n));
            label->setProperty(QStringLiteral("Left"), Value::integer(10));
            // Rows are 26 units apart starting at 5: row 3 sits at 83.
            label->setProperty(QStringLiteral("Top"), Value::integer(5 + 26 * i));
            label->setProperty(QStringLiteral("Width"), Value::integer(76));
            label->setProperty(QStringLiteral("Height"), Value::integer(13));
            label->setProperty(QStringLiteral("Caption"),
                               Value::string(QStringLiteral(u"Наименование поля номер %1").arg(n)));
            label->setProperty(QStringLiteral("WordWrap"), Value::boolean(true));
            // Row numbers ending in 7 get grids, 8 images, 9 spin editors, and the other seven in
            // ten plain editors.
            const int kind = n % 10;
            Component *edit = nullptr;
            if (kind == 7) {
                edit = scroll->addChild(QStringLiteral("TdxDBGrid"),
                                        QStringLiteral("Grid%1").arg(n));
                // Two band items; only the first gets a caption, so an empty item is written as
                // well.
                QList<CollectionItem> bands(2);
                bands[0].properties.set(QStringLiteral("Caption"),
                                        Value::string(QStringLiteral(u"Основные")));
                edit->setProperty(QStringLiteral("Bands"), Value::collection(bands));
                edit->setProperty(QStringLiteral("OptionsView"),
                                  Value::set({QStringLiteral("edgoBandHeaderWidth"),
                                              QStringLiteral("edgoRowSelect"),
                                              QStringLiteral("edgoUseBitmap")}));
                Component *col = edit->addChild(QStringLiteral("TdxDBGridColumn"),
                                                QStringLiteral("Col%1").arg(n));
                col->setProperty(QStringLiteral("FieldName"),
                                 Value::string(QStringLiteral("RECNUM")));
                col->setProperty(QStringLiteral("Width"), Value::integer(70));
                ++made;
            } else if (kind == 8) {
                edit = scroll->addChild(QStringLiteral("TImage"), QStringLiteral("Image%1").arg(n));
                edit->setProperty(QStringLiteral("Picture.Data"), Value::binary(picture));
            } else if (kind == 9) {
                edit = scroll->addChild(QStringLiteral("TdxDBSpinEdit"),
                                        QStringLiteral("Spin%1").arg(n));
                edit->setProperty(QStringLiteral("MinValue"), Value::number(-1.5));
                edit->setProperty(QStringLiteral("MaxValue"), Value::number(1000000.25));
                edit->setProperty(QStringLiteral("Increment"), Value::number(0.1));
            } else {
                edit = scroll->addChild(QStringLiteral("TdxDBEdit"),
                                        QStringLiteral("UsEdit%1").arg(n));
                edit->setProperty(QStringLiteral("DataField"),
                                  Value::string(QStringLiteral("FIELD%1").arg(n)));
                edit->setProperty(QStringLiteral("StyleController"),
                                  Value::ident(QStringLiteral("aStyleController")));
            }
            edit->setProperty(QStringLiteral("Left"), Value::integer(110));
            edit->setProperty(QStringLiteral("Top"), Value::integer(5 + 26 * i));
            edit->setProperty(QStringLiteral("Width"), Value::integer(121));
            edit->setProperty(QStringLiteral("TabOrder"), Value::integer(i));
        }
    }
    return root;
}

int countComponents(const Component &root)
{
    int n = 0;
    // Counts every component that forEach visits.
    root.forEach([&](const Component &, int) { ++n; });
    return n;
}

/// Median wall and CPU seconds of one operation, and the mean CPU seconds
/// of a local MariaDB server per operation (counted in the server's clock
/// ticks over all rounds; -1 when there is none to read).
struct Timing
{
    // server stays -1 unless both server readings exist.
    double wall = 0, cpu = 0, server = -1;
};

// Each round is timed alone; rounds must be at least 1, since the median is read from the sorted
// lists.
Timing timeBoth(Connection &db, int rounds, const std::function<void()> &fn)
{
    // Server CPU is read once before and once after all rounds, so it gives a mean, not a median.
    const double server0 = serverCpuMs(db);
    std::vector<double> wall, cpu;
    for (int i = 0; i < rounds; ++i) {
        const double c0 = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        fn();
        wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        cpu.push_back(processCpuSeconds() - c0);
    }
    const double server1 = serverCpuMs(db);
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // Index size/2 of the sorted list: with 9 rounds, the fifth value. Server milliseconds become
    // seconds and are shared among the rounds.
    return {wall[wall.size() / 2],
            cpu[cpu.size() / 2],
            server0 >= 0 && server1 >= 0 ? (server1 - server0) / 1e3 / rounds : -1};
}

struct DbFigures
{
    // Each field is the Timing of one operation over the same number of rounds.
    Timing save, load, insert, replace, select;
    Timing selectRows; ///< the item's stored rows read as they are, as text
};

/// SaveForm + LoadForm of the payload against a plain insert (appended, in a
/// transaction of its own), a plain replace and a select.
bool benchDatabase(Connection &db, const QByteArray &payload, bool mariadb, DbFigures *f)
{
    // USERFORMS is the table selectRows later reads the stored item from. MariaDB's BLOB holds at
    // most 65535 bytes, too few for the 1 MiB payload, so LONGBLOB is used there; SQLite's BLOB
    // has no such limit at this size.
    if (!check(
            db.exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, SEQID "
                                   "INT, FORMNAME CHAR (100), FORMBLOB TEXT)")),
            "create USERFORMS")
        || !check(db.exec(mariadb ? QStringLiteral("CREATE TABLE PLAINBYTES(ID INT, DATA LONGBLOB)")
                                  : QStringLiteral("CREATE TABLE PLAINBYTES(ID INT, DATA BLOB)")),
                  "create PLAINBYTES"))
        return false;
    // A non-ASCII path with backquotes, stored and queried as it stands.
    const QString path = QStringLiteral(u"Журнал`Поджурнал`");
    // Nine rounds; each reported figure is the fifth smallest.
    const int rounds = 9;
    bool ok = true;
    // Every round saves the same item under the same path, name and kind.
    f->save = timeBoth(db, rounds, [&] {
        TDBStream s;
        s.write(payload);
        ok = ok
             && check(s.SaveForm(db, path, QStringLiteral("Bench"), FormKind::Report), "SaveForm");
    });
    f->load = timeBoth(db, rounds, [&] {
        TDBStream s;
        ok = ok
             && check(s.LoadForm(db, path, QStringLiteral("Bench"), FormKind::Report), "LoadForm");
        // A load counts only if the bytes read equal the payload.
        ok = ok && s.data() == payload;
    });
    int id = 0;
    // Ids 1 to 9 each get a new row, so these inserts only append.
    f->insert = timeBoth(db, rounds, [&] {
        ok = ok
             && check(db.exec(QStringLiteral("INSERT INTO PLAINBYTES(ID, DATA) VALUES (?, ?)"),
                              {++id, payload}),
                      "insert");
    });
    // What a save does with plain bytes: the old value is deleted and the new
    // one inserted in one transaction. Deleting first hands the old pages to
    // the new value, so the embedded database copies them into its rollback
    // journal, as a save of a stored item does; an insert that only appends
    // writes no journal of its pages.
    f->replace = timeBoth(db, rounds, [&] {
        ok = ok
             && check(db.transaction([&]() -> Status {
                    // The inserts never use ID 0; the first round deletes nothing, and later
                    // rounds delete the previous round's row.
                    if (Status st = db.exec(QStringLiteral("DELETE FROM PLAINBYTES WHERE ID = 0"));
                        !st)
                        return st;
                    return db.exec(QStringLiteral("INSERT INTO PLAINBYTES(ID, DATA) VALUES (0, ?)"),
                                   {payload});
                }),
                      "replace");
    });
    f->select = timeBoth(db, rounds, [&] {
        // id is 9 after the insert rounds, so the last inserted row is read.
        auto rows = db.select(QStringLiteral("SELECT DATA FROM PLAINBYTES WHERE ID = ?"), {id});
        ok = ok && rows && rows->count() == 1 && rows->rows[0][0].toByteArray() == payload;
    });
    // The same rows LoadForm reads, read as text and nothing more done with them.
    f->selectRows = timeBoth(db, rounds, [&] {
        // The filter and SEQID order match the stored item's rows.
        auto rows = db.select(QStringLiteral("SELECT FORMBLOB FROM USERFORMS WHERE FULLPATH = ? "
                                             "AND RTYPE = ? AND FORMNAME = ? ORDER BY SEQID"),
                              {path, static_cast<int>(FormKind::Report), QStringLiteral("Bench")});
        qsizetype chars = 0;
        if (rows) {
            for (const QVariantList &row : std::as_const(rows->rows))
                chars += row.value(0).toString().size();
        }
        // Base64 of n bytes has 4*ceil(n/3) characters: 1398104 for 1048576 bytes, while
        // payload.size()*4/3 gives 1398101, a lower bound the rows must reach.
        ok = ok && rows && chars >= payload.size() * 4 / 3;
    });
    // A failed check in any round discards all figures of this server.
    if (!ok)
        std::fprintf(stderr, "database round trip failed\n");
    return ok;
}

// Ratios divide times, ours over the reference, so above 1 means slower than the plain operation.
void printPair(const char *server, const char *what, Timing t, const char *reference, Timing r)
{
    std::printf("%-8s %-10s %8.2f ms (CPU %7.2f ms)   %s %8.2f ms (CPU %7.2f ms)   ratio %5.2f "
                "(CPU %5.2f)\n",
                server,
                what,
                t.wall * 1e3,
                t.cpu * 1e3,
                reference,
                r.wall * 1e3,
                r.cpu * 1e3,
                t.wall / r.wall,
                t.cpu / r.cpu);
    // The combined line appears only when both sides have server CPU, as with a local MariaDB.
    if (t.server >= 0 && r.server >= 0)
        std::printf("%-8s %-10s CPU of client and server %7.2f ms   %s %7.2f ms   ratio %5.2f\n",
                    server,
                    what,
                    (t.cpu + t.server) * 1e3,
                    reference,
                    (r.cpu + r.server) * 1e3,
                    (t.cpu + t.server) / (r.cpu + r.server));
}

void printDb(const char *server, const DbFigures &f)
{
    // SaveForm is set against both an appending insert and a replace in a transaction.
    printPair(server, "SaveForm", f.save, "plain insert", f.insert);
    printPair(server, "SaveForm", f.save, "plain replace", f.replace);
    printPair(server, "LoadForm", f.load, "plain select", f.select);
    printPair(server, "LoadForm", f.load, "plain select of the same rows", f.selectRows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Unbuffered stdout makes each line appear as soon as its section ends, in order with stderr.
    setvbuf(stdout, nullptr, _IONBF, 0);

    // ---------------------------------------------------------------- streams
    const auto form = generateForm(5000);
    // The binary and text forms are made once; they are the readers' inputs and give the sizes for
    // the MB/s figures.
    const QByteArray bin = *writeBinary(*form);
    const QByteArray text = *writeText(*form);
    std::printf("generated form: %d components, binary %.2f MB, text %.2f MB\n",
                countComponents(*form),
                bin.size() / 1e6,
                text.size() / 1e6);
    const int rounds = 7;
    // Results are cast to void; only the time is kept.
    const double binWrite = timeIt(rounds, [&] { (void)writeBinary(*form); });
    const double binRead = timeIt(rounds, [&] { (void)readBinary(bin); });
    const double textWrite = timeIt(rounds, [&] { (void)writeText(*form); });
    const double textRead = timeIt(rounds, [&] { (void)readText(text); });
    const double toText = timeIt(rounds, [&] { (void)binaryToText(bin); });
    const double toBinary = timeIt(rounds, [&] { (void)textToBinary(text); });
    std::printf("binary write   %8.1f MB/s  (%6.1f ms)\n",
                mbPerSecond(bin.size(), binWrite),
                binWrite * 1e3);
    std::printf(
        "binary read    %8.1f MB/s  (%6.1f ms)\n", mbPerSecond(bin.size(), binRead), binRead * 1e3);
    // Time ratios: above 1 means the text path takes longer than the binary one on the same form.
    std::printf("text write     %8.1f MB/s  (%6.1f ms)   time vs binary write %.2f\n",
                mbPerSecond(text.size(), textWrite),
                textWrite * 1e3,
                textWrite / binWrite);
    std::printf("text read      %8.1f MB/s  (%6.1f ms)   time vs binary read  %.2f\n",
                mbPerSecond(text.size(), textRead),
                textRead * 1e3,
                textRead / binRead);
    // Each conversion is rated by the size of its input.
    std::printf("binary->text   %8.1f MB/s of binary  (%6.1f ms)\n",
                mbPerSecond(bin.size(), toText),
                toText * 1e3);
    std::printf("text->binary   %8.1f MB/s of text    (%6.1f ms)\n",
                mbPerSecond(text.size(), toBinary),
                toBinary * 1e3);

    // ---------------------------------------------------------------- Base64
    QByteArray payload(1 << 20, Qt::Uninitialized);
    // A fixed seed gives the same 1 MiB payload on every run.
    QRandomGenerator rng(1251);
    for (char &c : payload)
        c = static_cast<char>(rng.bounded(256));
    const QByteArray encoded = encodeBase64(payload);
    // Both encoders take the same payload; the ratio is our time over Qt's, so above 1 means
    // slower.
    const double enc = timeIt(rounds, [&] { (void)encodeBase64(payload); });
    const double encRef = timeIt(rounds, [&] { (void)payload.toBase64(); });
    // Both decoders get the string our encoder produced.
    const double dec = timeIt(rounds, [&] { (void)decodeBase64(encoded); });
    const double decRef = timeIt(rounds, [&] { (void)QByteArray::fromBase64(encoded); });
    std::printf("EncodeStream   %8.1f MB/s   QByteArray::toBase64   %8.1f MB/s   ratio %.2f\n",
                mbPerSecond(payload.size(), enc),
                mbPerSecond(payload.size(), encRef),
                enc / encRef);
    std::printf("DecodeStream   %8.1f MB/s   QByteArray::fromBase64 %8.1f MB/s   ratio %.2f\n",
                mbPerSecond(payload.size(), dec),
                mbPerSecond(payload.size(), decRef),
                dec / decRef);

    // ---------------------------------------------------------------- database
    std::printf("1 MB item (%lld Base64 characters in %lld rows):\n",
                static_cast<long long>(encoded.size()),
                static_cast<long long>((encoded.size() + kFormPieceLength - 1) / kFormPieceLength));
    // The directory and its database file are removed when dir is destroyed at the end of main,
    // after the connection in the block below has closed.
    QTemporaryDir dir;
    {
        Connection db;
        ConnectionSettings s;
        s.kind = ServerKind::SQLite;
        s.database = dir.filePath(QStringLiteral("bench.db"));
        DbFigures f;
        // An open failure is printed and the SQLite figures are skipped; the run goes on to
        // MariaDB.
        if (Status st = db.open(s); !st)
            std::fprintf(stderr, "SQLite: %s\n", qPrintable(st.error().text()));
        else if (benchDatabase(db, payload, false, &f))
            printDb("SQLite", f);
    }
    // Without a connection string the run ends after SQLite with success.
    const QString mariadb = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (mariadb.isEmpty()) {
        std::printf("MariaDB  skipped (set JADMIN_TEST_MARIADB to a connection string)\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(mariadb);
    Connection adminDb;
    // A string that does not parse or a server that refuses the connection ends the run with exit
    // code 1.
    if (!admin || !adminDb.open(*admin)) {
        std::fprintf(stderr, "MariaDB: cannot connect with JADMIN_TEST_MARIADB\n");
        return 1;
    }
    // A random 32-bit hex name keeps concurrent or earlier runs from clashing.
    const QString name
        = QStringLiteral("jbench_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    if (!adminDb.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(name))) {
        std::fprintf(stderr, "MariaDB: cannot create the benchmark database\n");
        return 1;
    }
    {
        // Same server and credentials, pointed at the new database.
        ConnectionSettings s = *admin;
        s.database = name;
        Connection db;
        DbFigures f;
        if (Status st = db.open(s); !st)
            std::fprintf(stderr, "MariaDB: %s\n", qPrintable(st.error().text()));
        else if (benchDatabase(db, payload, true, &f))
            printDb("MariaDB", f);
    }
    // The database is dropped whether or not the run succeeded.
    ignoreResult(adminDb.exec(QStringLiteral("DROP DATABASE %1").arg(name)),
                 "clean-up after the run: a database left behind harms no figure");
    return 0;
}
