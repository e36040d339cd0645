/*
 * Qt Test cases for journal field properties. They cover saving and loading the CONFORMS and
 * NEXTNUMS rows of a field on each server the test support lists, and the refusals that come
 * before any write. They also cover the lists the properties dialog offers for a field type, the
 * permissions mark read from a dataset, and the reference bindings read from REFS. The saveAndLoad
 * steps run in order on one database, so each step's expected rows depend on what the earlier
 * steps left. The helper stored reads both tables back for one path and field so every step
 * compares in one place.
 */
#include "core/fields/fieldproperties.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// The path every edit here targets; the separate 'K`' path used below checks that rows of another
// path are kept apart from it.
const QString kRoot = QStringLiteral("J`");

/// The CONFORMS and NEXTNUMS rows of a path and field as "rus|ref|perm" and
/// the numbers ("" when absent).
struct Stored
{
    QString conforms;
    int conformsRows = 0;
    QString nextNum;
    int nextNumRows = 0;
};

// Joins the CONFORMS columns with '|' and writes <null> for a NULL column, so a NULL and an empty
// text compare differently; the NEXTNUMS value and its row count are read separately so a missing
// row and a stored value can both be checked.
Stored stored(Connection &c, const QString &path, const QString &field)
{
    Stored s;
    auto rows = c.select(QStringLiteral("SELECT RUSNAME, REFNAME, PERMISSIONS FROM CONFORMS "
                                        "WHERE FULLPATH=? AND FIELDNAME=?"),
                         {path, field});
    if (rows && !rows->isEmpty()) {
        QStringList parts;
        for (const QVariant &v : rows->rows.first())
            parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        s.conforms = parts.join(QLatin1Char('|'));
    }
    // A failed select gives -1 rather than 0, so it can never pass the check that exactly one
    // CONFORMS row exists.
    s.conformsRows = rows ? int(rows->count()) : -1;
    s.nextNum
        = scalar(c,
                 QStringLiteral("SELECT NEXTNUM FROM NEXTNUMS WHERE FULLPATH=? AND FIELDNAME=?"),
                 {path, field})
              .toString();
    // count takes the table name and its WHERE clause as one text, with the same two bound values
    // as the select above.
    s.nextNumRows
        = count(c, QStringLiteral("NEXTNUMS WHERE FULLPATH=? AND FIELDNAME=?"), {path, field});
    return s;
}

} // namespace

