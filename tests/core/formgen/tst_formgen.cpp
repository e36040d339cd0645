// Forms generated from a journal's fields, read from a real database on
// every server: the field list offered, the controls of edit forms and their
// places, the columns of list forms with their totals, and the refusals.
#include "core/dfm/binarystream.h"
#include "core/formgen/formgen.h"
#include "core/journal/structureops.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

#include <map>

using namespace testsupport;
using namespace testschema;
using formgen::FormRequest;
using formgen::SummaryRow;

// Registers SummaryRow with Qt's meta-type system. The data tables below can then hold a
// QList<SummaryRow> column and read it back with QFETCH.
Q_DECLARE_METATYPE(formgen::SummaryRow)

namespace {

/// A family J` (Журнал) with the extension table JX of every kind of field,
/// STATE bound to the reference REF1, DOCNO numbered, captions for STATE,
/// T160 and DT; a family K` with the core fields only; a journal G` whose
/// extension table does not exist. The data module is open for forms.
struct Fixture
{
    // Every setup step returns early on its first failure, which leaves ok false. Only a failure
    // to open the data module fills error. Database failures are read through db.error(), so the
    // tests print both strings.
    explicit Fixture(const QString &server)
        : db(server)
    {
        // Without a working database or the journal tables, nothing else can be created.
        if (!db.ok() || !createJournalTables(c()))
            return;
        StructureOps ops(c());
        // Three families and one reference are inserted, and the extension table JX is created
        // empty. A false result from any of these calls stops the setup.
        if (!ops.InsertMags(u"Журнал"_qs, QStringLiteral("J`"), 0, u"Журнал`"_qs)
            || !ops.InsertMags(u"Простой"_qs, QStringLiteral("K`"), 0, u"Простой`"_qs)
            || !ops.InsertMags(u"Пропавший"_qs, QStringLiteral("G`"), 0, u"Пропавший`"_qs)
            || !ops.AddReference(QStringLiteral("REF1"), u"Состояния"_qs)
            || !ops.CreateUT(QStringLiteral("JX")))
            return;
        // The column types cover each kind of control the forms produce. T160 and T161 sit on
        // either side of the 160-byte limit where a text edit becomes a memo in the "strings and
        // places" row.
        const QList<std::pair<const char *, const char *>> columns {{"T160", "CHAR (160)"},
                                                                    {"T161", "CHAR (161)"},
                                                                    {"DOCNO", "INTEGER"},
                                                                    {"AMOUNT", "FLOAT"},
                                                                    {"MEMO", "TEXT"},
                                                                    {"PIC", "BLOB"},
                                                                    {"DT", "DATETIME"}};
        // The columns are added one at a time, in this order. The order of the extension fields in
        // the offered-fields list follows it.
        for (const auto &[name, type] : columns) {
            if (!ops.AlterUT(TableAlteration::addColumn(
                                 QStringLiteral("JX"), QLatin1String(name), QLatin1String(type)),
                             QString(),
                             QString()))
                return;
        }
        // J` is bound to JX. G` is bound to GONE, a table that is never created, so the "missing
        // extension table" refusal gets an error from the database itself.
        if (!ops.UpdateMags(QStringLiteral("J`"), u"Журнал"_qs, QStringLiteral("JX"))
            || !ops.UpdateMags(QStringLiteral("G`"), u"Пропавший"_qs, QStringLiteral("GONE")))
            return;
        // These display names become the captions of labels and columns. Fields without a row here
        // are captioned with their own name, as AMOUNT, NUM and DOCNO are in the expected
        // controls. STATE's row also names the reference it is looked up in.
        const QList<QVariantList> conforms {
            {QStringLiteral("J`"),
             QStringLiteral("STATE"),
             u"Состояние"_qs,
             u"REF1 (Состояния)"_qs},
            {QStringLiteral("J`"), QStringLiteral("T160"), u"Короткий текст"_qs, QVariant()},
            {QStringLiteral("J`"), QStringLiteral("DT"), u"Срок"_qs, QVariant()}};
        for (const QVariantList &r : conforms) {
            if (!run(c(),
                     QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) "
                                    "VALUES (?, ?, ?, ?)"),
                     r))
                return;
        }
        // DOCNO starts at 5 and counts as numbered, so it becomes a red TDBText. AMOUNT starts at
        // 0, which the "data texts" row expects to be treated as not numbered.
        if (!run(c(),
                 QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES "
                                "('J`', 'DOCNO', 5), ('J`', 'AMOUNT', 0)")))
            return;
        // The data module is opened with the same settings as the test database, so forms are read
        // through the tables built above.
        const Status st = openHeadless(dm, db.settings());
        if (!st) {
            error = st.error().text();
            return;
        }
        // ok becomes true only after every step above has succeeded.
        ok = true;
    }
    Connection &c() { return db.connection(); }

    // db is declared before dm, so the database exists before the data module opens and is
    // destroyed after it.
    TestDatabase db;
    TDM dm;
    bool ok = false;
    QString error;
};

