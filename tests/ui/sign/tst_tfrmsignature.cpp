/*
 * Tests the journal record signature dialog end to end. Each slot builds its own Fixture: an
 * SQLite database with one journal, its extension table, one record and three users, plus a
 * started GUI whose main window is connected to that database. Fixture::open queues a handler for
 * the signature dialog and then handlers for the dialogs opened from inside it, in that order,
 * before calling openSignatureDialog. Key reading and record viewing are replaced through
 * TfrmSignature's static hooks, and the fixture's destructor clears them. MaskedText keeps a
 * freshly generated private key XOR-masked and scans this process's readable memory for it, to
 * check that signing wipes the key text.
 */
#include "core/common/secure.h"
#include "core/dfm/binarystream.h"
#include "core/records/recordsign.h"
#include "core/session/tdm.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/dataset.h"
#include "core/storedforms/tdbstream.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/forms/tuform.h"
#include "ui/sign/tfrmsignature.h"
#include "ui/sign/tfrmsigncomment.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

using namespace testsupport;
using namespace testschema;

namespace {

// Builds a key pair from the pass phrase, hands the public key back through pub when it is given,
// and returns the secret key text that the tests feed to SignRecord or to the key reader hook.
QString secretOf(const QString &passPhrase, QString *pub = nullptr)
{
    TEllipticCurve ec;
    ec.setPassPhrase(passPhrase);
    ec.MakeKeys();
    if (pub)
        *pub = ec.keyPublic();
    return ec.keySecret();
}

// The second name is the extension table; it matches the JX table created by Fixture and the table
// name passed to SignRecord.
const RecordJournal kJournal {QStringLiteral("J`"), QStringLiteral("JX")};

/// Journal J` with the extension table JX and its record 1; users 5
/// "Иванов" and 6 "Петров" with public keys, 7 "Сидоров" without; the main
/// window connected.
struct Fixture
{
    // Setup stops at the first failing step and leaves ok false, so each test's QVERIFY(f.ok) ends
    // it before the GUI is used. User 7 gets a NULL public key to drive the "no public key"
    // refusal.
    Fixture()
        : db(QStringLiteral("sqlite"))
    {
        secret5 = secretOf(QStringLiteral(u"ключ Иванова"), &public5);
        secret6 = secretOf(QStringLiteral(u"ключ Петрова"), &public6);
        // Record 1 starts with NUM 10; several tests raise it to 11 after signing so that the
        // signature no longer matches the record.
        Connection &c = db.connection();
        if (!db.ok() || !createJournalTables(c)
            || !run(c,
                    QStringLiteral(
                        "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) "
                        "VALUES ('J`', ?, ?, 'JX')"),
                    {QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")})
            || !run(c, QStringLiteral("CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER)"))
            || !run(c,
                    QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT, NUM) VALUES "
                                   "(1, 'J`', ?, 10)"),
                    {QStringLiteral(u"Смена принята")})
            || !run(c, QStringLiteral("INSERT INTO JX VALUES (1, 77)"))
            || !run(c,
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PUBLICKEY) VALUES "
                                   "(5, 1, ?, ?), (6, 1, ?, ?), (7, 1, ?, NULL)"),
                    {QStringLiteral(u"Иванов"),
                     public5,
                     QStringLiteral(u"Петров"),
                     public6,
                     QStringLiteral(u"Сидоров")}))
            return;
        // The GUI is started only after all the data is in place, and ok is the result of
        // connecting it.
        gui.start();
        ok = gui.connectTo(db.connectionText());
    }
    ~Fixture()
    {
        // The hooks are static, so they are reset here; otherwise a lambda that captures this
        // fixture's members would stay installed for the next test.
        TfrmSignature::setKeyReader({});
        TfrmSignature::setRecordViewer({});
    }

    Connection &c() { return db.connection(); }
    TDM &dm() { return gui.dm(); }
    /// Opens the dialog for record 1 and runs `handler` inside it; the
    /// dialogs it opens in turn get the handlers in `then`.
    void open(int uid,
              std::function<void(TfrmSignature *)> handler,
              const QList<std::function<int(QDialog *)>> &then = {})
    {
        // The first dialog to appear must be the signature dialog; if it is anything else the test
        // fails and that dialog is rejected. Handlers in then are queued after this one, so they
        // serve the dialogs opened by handler, in order.
        gui.onNextDialog([handler](QDialog *dialog) {
            auto *d = qobject_cast<TfrmSignature *>(dialog);
            if (!d) {
                QTest::qFail("the signature dialog did not open", __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            handler(d);
            return int(QDialog::Accepted);
        });
        for (const auto &h : then)
            gui.onNextDialog(h);
        // uid is the user acting in the dialog; record 1 of kJournal is always the one shown.
        openSignatureDialog(dm().connection(), dm().records(), kJournal, 1, uid, &gui.main());
        gui.verifyClean();
    }

    TestDatabase db;
    GuiFixture gui;
    QString secret5;
    QString public5;
    QString secret6;
    QString public6;
    // Stays false unless every setup step and the connection succeed.
    bool ok = false;
};

/// The four texts of each signature of the grid.
QList<QStringList> gridRows(QTreeWidget *grid)
{
    // Reads only top-level items, one per signature, and their first four columns; the comment
    // child items are not included.
    QList<QStringList> out;
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << grid->topLevelItem(i)->text(c);
        out << cells;
    }
    return out;
}