class TestFieldProperties : public QObject
{
    Q_OBJECT
private slots:
    void saveAndLoad_data() { testsupport::addServerRows(); }
    void saveAndLoad()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        // The CONFORMS and NEXTNUMS tables must exist before the seed rows below are inserted.
        QVERIFY(createJournalTables(c));
        // A rights text written by the permissions command must survive.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) "
                                   "VALUES (?, ?, ?)"),
                    {kRoot, QStringLiteral("NUM"), QStringLiteral("ALL=r")}));
        // Another family's row of the same field is not touched.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) "
                                   "VALUES ('K`', 'NUM', 77)")));

        // One save and what must be stored afterwards for kRoot and NUM: the CONFORMS row as
        // "rus|ref|perm" and the NEXTNUM text, where an empty text means no NEXTNUMS row may
        // remain.
        struct Step
        {
            FieldPropertiesEdit edit;
            QString conforms;
            QString nextNum;
        };
        const QString num = QStringLiteral("NUM");
        const QString ref = QStringLiteral(u"REF1 (Цеха)");
        // The edits run in order on the same rows. Number 5 is written and then changed to 9 in
        // place. A reference with number 0 clears the name and removes the NEXTNUMS row, and -3
        // also leaves none. The last edit targets F1, so NUM must stay as the fourth step left it.
        // ALL=r survives every save.
        const QList<Step> steps = {
            {{kRoot, num, QStringLiteral(u"Номер"), {}, 5},
             QStringLiteral(u"Номер|<null>|ALL=r"),
             QStringLiteral("5")},
            {{kRoot, num, QStringLiteral(u"Номер"), {}, 9},
             QStringLiteral(u"Номер|<null>|ALL=r"),
             QStringLiteral("9")},
            {{kRoot, num, {}, ref, 0}, QStringLiteral(u"<null>|REF1 (Цеха)|ALL=r"), QString()},
            {{kRoot, num, QStringLiteral(u"Н"), {}, -3},
             QStringLiteral(u"Н|<null>|ALL=r"),
             QString()},
            {{kRoot, QStringLiteral("F1"), QStringLiteral(u"Поле 1"), {}, 1}, QString(), QString()},
        };
        for (const Step &s : steps) {
            const Status st = saveFieldProperties(c, s.edit);
            QVERIFY2(st, qPrintable(st.error().text()));
            const Stored now = stored(c, kRoot, num);
            // The F1 step has no expected NUM texts; for it only the counts below are checked,
            // which still see NUM's single CONFORMS row and no NEXTNUMS row.
            if (s.edit.fieldName == num) {
                QCOMPARE(now.conforms, s.conforms);
                QCOMPARE(now.nextNum, s.nextNum);
            }
            QCOMPARE(now.conformsRows, 1);
            // A NEXTNUMS row must exist exactly when a number was read, so a save that leaves two
            // rows or an empty row fails here.
            QCOMPARE(now.nextNumRows, now.nextNum.isEmpty() ? 0 : 1);
        }
        // The 'K`' row of NUM was seeded with 77 before the steps and must still hold it after all
        // of them.
        QCOMPARE(stored(c, QStringLiteral("K`"), num).nextNum, QStringLiteral("77"));
        // F1 had no CONFORMS row before its save, so its PERMISSIONS column stays NULL instead of
        // taking ALL=r.
        QCOMPARE(stored(c, kRoot, QStringLiteral("F1")).conforms,
                 QStringLiteral(u"Поле 1|<null>|<null>"));

        // The map for kRoot holds exactly NUM and F1, keyed by field name. NUM has the name from
        // the fourth step and an empty nextNum, since that step removed its number; F1 has its
        // number 1.
        auto props = loadFieldProperties(c, kRoot);
        QVERIFY2(props, qPrintable(props.error().text()));
        QCOMPARE(props->size(), 2);
        QCOMPARE(props->value(num).rusName, QStringLiteral(u"Н"));
        QVERIFY(!props->value(num).nextNum);
        QCOMPARE(props->value(QStringLiteral("F1")).rusName, QStringLiteral(u"Поле 1"));
        QCOMPARE(props->value(QStringLiteral("F1")).nextNum.value_or(-1), 1);
        // NEXTNUMS rows join by path and field only.
        QVERIFY(loadFieldProperties(c, QStringLiteral("K`"))->isEmpty());
    }

    // Each row breaks one limit: a field name over 20, a Russian name over 20, a character outside
    // Windows-1251, a binding over 50, and a number past INT. warning is a piece that the refusal
    // text must contain.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("rusName");
        QTest::addColumn<QString>("refName");
        QTest::addColumn<qint64>("nextNum");
        QTest::addColumn<QString>("warning");
        const QString ok = QStringLiteral("F");
        QTest::addRow("field of 21") << QString(21, QLatin1Char('F')) << QString() << QString()
                                     << qint64(0) << QStringLiteral(u"длиннее 20 символов");
        QTest::addRow("name of 21") << ok << QString(21, QChar(u'Я')) << QString() << qint64(0)
                                    << QStringLiteral(u"Русское имя не может быть длиннее 20");
        QTest::addRow("name outside the code page") << ok << QStringLiteral(u"Поле ✓") << QString()
                                                    << qint64(0) << QStringLiteral(u"Windows-1251");
        QTest::addRow("binding of 51") << ok << QString() << QString(51, QLatin1Char('R'))
                                       << qint64(0) << QStringLiteral(u"длиннее 50 символов");
        // 1 << 31 is 2147483648, one more than the largest 32-bit signed value 2147483647.
        QTest::addRow("number past INT") << ok << QString() << QString() << (qint64(1) << 31)
                                         << QStringLiteral(u"Следующий номер");
    }
    void refusedBeforeWriting()
    {
        QFETCH(QString, field);
        QFETCH(QString, rusName);
        QFETCH(QString, refName);
        QFETCH(qint64, nextNum);
        QFETCH(QString, warning);
        // Only sqlite is used, since the refusal must come before any statement is sent to a
        // server.
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalTables(db.connection()));
        const FieldPropertiesEdit edit {kRoot, field, rusName, refName, nextNum};
        // The check alone must refuse with a refusal error. Saving the same edit must fail with
        // the same warning and leave both tables empty, showing that nothing is written before the
        // check.
        const Status checked = checkFieldProperties(edit);
        QVERIFY(!checked && checked.error().isRefusal());
        QVERIFY(checked.error().text().contains(warning));
        const Status st = saveFieldProperties(db.connection(), edit);
        QVERIFY(!st);
        QVERIFY(st.error().message.contains(warning));
        QCOMPARE(count(db.connection(), QStringLiteral("CONFORMS")), 0);
        QCOMPARE(count(db.connection(), QStringLiteral("NEXTNUMS")), 0);
    }

    // Per field type text and current binding: the dialog items, the selected index, and whether
    // the reference and next-number controls are enabled. In these rows, date/time and memo
    // disable only the reference control. String types offer none plus equipment, and integer
    // types offer none plus each reference. A non-empty current binding disables the number. An
    // unlisted binding, or a list with no references, selects -1.
    void dialogChoices_data()
    {
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("refs");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("refEnabled");
        QTest::addColumn<bool>("numEnabled");
        const QString none = kNoReference;
        const QString equip = kEquipmentBinding;
        // The type texts keep their doubled spaces, so the texts passed here must match them
        // exactly.
        const QString integer = QStringLiteral(u"Целый  (4 байта)");
        const QStringList refs = {QStringLiteral(u"REF1 (Цеха)"), QStringLiteral(u"REF2 (Склады)")};
        QTest::addRow("datetime") << QStringLiteral(u"Дата/Время") << QString() << refs
                                  << QStringList {none, equip} << 0 << false << true;
        QTest::addRow("string") << QStringLiteral(u"Строковый") << QString() << refs
                                << QStringList {none, equip} << 0 << true << true;
        QTest::addRow("string on equipment") << QStringLiteral(u"Строковый") << equip << refs
                                             << QStringList {none, equip} << 1 << true << false;
        QTest::addRow("integer") << integer << QString() << refs
                                 << QStringList {none, refs[0], refs[1]} << 0 << true << true;
        QTest::addRow("integer bound")
            << integer << refs[1] << refs << QStringList {none, refs[0], refs[1]} << 2 << true
            << false;
        QTest::addRow("small integer without refs")
            << QStringLiteral(u"Короткий целый  (2байта)") << QString() << QStringList()
            << QStringList {none} << -1 << true << true;
        QTest::addRow("binding of another tool")
            << integer << QStringLiteral("OLD (x)") << refs << QStringList {none, refs[0], refs[1]}
            << -1 << true << false;
        QTest::addRow("memo") << QStringLiteral(u"Текст (Memo)") << QString() << refs
                              << QStringList {none, equip} << 0 << false << true;
    }
    void dialogChoices()
    {
        QFETCH(QString, typeText);
        QFETCH(QString, current);
        QFETCH(QStringList, refs);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QFETCH(bool, refEnabled);
        QFETCH(bool, numEnabled);
        const ConformChoices c = conformDialogChoices(typeText, current, refs);
        QCOMPARE(c.items, items);
        QCOMPARE(c.selected, selected);
        QCOMPARE(c.refEnabled, refEnabled);
        QCOMPARE(c.numEnabled, numEnabled);
    }

    // hasFieldPermissions is true only for a PERMISSIONS text that is not blank at the exact path
    // and field. Whitespace and NULL count as none. F4 is found only under J`, not under the
    // longer J`S`, and the lowercase f1 is not found.
    void permissionsMark()
    {
        Dataset conforms(QStringLiteral("ConformsTable"));
        conforms.defineFields(
            {DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString),
             DatasetField::of(QStringLiteral("FIELDNAME"), QMetaType::QString),
             DatasetField::of(QStringLiteral("PERMISSIONS"), QMetaType::QString)});
        const QList<QVariantList> rows = {
            {QStringLiteral("J`S`"), QStringLiteral("F1"), QStringLiteral("ALL=r")},
            {QStringLiteral("J`S`"), QStringLiteral("F2"), QStringLiteral(" \r\n ")},
            {QStringLiteral("J`S`"), QStringLiteral("F3"), QVariant()},
            {QStringLiteral("J`"), QStringLiteral("F4"), QStringLiteral("G0=rw")},
        };
        for (const QVariantList &r : rows) {
            QVERIFY(conforms.append());
            QVERIFY(conforms.setValue(QStringLiteral("FULLPATH"), r[0]));
            QVERIFY(conforms.setValue(QStringLiteral("FIELDNAME"), r[1]));
            QVERIFY(conforms.setValue(QStringLiteral("PERMISSIONS"), r[2]));
            QVERIFY(conforms.post());
        }
        // A filter does not hide rows from the mark.
        conforms.setFilter([](const Dataset &, int) { return false; });
        const QString path = QStringLiteral("J`S`");
        QVERIFY(hasFieldPermissions(conforms, path, QStringLiteral("F1")));
        QVERIFY(!hasFieldPermissions(conforms, path, QStringLiteral("F2")));
        QVERIFY(!hasFieldPermissions(conforms, path, QStringLiteral("F3")));
        QVERIFY(!hasFieldPermissions(conforms, path, QStringLiteral("F4")));
        QVERIFY(hasFieldPermissions(conforms, QStringLiteral("J`"), QStringLiteral("F4")));
        QVERIFY(!hasFieldPermissions(conforms, path, QStringLiteral("f1")));
    }

    void referenceBindings_data() { testsupport::addServerRows(); }
    // On each server: with REFS empty the result is an empty list and not the fallback {"x"}, so
    // the read itself succeeded. After the inserts each entry reads "TABLE (NAME)", listed in the
    // order inserted here, REF2 first, and not sorted by table.
    void referenceBindings()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        QCOMPARE(ReferenceBindings(c).valueOr({QStringLiteral("x")}), QStringList());
        for (const auto &[table, name] : {std::pair {"REF2", u"Склады"}, {"REF1", u"Цеха"}})
            QVERIFY(run(c,
                        QStringLiteral("INSERT INTO REFS (REFERENCETABLE, NAME) VALUES (?, ?)"),
                        {QString::fromLatin1(table), QString::fromUtf16(name)}));
        QCOMPARE(ReferenceBindings(c).valueOr({}),
                 QStringList({QStringLiteral(u"REF2 (Склады)"), QStringLiteral(u"REF1 (Цеха)")}));
    }
};

// Runs the slots without a GUI application; the moc include is needed because this Q_OBJECT class
// is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestFieldProperties)
#include "tst_fieldproperties.moc"