// SQLite is always tested. MariaDB is added only when a connection string is configured.
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    return s;
}

/// Labels: a word takes a line 13 high and 8 pixels a character.
QSize measure(const QString &caption)
{
    // Empty pieces are dropped, so repeated spaces do not add lines. For example, "Короткий текст"
    // has two words of 8 and 5 characters and measures 64 by 26. "NUM" measures 24 by 13. An empty
    // caption still gets the minimum 20 by 13.
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype widest = 0;
    for (const QString &w : words)
        widest = qMax(widest, w.size());
    return QSize(qMax(20, int(widest) * 8), 13 * int(qMax<qsizetype>(1, words.size())));
}

// A missing property yields an empty string. Integers are written in decimal, and booleans by
// their identifier, which gives the "True"/"False" compared in gridOptions. Anything else goes
// through toString.
QString text(const dfm::Component &c, const char *property)
{
    const dfm::Value *v = c.property(QString::fromLatin1(property));
    if (!v)
        return QString();
    if (v->isInteger())
        return QString::number(*v->toInteger());
    if (v->isBoolean())
        return v->identifier();
    return v->toString();
}

/// One line a control: name, class, left and top, the field, the caption,
/// and (where set) colour, font colour, width, time format and the total.
QStringList describe(const dfm::Component &container)
{
    // Only the container's direct children are described, in their stored order, so the expected
    // lists are compared by position.
    QStringList out;
    for (int i = 0; i < container.childCount(); ++i) {
        const dfm::Component &c = *container.childAt(i);
        QStringList parts {c.name(), c.className()};
        // Top is read together with Left. A control with Left is expected to have Top as well.
        if (c.hasProperty(u"Left"))
            parts << text(c, "Left") + QLatin1Char(',') + text(c, "Top");
        for (const char *p : {"DataField", "FieldName"}) {
            if (c.hasProperty(QString::fromLatin1(p)))
                parts << text(c, p);
        }
        if (c.hasProperty(u"Caption"))
            parts << QLatin1Char('\'') + text(c, "Caption") + QLatin1Char('\'');
        if (c.hasProperty(u"Font.Color"))
            parts << text(c, "Font.Color");
        // ReadOnly adds "ro" whenever the property is present, whatever its value.
        if (c.hasProperty(u"ReadOnly"))
            parts << QStringLiteral("ro");
        // Width is reported only for time edits and for grid columns, which carry FieldName. Other
        // edit-form controls are described by their place alone.
        if (c.className() == QLatin1String("TdxDBTimeEditEx") || c.hasProperty(u"FieldName"))
            parts << QStringLiteral("w") + text(c, "Width");
        // A total is written as type:field:format. For example, "sum:cstCount:DT:fmt" is a count
        // on field DT with the format the sum helper always sets.
        if (c.hasProperty(u"SummaryFooterType"))
            parts << QStringLiteral("sum:") + text(c, "SummaryFooterType") + QLatin1Char(':')
                         + text(c, "SummaryFooterField") + QLatin1Char(':')
                         + text(c, "SummaryFooterFormat");
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

// Every summary row built here has the format "fmt". An empty optional stands for a row with no
// total type.
SummaryRow sum(const QString &column, const QString &field, std::optional<int> type)
{
    return SummaryRow {column, field, QStringLiteral("fmt"), type};
}

} // namespace

// Each test reads from the fixture of its row's server. Forms and field lists are always asked for
// through the data module's records and ops.
class TestFormGen : public QObject
{
    Q_OBJECT

    /// One fixture per server, made on first use and kept for every row.
    std::map<QString, std::unique_ptr<Fixture>> m_fixtures;
    // operator[] inserts an empty pointer on first lookup, and the fixture is built then. A
    // fixture whose setup failed is kept too, so later rows for that server fail at the same
    // QVERIFY2 instead of building it again.
    Fixture &fixture(const QString &server)
    {
        auto &f = m_fixtures[server];
        if (!f)
            f = std::make_unique<Fixture>(server);
        return *f;
    }

private slots:
    // The fixtures, with their data modules and databases, are destroyed here, before the test
    // application shuts down.
    void cleanupTestCase() { m_fixtures.clear(); }

    void offeredFields_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("summable");
        // The core fields lead both expected lists in this order. The rows differ only in what
        // follows them.
        const QStringList core {QStringLiteral("DATECREATE"),
                                QStringLiteral("FULLDESCRIPTION"),
                                QStringLiteral("DATE1"),
                                QStringLiteral("DATE2"),
                                QStringLiteral("OBJECT"),
                                QStringLiteral("COMMENT"),
                                QStringLiteral("NUM")};
        // Each server contributes the same two rows. Only the row names differ.
        for (const QString &s : servers()) {
            // Core fields only: no E_OBJECT, FULLPATH or RECID, the journal's
            // name second.
            QTest::addRow("%s: core fields only", qPrintable(s))
                << s << QStringLiteral("K`") << QString()
                << core
                       + QStringList {QStringLiteral("STATE"),
                                      QStringLiteral("DESCRIPTION"),
                                      QStringLiteral("C_OBJECT")}
                << QStringList {QStringLiteral("DATECREATE"),
                                QStringLiteral("DATE1"),
                                QStringLiteral("DATE2"),
                                QStringLiteral("NUM"),
                                QStringLiteral("STATE")};
            // STATE has its looked-up text S_STATE, which is offered instead.
            QTest::addRow("%s: extension and lookup", qPrintable(s))
                << s << QStringLiteral("J`") << QStringLiteral("JX")
                << core
                       + QStringList {QStringLiteral("T160"),
                                      QStringLiteral("T161"),
                                      QStringLiteral("DOCNO"),
                                      QStringLiteral("AMOUNT"),
                                      QStringLiteral("MEMO"),
                                      QStringLiteral("PIC"),
                                      QStringLiteral("DT"),
                                      QStringLiteral("DESCRIPTION"),
                                      QStringLiteral("C_OBJECT"),
                                      QStringLiteral("S_STATE")}
                << QStringList {QStringLiteral("DATECREATE"),
                                QStringLiteral("DATE1"),
                                QStringLiteral("DATE2"),
                                QStringLiteral("NUM"),
                                QStringLiteral("DOCNO"),
                                QStringLiteral("AMOUNT"),
                                QStringLiteral("DT")};
        }
    }
    // Names are compared upper-cased, so the case readJournalFields returns does not matter, but
    // their order does.
    void offeredFields()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(QStringList, available);
        QFETCH(QStringList, summable);
        Fixture &f = fixture(server);
        QVERIFY2(f.ok, qPrintable(f.db.error() + f.error));
        Result<formgen::JournalFields> fields
            = formgen::readJournalFields(f.dm.records(), f.dm.ops(), path, ext);
        QVERIFY2(fields.ok(), qPrintable(fields ? QString() : fields.error().text()));
        QStringList upper;
        for (const QString &n : fields->available)
            upper << n.toUpper();
        QCOMPARE(upper, available);
        QStringList sums;
        for (const QString &n : fields->summable)
            sums << n.toUpper();
        QCOMPARE(sums, summable);
        // Reading the field list must leave the data module's shared query closed again.
        QVERIFY(!f.dm.grQuery()->isOpen());
    }

    // kind 1 is an edit form, laid out in ScrollBox1. kind 2 is a list form, whose columns sit in
    // UGrid.
    void forms_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<SummaryRow>>("summaries");
        QTest::addColumn<QStringList>("controls");
        // An edit form's labels stand at left 10 and are numbered like the control beside them.
        // ULabel3 pairs with UsEdit3.
        const QString label = QStringLiteral("ULabel%1 TLabel 10,%2 '%3'");
        for (const QString &s : servers()) {
            // The Latin-1 bytes are kept in a named variable, so the pointer given to addRow stays
            // valid while the row name is formatted.
            const QByteArray srv = s.toLatin1();
            // X and S_X: a lookup edit on S_X captioned with X's display name.
            QTest::addRow("%s: lookup", srv.data())
                << s << 1 << QStringList {QStringLiteral("S_STATE")} << QList<SummaryRow> {}
                << QStringList {label.arg(1).arg(5).arg(u"Состояние"_qs),
                                QStringLiteral("UsEdit1 TdxDBLookupEdit 110,5 S_STATE")};
            // OBJECT is shown through E_OBJECT by an equipment picker.
            QTest::addRow("%s: equipment", srv.data())
                << s << 1 << QStringList {QStringLiteral("OBJECT")} << QList<SummaryRow> {}
                << QStringList {label.arg(1).arg(5).arg(u"Объект"_qs),
                                QStringLiteral("UsEdit1 TEQRefCombo 110,5 E_OBJECT")};
            // A numbered field of any type, DATECREATE and FULLDESCRIPTION are
            // red data texts; a field numbered from 0 is not numbered.
            QTest::addRow("%s: data texts", srv.data())
                << s << 1
                << QStringList {QStringLiteral("DOCNO"),
                                QStringLiteral("DATECREATE"),
                                QStringLiteral("FULLDESCRIPTION"),
                                QStringLiteral("AMOUNT")}
                << QList<SummaryRow> {}
                << QStringList {label.arg(1).arg(5).arg(QStringLiteral("DOCNO")),
                                QStringLiteral("UsEdit1 TDBText 110,5 DOCNO clRed"),
                                label.arg(2).arg(27).arg(QStringLiteral("DATECREATE")),
                                QStringLiteral("UsEdit2 TDBText 110,27 DATECREATE clRed"),
                                label.arg(3).arg(49).arg(u"Журнал"_qs),
                                QStringLiteral("UsEdit3 TDBText 110,49 FULLDESCRIPTION clRed"),
                                label.arg(4).arg(71).arg(QStringLiteral("AMOUNT")),
                                QStringLiteral("UsEdit4 TdxDBEdit 110,71 AMOUNT")};
            // 160 bytes stay a text edit, 161 make a memo; rows grow by each
            // control's height and 5 (a two-line label by its own height).
            QTest::addRow("%s: strings and places", srv.data())
                << s << 1
                << QStringList {QStringLiteral("T160"),
                                QStringLiteral("T161"),
                                QStringLiteral("PIC"),
                                QStringLiteral("COMMENT")}
                << QList<SummaryRow> {}
                << QStringList {label.arg(1).arg(5).arg(u"Короткий текст"_qs),
                                QStringLiteral("UsEdit1 TdxDBEdit 110,5 T160"),
                                label.arg(2).arg(36).arg(QStringLiteral("T161")),
                                QStringLiteral("UsEdit2 TdxDBMemo 110,36 T161"),
                                label.arg(3).arg(130).arg(QStringLiteral("PIC")),
                                QStringLiteral("UsEdit3 TdxDBGraphicEdit 110,130 PIC"),
                                label.arg(4).arg(235).arg(QStringLiteral("COMMENT")),
                                QStringLiteral("UsEdit4 TdxDBMemo 110,235 COMMENT")};
            // A date-time field: a date part and a time part on one row;
            // RECID gives neither label nor control but keeps its number and
            // its 5 pixels.
            QTest::addRow("%s: date and time, RECID", srv.data())
                << s << 1
                << QStringList {QStringLiteral("RECID"),
                                QStringLiteral("DT"),
                                QStringLiteral("NUM")}
                << QList<SummaryRow> {}
                << QStringList {label.arg(2).arg(10).arg(u"Срок"_qs),
                                QStringLiteral("UsEdit2 TdxDBDateEditEx 110,10 DT"),
                                QStringLiteral("UsTime2 TdxDBTimeEditEx 240,10 DT w90"),
                                label.arg(3).arg(36).arg(QStringLiteral("NUM")),
                                QStringLiteral("UsEdit3 TdxDBEdit 110,36 NUM")};
            // A list form: two columns for a date-time field, the total on the
            // time column; an equipment column; the journal's column first; a
            // summary row with a type but no field gives no total; columns
            // 70 wide, wider where the caption with the sort mark and the
            // filter button needs it.
            QTest::addRow("%s: list form", srv.data())
                << s << 2
                << QStringList {QStringLiteral("DT"),
                                QStringLiteral("RECID"),
                                QStringLiteral("OBJECT"),
                                QStringLiteral("AMOUNT"),
                                QStringLiteral("FULLDESCRIPTION")}
                << QList<SummaryRow> {sum(QStringLiteral("DT"), QStringLiteral("DT"), 4),
                                      sum(QStringLiteral("RECID"), QStringLiteral("AMOUNT"), 1),
                                      sum(QStringLiteral("OBJECT"), QString(), 1),
                                      sum(QStringLiteral("AMOUNT"), QStringLiteral("AMOUNT"), {})}
                << QStringList {
                       QStringLiteral(
                           u"ClFULLDESCRIPTION TdxDBGridColumn FULLDESCRIPTION 'Журнал' w80"),
                       QStringLiteral(u"ClDTDate TdxDateColumnEx DT 'Срок(дата)' w112"),
                       QStringLiteral(
                           u"ClDTTime TdxTimeColumnEx DT 'Срок(время)' w120 sum:cstCount:DT:fmt"),
                       QStringLiteral(u"ClE_OBJECT TdxEQColumn E_OBJECT 'Объект' w80"),
                       QStringLiteral("ClAMOUNT TdxDBGridColumn AMOUNT 'AMOUNT' w80")};
        }
    }
    // All rows use J` with JX. measure gives label sizes, which is why a two-word caption makes a
    // taller row.
    void forms()
    {
        QFETCH(QString, server);
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(QList<SummaryRow>, summaries);
        QFETCH(QStringList, controls);
        Fixture &f = fixture(server);
        QVERIFY2(f.ok, qPrintable(f.db.error() + f.error));
        FormRequest r;
        r.kind = static_cast<FormKind>(kind);
        r.names = names;
        r.summaries = summaries;
        auto root = formgen::generateForm(
            f.dm.records(), f.dm.ops(), QStringLiteral("J`"), QStringLiteral("JX"), r, measure);
        QVERIFY2(root.ok(), qPrintable(root ? QString() : root.error().text()));
        // Both kinds of form must carry the flat style controller, whatever fields were chosen.
        const dfm::Component *style = (*root)->findChild(u"aStyleController");
        QVERIFY(style);
        QCOMPARE(text(*style, "BorderStyle"), QStringLiteral("xbsFlat"));
        // The container must fill its parent, checked through its Align property.
        const dfm::Component *container = (*root)->findChild(kind == 1 ? u"ScrollBox1" : u"UGrid");
        QVERIFY(container);
        QCOMPARE(text(*container, "Align"), QStringLiteral("alClient"));
        QCOMPARE(describe(*container), controls);
        // What is generated can be stored and read back as the journal client reads it.
        auto bytes = dfm::writeBinary(**root);
        // The binary form is read back by readStoredForm. A generated property that the reader
        // cannot parse fails here even when the layout matched.
        QVERIFY(bytes.ok());
        QVERIFY(readStoredForm(*bytes).ok());
    }

    // The grid's options follow the page of options; the fixed ones are always set.
    void gridOptions()
    {
        // Grid options do not depend on the server, so only SQLite is used.
        Fixture &f = fixture(QStringLiteral("sqlite"));
        QVERIFY2(f.ok, qPrintable(f.db.error() + f.error));
        FormRequest r;
        r.kind = FormKind::ListForm;
        r.names = QStringList {QStringLiteral("NUM")};
        for (bool on : {true, false}) {
            // All five options are switched together. Each check below ties a grid property or set
            // element to them, and the fixed elements must be present in both passes.
            r.options = formgen::GridOptions {on, on, on, on, on};
            // K` has no extension table, so an empty name is passed. No measure function is given
            // here.
            auto root = formgen::generateForm(
                f.dm.records(), f.dm.ops(), QStringLiteral("K`"), QString(), r);
            QVERIFY(root.ok());
            const dfm::Component &g = *(*root)->findChild(u"UGrid");
            QCOMPARE(text(g, "Filter.Active"), on ? u"True"_qs : u"False"_qs);
            QCOMPARE(text(g, "ShowGroupPanel"), on ? u"True"_qs : u"False"_qs);
            QCOMPARE(text(g, "ShowSummaryFooter"), on ? u"True"_qs : u"False"_qs);
            // The grid is keyed on RECID in both passes.
            QCOMPARE(text(g, "KeyField"), QStringLiteral("RECID"));
            const QStringList behaviour = g.property(u"OptionsBehavior")->setElements();
            QCOMPARE(behaviour.contains(QStringLiteral("edgoAutoSearch")), on);
            QVERIFY(behaviour.contains(QStringLiteral("edgoAutoSort")));
            QVERIFY(!behaviour.contains(QStringLiteral("edgoEditing")));
            const QStringList view = g.property(u"OptionsView")->setElements();
            QCOMPARE(view.contains(QStringLiteral("edgoRowAutoHeight")), on);
            QVERIFY(view.contains(QStringLiteral("edgoRowSelect")));
            QVERIFY(g.property(u"OptionsDB")
                        ->setElements()
                        .contains(QStringLiteral("edgoLoadAllRecords")));
        }
    }

    // Each message is a substring that the error must contain.
    void refusals_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<SummaryRow>>("summaries");
        QTest::addColumn<QString>("message");
        // The last row's empty message matches any error text, because every string contains the
        // empty string.
        for (const QString &s : servers()) {
            const QByteArray srv = s.toLatin1();
            QTest::addRow("%s: nothing chosen", srv.data())
                << s << QStringLiteral("J`") << QStringLiteral("JX") << QStringList {}
                << QList<SummaryRow> {} << QStringLiteral(u"Не выбрано ни одного поля");
            QTest::addRow("%s: unknown name", srv.data())
                << s << QStringLiteral("J`") << QStringLiteral("JX")
                << QStringList {QStringLiteral("NUM"), QStringLiteral("NOPE")}
                << QList<SummaryRow> {} << QStringLiteral(u"нет поля \"NOPE\"");
            QTest::addRow("%s: unknown summary field", srv.data())
                << s << QStringLiteral("J`") << QStringLiteral("JX")
                << QStringList {QStringLiteral("NUM")}
                << QList<SummaryRow> {sum(QStringLiteral("NUM"), QStringLiteral("NOPE"), 1)}
                << QStringLiteral(u"нет поля итогов");
            QTest::addRow("%s: summary type", srv.data())
                << s << QStringLiteral("J`") << QStringLiteral("JX")
                << QStringList {QStringLiteral("NUM")}
                << QList<SummaryRow> {sum(QStringLiteral("NUM"), QStringLiteral("NUM"), 6)}
                << QStringLiteral(u"от 0 до 5");
            // The extension table is missing: the database's error.
            QTest::addRow("%s: missing extension table", srv.data())
                << s << QStringLiteral("G`") << QStringLiteral("GONE")
                << QStringList {QStringLiteral("NUM")} << QList<SummaryRow> {} << QString();
        }
    }
    // Every request is a list form, so the refusals do not depend on the form's layout.
    void refusals()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(QStringList, names);
        QFETCH(QList<SummaryRow>, summaries);
        QFETCH(QString, message);
        Fixture &f = fixture(server);
        QVERIFY2(f.ok, qPrintable(f.db.error() + f.error));
        // The number of stored forms is taken before the request. A refused request must store
        // nothing.
        const int stored = count(f.c(), QStringLiteral("USERFORMS"));
        FormRequest r;
        r.kind = FormKind::ListForm;
        r.names = names;
        r.summaries = summaries;
        auto root = formgen::generateForm(f.dm.records(), f.dm.ops(), path, ext, r);
        QVERIFY(!root.ok());
        QVERIFY2(root.error().message.contains(message), qPrintable(root.error().message));
        // Only the rows with a message must be refusals. A database error, as with the missing
        // extension table, need not be.
        if (!message.isEmpty())
            QVERIFY(root.error().isRefusal());
        // A failed request must also leave the shared query closed.
        QVERIFY(!f.dm.grQuery()->isOpen());
        QCOMPARE(count(f.c(), QStringLiteral("USERFORMS")), stored);
    }
};

// The tests run under a console application, with no GUI. Because the test class with Q_OBJECT is
// defined in this .cpp, the generated moc file is included after it.
QTEST_GUILESS_MAIN(TestFormGen)
#include "tst_formgen.moc"