QString dateText(Connection &c, qint64 idx)
{
    // idx must name an existing HISTORY row. The date goes through signedDateTimeText so that it
    // equals the text the grid shows.
    auto rows = c.select(QStringLiteral("SELECT DATECREATE FROM HISTORY WHERE IDX=?"), {idx});
    return signedDateTimeText(rows->rows.first().first().toDateTime());
}

/// A secret text kept masked, so that the test itself holds no copy of it
/// that a search of the memory would find.
struct MaskedText
{
    // Each UTF-16 unit is XORed with kMask; both of its bytes are 0x5A, which lets foundInMemory
    // unmask a single byte at a time.
    static constexpr char16_t kMask = 0x5A5A;
    QList<char16_t> masked;

    /// Takes the text and wipes the original (which must be its only holder).
    explicit MaskedText(QString &text)
    {
        // std::as_const keeps the range loop from detaching the QString, which would make one more
        // copy of the secret before it is wiped.
        for (QChar c : std::as_const(text))
            masked << static_cast<char16_t>(c.unicode() ^ kMask);
        // Only this holder is wiped, so any other QString that shares the data would keep the
        // text.
        secure::wipe(text);
    }
    /// A fresh, unshared copy of the text.
    QString unmasked() const
    {
        // Reserving the full size up front keeps the appends from reallocating, which would leave
        // prefixes of the text in freed buffers.
        QString out;
        out.reserve(masked.size());
        for (char16_t c : masked)
            out += QChar(static_cast<char16_t>(c ^ kMask));
        return out;
    }
    /// Whether the readable memory of this process holds the text's
    /// characters (a run from the middle, in UTF-16, as QString keeps them).
    bool foundInMemory() const
    {
        // The needle is up to 24 characters from index 4 on, i.e. up to 48 bytes; for a
        // 100-character key it covers characters 4 to 27. It stays masked so that building it does
        // not put the text it searches for into memory.
        const qsizetype from = 4;
        const qsizetype len = qMin<qsizetype>(24, masked.size() - from);
        std::vector<unsigned char> needle; // masked as well
        for (qsizetype i = from; i < from + len; ++i) {
            // Low byte first, which is how UTF-16 units lie in memory on a little-endian host.
            needle.push_back(static_cast<unsigned char>(masked[i] & 0xFF));
            needle.push_back(static_cast<unsigned char>(masked[i] >> 8));
        }
        const auto needleSize = static_cast<qsizetype>(needle.size());
        // The address sanitizer's shadow (terabytes of mapped memory) only
        // marks which bytes may be used; the text cannot be there.
        quint64 shadowFrom = 0;
        // With both bounds left at zero, the skip test below passes only for a mapping that ends
        // at address 0.
        quint64 shadowTo = 0;
#ifdef __SANITIZE_ADDRESS__
        std::size_t shadowScale = 0;
        std::size_t shadowOffset = 0;
        __asan_get_shadow_mapping(&shadowScale, &shadowOffset);
        shadowFrom = shadowOffset;
        shadowTo = (0x7fffffffffffULL >> shadowScale) + shadowOffset + 1;
#endif
        // If /proc cannot be read the function reports a find, so the test fails instead of
        // passing without a search.
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return true;
        const QList<QByteArray> lines = maps.readAll().split('\n');
        // pread on this file uses the virtual address as the file offset, so each mapping is read
        // at its own addresses.
        const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        if (mem < 0)
            return true;
        // The search reads in chunks of 1 MiB.
        std::vector<unsigned char> buf(1 << 20);
        // first is the plain first byte: each masked byte XOR 0x5A gives the plain byte, because
        // both bytes of kMask are 0x5A. The plain needle is never built as a whole.
        const unsigned char first = needle[0] ^ 0x5A;
        bool found = false;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.split(' ');
            // The second field of a maps line is the permission string, which starts with 'r' for
            // readable mappings; the empty line after the final newline fails the size check.
            if (parts.size() < 2 || !parts[1].startsWith('r'))
                continue;
            const QList<QByteArray> range = parts[0].split('-');
            if (range.size() != 2)
                continue;
            // The first field is "start-end" in hex, with end exclusive.
            quint64 at = range[0].toULongLong(nullptr, 16);
            const quint64 end = range[1].toULongLong(nullptr, 16);
            // Mappings that lie wholly inside the sanitizer's shadow range are skipped without
            // being read.
            if (at >= shadowFrom && end <= shadowTo)
                continue;
            while (at < end && !found) {
                const std::size_t want
                    = static_cast<std::size_t>(qMin<quint64>(buf.size(), end - at));
                // A failed or empty read ends the search of this mapping, since some listed
                // mappings refuse reads.
                const ssize_t got = pread(mem, buf.data(), want, static_cast<off_t>(at));
                if (got <= 0)
                    break;
                const auto n = static_cast<qsizetype>(got);
                const unsigned char *data = buf.data();
                // A match has to fit completely in the n bytes read, so i stops at n - needleSize.
                for (qsizetype i = 0; i + needleSize <= n && !found; ++i) {
                    const void *hit
                        = std::memchr(data + i, first, std::size_t(n - needleSize + 1 - i));
                    if (!hit)
                        break;
                    // i jumps to the hit; if the rest does not match, the loop's ++i resumes the
                    // search just after it.
                    i = static_cast<const unsigned char *>(hit) - data;
                    qsizetype j = 1;
                    // The remaining bytes are unmasked one at a time as they are compared.
                    while (j < needleSize && data[i + j] == (needle[std::size_t(j)] ^ 0x5A))
                        ++j;
                    found = j == needleSize;
                }
                // Overlap the chunks by the needle's length.
                at += static_cast<quint64>(qMax<qsizetype>(1, n - needleSize + 1));
            }
            // The search stops at the first find, across all mappings.
            if (found)
                break;
        }
        ::close(mem);
        // The buffer held copies of process memory that may contain key bytes, so it is zeroed
        // before it is freed.
        std::fill(buf.begin(), buf.end(), 0);
        return found;
    }
};

} // namespace

// Every slot builds its own Fixture, so each test starts with a fresh database and GUI.
class TestSignatureDialog : public QObject
{
    Q_OBJECT
private slots:
    // This program runs as user −1: the dialog refuses before it opens.
    void refusesTheProgramsUser()
    {
        Fixture f;
        QVERIFY(f.ok);
        f.gui.boxes().expect(
            MessageKind::Error,
            QStringLiteral(u"Ошибка"),
            QStringLiteral(u"ОШИБКА - Вы не зарегистрировались как пользователь ОИК"));
        // No dialog handler is queued: only the error box is expected, and it is the only message
        // seen.
        openSignatureDialog(f.dm().connection(), f.dm().records(), kJournal, 1, -1, &f.gui.main());
        f.gui.verifyClean();
        QCOMPARE(f.gui.boxes().seen.size(), 1);
        QCOMPARE(f.gui.boxes().seen.first().text,
                 QStringLiteral(u"ОШИБКА - Вы не зарегистрировались как пользователь ОИК"));
    }

    void listShowsTheChecks()
    {
        Fixture f;
        QVERIFY(f.ok);
        // The record is changed after the first signature, so that signature's record column reads
        // "Изменена"; the second is made after the change and its record column reads OK. Renaming
        // user 6 after the second signature turns its check column to "Ошибка".
        auto first = SignRecord(
            f.c(), {1, 5, QStringLiteral(u"Разрешить\r\nдопуск"), QStringLiteral("JX")}, f.secret5);
        QVERIFY(first);
        QVERIFY(run(f.c(), QStringLiteral("UPDATE CORETABLE SET NUM=11 WHERE RECID=1")));
        QStringList lines;
        // Twenty-five comment lines joined with CRLF; the grid's child item shows only the first
        // 20, joined with \n, just as the first comment's CRLF becomes \n.
        for (int i = 1; i <= 25; ++i)
            lines << QStringLiteral(u"строка %1").arg(i);
        auto second = SignRecord(
            f.c(), {1, 6, lines.join(QStringLiteral("\r\n")), QStringLiteral("JX")}, f.secret6);
        QVERIFY(second);
        QVERIFY(run(f.c(),
                    QStringLiteral("UPDATE PERSONS SET FIO=? WHERE UID=6"),
                    {QStringLiteral(u"Петрова")}));
        const QString date1 = dateText(f.c(), *first);
        const QString date2 = dateText(f.c(), *second);

        f.open(5, [&](TfrmSignature *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral(u"Электронная подпись"));
            QCOMPARE(d->Button1->text(), QStringLiteral("OK"));
            QCOMPARE(d->btnSignAdd->text(), QStringLiteral(u"Подписать"));
            QCOMPARE(d->btnSignDelete->text(), QStringLiteral(u"Отозвать"));
            QCOMPARE(d->btnSignCheck->text(), QStringLiteral(u"Что подписано"));
            QTreeWidget *grid = d->dxDBGrid1;
            QCOMPARE(grid->headerItem()->text(0), QStringLiteral(u"Дата/Время"));
            QCOMPARE(grid->headerItem()->text(1), QStringLiteral(u"ФИО"));
            QCOMPARE(grid->headerItem()->text(2), QStringLiteral(u"Проверка"));
            QCOMPARE(grid->headerItem()->text(3), QStringLiteral(u"Запись"));
            // The first signature was made before the record changed; the
            // second one's signer was renamed afterwards.
            QCOMPARE(gridRows(grid),
                     (QList<QStringList> {{date1,
                                           QStringLiteral(u"Иванов"),
                                           QStringLiteral("OK"),
                                           QStringLiteral(u"Изменена")},
                                          {date2,
                                           QStringLiteral(u"Петрова"),
                                           QStringLiteral(u"Ошибка"),
                                           QStringLiteral("OK")}}));
            QCOMPARE(grid->topLevelItem(0)->child(0)->text(0),
                     QStringLiteral(u"Разрешить\nдопуск"));
            QCOMPARE(grid->topLevelItem(1)->child(0)->text(0),
                     lines.mid(0, 20).join(QLatin1Char('\n')));

            // Only one's own signature can be revoked.
            QCOMPARE(grid->currentItem(), grid->topLevelItem(0));
            // The dialog was opened by user 5, so only row 0, signed by Иванов, can be revoked.
            QVERIFY(d->btnSignDelete->isEnabled());
            grid->setCurrentItem(grid->topLevelItem(1));
            QVERIFY(!d->btnSignDelete->isEnabled());
            QVERIFY(d->btnSignCheck->isEnabled());
            // A click on a comment keeps its signature current.
            grid->setCurrentItem(grid->topLevelItem(0)->child(0));
            QVERIFY(d->btnSignDelete->isEnabled());
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        });
    }

    void signAndRevoke()
    {
        Fixture f;
        QVERIFY(f.ok);
        // The reader returns the secret with a trailing CRLF, and signing still succeeds with it.
        TfrmSignature::setKeyReader([&f] { return f.secret5 + QStringLiteral("\r\n"); });
        // The checks run inside a lambda that is called at once, because QCOMPARE returns from the
        // function it is in and so needs a void function, while this handler must return int.
        auto resolution = [](QDialog *dialog) {
            auto *d = qobject_cast<TfrmSignComment *>(dialog);
            if (!d)
                return int(QDialog::Rejected);
            [&] {
                QCOMPARE(d->windowTitle(), QStringLiteral(u"Резолюция"));
                QCOMPARE(d->btnOK->text(), QStringLiteral("OK"));
                QCOMPARE(d->btnCancel->text(), QStringLiteral(u"Отмена"));
                QCOMPARE(d->cbTemplate->count(), 3);
                QCOMPARE(d->cbTemplate->itemText(0), QStringLiteral("-"));
                QCOMPARE(d->cbTemplate->itemText(1), QStringLiteral(u"Разрешить"));
                QCOMPARE(d->cbTemplate->itemText(2), QStringLiteral(u"Отказать"));
            }();
            // Picking template 2 and typing two lines gives the stored comment: the template text
            // and then the lines, joined with CRLF, as the HISTORY check below shows.
            d->cbTemplate->setCurrentIndex(2);
            d->edtComment->insertPlainText(QStringLiteral(u"нет допуска"));
            QTest::keyClick(d->edtComment, Qt::Key_Return);
            d->edtComment->insertPlainText(QStringLiteral(u"до 12:00"));
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            // After the click on OK this is the accepted result, which lets signing go on.
            return d->result();
        };
        f.open(5,
               [&](TfrmSignature *d) {
                   QCOMPARE(d->dxDBGrid1->topLevelItemCount(), 0);
                   QVERIFY(!d->btnSignDelete->isEnabled());
                   f.gui.boxes().expect(
                       MessageKind::Information,
                       QStringLiteral(u"Внимание"),
                       QStringLiteral(u"Вставьте в считыватель брелок с Вашим секретным "
                                      u"ключом и нажмите \"OK\""));
                   // The click first shows the information box, then the resolution dialog from
                   // then; the new signature becomes HISTORY row 1.
                   QTest::mouseClick(d->btnSignAdd, Qt::LeftButton);
                   QCOMPARE(gridRows(d->dxDBGrid1),
                            (QList<QStringList> {{dateText(f.c(), 1),
                                                  QStringLiteral(u"Иванов"),
                                                  QStringLiteral("OK"),
                                                  QStringLiteral("OK")}}));
                   QCOMPARE(scalar(f.c(), QStringLiteral("SELECT COMMENT FROM HISTORY WHERE IDX=1"))
                                .toString(),
                            QStringLiteral(u"Отказать\r\nнет допуска\r\nдо 12:00"));
                   QCOMPARE(*RecSigned(f.c(), 1), true);

                   // "Отозвать", answered No, then Yes.
                   QVERIFY(d->btnSignDelete->isEnabled());
                   // The last argument answers the question No, so the signature stays and the
                   // grid keeps its row.
                   f.gui.boxes().expect(
                       MessageKind::Question,
                       QStringLiteral(u"Подтвердите"),
                       QStringLiteral(u"Вы на самом деле хотите отозвать свою подпись?"),
                       false);
                   QTest::mouseClick(d->btnSignDelete, Qt::LeftButton);
                   QCOMPARE(d->dxDBGrid1->topLevelItemCount(), 1);
                   f.gui.boxes().expect(
                       MessageKind::Question,
                       QStringLiteral(u"Подтвердите"),
                       QStringLiteral(u"Вы на самом деле хотите отозвать свою подпись?"),
                       true);
                   QTest::mouseClick(d->btnSignDelete, Qt::LeftButton);
                   QCOMPARE(d->dxDBGrid1->topLevelItemCount(), 0);
               },
               {resolution});
        // Revoking keeps HISTORY row 1 but changes its KIND to 101, and RecSigned then reports the
        // record as unsigned.
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT KIND FROM HISTORY WHERE IDX=1")).toInt(),
                 101);
        QCOMPARE(*RecSigned(f.c(), 1), false);
        // The template list went to the journal client's settings.
        QSettings jdesk(QStringLiteral("Velmora"), QStringLiteral("jdesk"));
        // The stored list equals defaultResolutionTemplates, the two named entries offered after
        // "-" in the combo box.
        QCOMPARE(jdesk.value(kResolutionTemplatesKey).toStringList(), defaultResolutionTemplates());
    }

    void signingRefused_data()
    {
        // key names whose secret the reader returns: "5", "6" or none. An empty refusal means no
        // error box is expected; resolution adds a dialog handler that cancels.
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("resolution");
        QTest::addRow("no key token") << 5 << QString() << signtext::kNoSecretKey << false;
        QTest::addRow("another user's key") << 5 << "6" << signtext::kWrongSecretKey << false;
        QTest::addRow("no public key") << 7 << "5" << signtext::kNoPublicKey << false;
        QTest::addRow("resolution cancelled") << 5 << "5" << QString() << true;
    }
    void signingRefused()
    {
        QFETCH(int, uid);
        QFETCH(QString, key);
        QFETCH(QString, refusal);
        QFETCH(bool, resolution);
        Fixture f;
        QVERIFY(f.ok);
        // Any key other than "5" or "6" gives an empty secret, as if no key token were inserted.
        const QString secret = key == QLatin1String("5")   ? f.secret5
                               : key == QLatin1String("6") ? f.secret6
                                                           : QString();
        TfrmSignature::setKeyReader([secret] { return secret; });
        QList<std::function<int(QDialog *)>> then;
        if (resolution) {
            // The handler types a comment and still rejects, so cancelling discards even a
            // non-empty resolution.
            then << [](QDialog *dialog) {
                auto *d = qobject_cast<TfrmSignComment *>(dialog);
                if (d)
                    d->edtComment->insertPlainText(QStringLiteral(u"текст"));
                return int(QDialog::Rejected);
            };
        }
        f.open(
            uid,
            [&](TfrmSignature *d) {
                f.gui.boxes().expect(MessageKind::Information,
                                     QStringLiteral(u"Внимание"),
                                     QStringLiteral(u"Вставьте"));
                if (!refusal.isEmpty())
                    f.gui.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), refusal);
                QTest::mouseClick(d->btnSignAdd, Qt::LeftButton);
                // Zero pending means every expected message box appeared.
                QCOMPARE(f.gui.boxes().pending(), 0);
            },
            then);
        // In every row, no history entry is written.
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    // The private key text read from the token leaves no copy in memory
    // once signing ends, whichever way it ends.
    void privateKeyIsWiped_data()
    {
        QTest::addColumn<bool>("wrongKey");
        QTest::addRow("wrong key") << true;
        QTest::addRow("resolution cancelled") << false;
    }
    void privateKeyIsWiped()
    {
        QFETCH(bool, wrongKey);
        Fixture f;
        QVERIFY(f.ok);
        // A key pair of this run only; the test keeps the key text masked.
        // Its public key is user 5's, or (for a wrong key) is not.
        QString publicKey;
        // A random 64-bit number in the pass phrase makes a key this process has not held before,
        // so any find must come from this run.
        QString fresh = secretOf(
            QStringLiteral(u"затирание %1").arg(QRandomGenerator::global()->generate64()),
            &publicKey);
        // From here on only the masked form exists in the test; fresh is wiped.
        const MaskedText key(fresh);
        QVERIFY(!key.masked.isEmpty());
        if (!wrongKey)
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE PERSONS SET PUBLICKEY = ? WHERE UID = 5"),
                        {publicKey}));
        // Baseline: making the key must leave no plain copy, or the later check would prove
        // nothing.
        QVERIFY2(!key.foundInMemory(), "the key text is in memory before the test starts");
        // Each call returns a new unmasked copy, and that copy is the one the dialog has to wipe.
        TfrmSignature::setKeyReader([&key] { return key.unmasked(); });
        QList<std::function<int(QDialog *)>> then;
        // With the right key the resolution dialog appears and is rejected, so signing ends
        // without a signature.
        if (!wrongKey)
            then << [](QDialog *) { return int(QDialog::Rejected); };
        f.open(
            5,
            [&](TfrmSignature *d) {
                f.gui.boxes().expect(MessageKind::Information,
                                     QStringLiteral(u"Внимание"),
                                     QStringLiteral(u"Вставьте"));
                if (wrongKey)
                    f.gui.boxes().expect(
                        MessageKind::Error, QStringLiteral(u"Ошибка"), signtext::kWrongSecretKey);
                QTest::mouseClick(d->btnSignAdd, Qt::LeftButton);
                QCOMPARE(f.gui.boxes().pending(), 0);
                // The search runs while the dialog is still open, after the click has been
                // handled.
                QVERIFY2(!key.foundInMemory(), "the private key text was left in memory");
            },
            then);
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    void whatWasSigned()
    {
        Fixture f;
        QVERIFY(f.ok);
        // Signed with an empty comment; the record then changes from 10 to 11.
        QVERIFY(SignRecord(f.c(), {1, 5, QString(), QStringLiteral("JX")}, f.secret5));
        QVERIFY(run(f.c(), QStringLiteral("UPDATE CORETABLE SET NUM=11 WHERE RECID=1")));
        QString shownPath;
        QVariant shownNum;
        bool readOnly = false;
        // The hook gets the dataset of the record as it was signed and the journal path; the test
        // keeps what it needs for the checks after the dialog closes.
        TfrmSignature::setRecordViewer([&](Dataset &record, const QString &fullPath) {
            shownPath = fullPath;
            shownNum = record.value(QStringLiteral("NUM"));
            readOnly = record.field(QStringLiteral("NUM"))->readOnly;
        });
        f.open(5, [](TfrmSignature *d) { QTest::mouseClick(d->btnSignCheck, Qt::LeftButton); });
        QCOMPARE(shownPath, QStringLiteral("J`"));
        // 10 is the value at signing, not the current 11, and the field comes with readOnly set.
        QCOMPARE(shownNum.toInt(), 10);
        QVERIFY(readOnly);

        // Without a record window the fields are shown in a read-only grid.
        TfrmSignature::setRecordViewer({});
        int rows = 0;
        auto grid = [&](QDialog *dialog) {
            // The grid is found by its object name; its model's row count is recorded for the
            // check below.
            if (auto *view = dialog->findChild<QTableView *>(QStringLiteral("grdSignedRecord")))
                rows = view->model()->rowCount();
            return int(QDialog::Accepted);
        };
        f.open(5,
               [](TfrmSignature *d) { QTest::mouseClick(d->btnSignCheck, Qt::LeftButton); },
               {grid});
        QCOMPARE(rows, 1);
    }

    // The main window's record window shows what was signed in the journal's
    // edit form, read-only, with the values of the signature.
    void whatWasSignedInTheEditForm()
    {
        Fixture f;
        QVERIFY(f.ok);
        // A TUForm root with a single TDBEdit bound to NUM is written in binary form and saved as
        // J`'s edit form.
        dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("frmJ"));
        dfm::Component *num = root.addChild(QStringLiteral("TDBEdit"), QStringLiteral("edNum"));
        num->setProperty(QStringLiteral("DataField"), dfm::Value::string(QStringLiteral("NUM")));
        TDBStream stream;
        stream.write(*dfm::writeBinary(root));
        QVERIFY(
            stream.SaveForm(f.c(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm)
                .ok());
        QVERIFY(SignRecord(f.c(), {1, 5, QString(), QStringLiteral("JX")}, f.secret5));
        QVERIFY(run(f.c(), QStringLiteral("UPDATE CORETABLE SET NUM=11 WHERE RECID=1")));
        QString title;
        QString shownNum;
        bool okShown = true;
        // Reads the title, the text of edNum and whether the OK button would be visible, then
        // closes the form.
        auto form = [&](QDialog *dialog) {
            auto *uform = qobject_cast<TUForm *>(dialog);
            if (!uform)
                return int(QDialog::Rejected);
            title = uform->windowTitle();
            if (auto *e = qobject_cast<QLineEdit *>(uform->control(u"edNum")->widget()))
                shownNum = e->text();
            okShown = uform->control(u"OKButton")->widget()->isVisibleTo(uform);
            return int(QDialog::Rejected);
        };
        f.open(5,
               [](TfrmSignature *d) { QTest::mouseClick(d->btnSignCheck, Qt::LeftButton); },
               {form});
        QCOMPARE(title, QStringLiteral(u"Просмотр записи"));
        QCOMPARE(shownNum, QStringLiteral("10"));
        QVERIFY(!okShown);
        // Viewing the signed record writes no HISTORY row of KIND 2.
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY WHERE KIND=2")), 0);
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(TestSignatureDialog)
#include "tst_tfrmsignature.moc"
