/*
 * Tests the equipment-editing operations: adding, deleting, editing, spreading user groups, moving
 * and pasting nodes. Fixture builds a journal database with the given rows, opens the data module
 * on it, fills the module's equipment dataset from the table and loads the tree from that dataset.
 * Each operation then runs through the module's ops(). Afterwards table(), dataset() and nodes()
 * render the three copies as sorted text, so the tests can check that they agree. Refusals come
 * back as errors marked isRefusal() and leave all three copies untouched; failures from the server
 * are errors without that mark.
 */
#include "core/equipment/equipmentcache.h"
#include "core/equipment/equipmentedit.h"
#include "core/equipment/equipmenttree.h"
#include "core/references/referencecache.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Empty fixture strings become NULL, so a row given only as {path, name} stores NULL code and
// groups.
QVariant orNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

/// A journal database with equipment rows, the data module on it (its
/// equipment dataset filled from the table) and the tree loaded from that.
struct Fixture
{
    // Any failing step returns early and leaves ok false. Each row gives path, description, code
    // and groups, and missing values become NULL. The dataset is filled from the table with
    // default options before the tree is built from the dataset, so the tree reflects the table.
    explicit Fixture(const QString &server, const QList<QStringList> &rows = {})
        : db(server)
    {
        if (!db.ok() || !createJournalTables(db.connection()))
            return;
        for (const QStringList &r : rows) {
            if (!run(db.connection(),
                     QStringLiteral(
                         "INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, USERGROUPS) "
                         "VALUES (?, ?, ?, ?)"),
                     {orNull(r.value(0)),
                      orNull(r.value(1)),
                      orNull(r.value(2)),
                      orNull(r.value(3))}))
                return;
        }
        // The data module opens its own connection with the test database's settings; the edits go
        // through its ops(), while table() reads through the test database's connection.
        if (!dm.OpenConnection(db.settings()))
            return;
        equipment = dm.references().ensureEquipment();
        ok = loadEquipmentDataset(*equipment, dm.connection(), {}).ok()
             && LoadEquipmentTree(tree, *equipment).ok();
    }
    Connection &c() { return db.connection(); }
    StructureOps &ops() { return dm.ops(); }
    // Looks the node up by full path, starting from the tree's first node; refusedMove passes the
    // result for an absent path as its target.
    EquipmentNode *node(const QString &path) const
    {
        return FindNodeByPath(tree.firstNode(), path);
    }
    /// The table as "path|name|full description|code|groups", sorted.
    QStringList table()
    {
        QStringList out;
        auto rows = c().select(QStringLiteral(
            "SELECT FULLPATH, DESCRIPTION, FULLDESCRIPTION, CODE, USERGROUPS FROM EQUIPMENT"));
        // On a failed query the only entry is the error text, so the comparison fails and shows
        // why.
        if (!rows)
            return {rows.error().text()};
        for (const QVariantList &r : std::as_const(rows->rows)) {
            QStringList v;
            // Trailing blanks of CHAR values are the server's to keep or drop.
            for (const QVariant &x : r)
                v << (x.isNull() ? QStringLiteral("<null>") : x.toString().trimmed());
            out << v.join(QLatin1Char('|'));
        }
        // Sorted because the SELECT has no ORDER BY.
        out.sort();
        return out;
    }
    /// The equipment dataset the same way.
    QStringList dataset() const
    {
        QStringList out;
        // Fields are path, name, full description, code and groups in that order; NULLs show as
        // empty text here, unlike in table().
        for (const EquipmentRow &r : equipmentDatasetRows(*equipment))
            out << QStringList {r.FullPath, r.Description, r.FullDescription, r.Code, r.Usergroups}
                       .join(QLatin1Char('|'));
        out.sort();
        return out;
    }
    /// The tree as "path|identifier|full description|groups", sorted.
    QStringList nodes() const
    {
        QStringList out;
        // Groups come from the groups cell rather than from info, so the value the tree shows is
        // what gets tested.
        tree.forEach([&out](EquipmentNode *n) {
            out << QStringList {n->info.FullPath,
                                n->identifier(),
                                n->info.FullDescription,
                                n->cells[kColumnGroups]}
                       .join(QLatin1Char('|'));
        });
        out.sort();
        return out;
    }

    TestDatabase db;
    TDM dm;
    Dataset *equipment = nullptr;
    EquipmentTree tree;
    bool ok = false;
};

// Needs a "server" column in the test data, which addServerRows provides, and stops the test with
// the database's error text if setup failed.
#define FIXTURE(f, rows)                                                                           \
    QFETCH(QString, server);                                                                       \
    Fixture f(server, rows);                                                                       \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// Returns a sorted copy, to compare against table(), dataset() and nodes().
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

class TestEquipmentEdit : public QObject
{
    Q_OBJECT
private slots:
    void refusedAdd_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("warning");
        const QString badId = QStringLiteral(
            u"Идентификатор может содержать только буквы латинского алфавита и цифры");
        // A name of one blank counts as no name.
        QTest::addRow("no name") << ""
                                 << " "
                                 << "A"
                                 << "" << QStringLiteral(u"Не указано название объекта");
        QTest::addRow("no identifier") << ""
                                       << "a"
                                       << ""
                                       << "" << QStringLiteral(u"Не указан идентификатор объекта");
        // Only Latin letters and digits are accepted: a blank, a dot, a semicolon, a backquote
        // (the path separator) and a Cyrillic letter are each refused.
        for (const char *id : {"a b", "a.b", "a;b", "a`b", "Ж1"})
            QTest::addRow("identifier %s", id) << ""
                                               << "a" << QString::fromUtf8(id) << "" << badId;
        QTest::addRow("sibling") << "PS`"
                                 << "x"
                                 << "T1"
                                 << "" << QStringLiteral(u"Идентификатор не уникален");
        // Uniqueness among siblings ignores case: t1 clashes with the existing T1 under PS`.
        QTest::addRow("sibling, other case") << "PS`"
                                             << "x"
                                             << "t1"
                                             << "" << QStringLiteral(u"Идентификатор не уникален");
        // 51 characters exceed the 50 allowed for a name; the same limit applies to the code.
        QTest::addRow("name too long") << "" << QString(51, QLatin1Char('n')) << "N"
                                       << "" << QStringLiteral(u"Наименование объекта длиннее 50");
        QTest::addRow("code too long")
            << ""
            << "n"
            << "N" << QString(51, QLatin1Char('c')) << QStringLiteral(u"Код объекта длиннее 50");
        // The full description joins ancestor names, each followed by a backquote: 50 L's, a
        // backquote, 50 n's and a backquote make 102 characters, over 100.
        QTest::addRow("full description too long")
            << "LONG`" << QString(50, QLatin1Char('n')) << "N"
            << "" << QStringLiteral(u"Полное наименование объекта длиннее 100");
        // A 100-letter identifier gives a path of 100 letters plus a backquote, 101 characters.
        QTest::addRow("path too long")
            << ""
            << "n" << QString(100, QLatin1Char('P')) << "" << QStringLiteral(u"длиннее 100");
        // The snowman has no Windows-1251 byte, so the name is refused before anything is stored.
        QTest::addRow("outside the code page") << "" << QStringLiteral(u"насос ☃") << "N"
                                               << "" << QStringLiteral(u"Windows-1251");
    }
    void refusedAdd()
    {
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QString, code);
        QFETCH(QString, warning);
        // These cases run on SQLite only, since nothing is written.
        Fixture f(QStringLiteral("sqlite"),
                  {{QStringLiteral("PS`"), QStringLiteral("PS")},
                   {QStringLiteral("PS`T1`"), QStringLiteral("T1")},
                   {QStringLiteral("LONG`"), QString(50, QLatin1Char('L'))}});
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        const QStringList before = f.table();
        const auto added = appendEquipment(f.tree, f.node(parent), name, identifier, code, f.ops());
        QVERIFY(!added);
        QVERIFY2(added.error().text().contains(warning), qPrintable(added.error().text()));
        QVERIFY(added.error().isRefusal()); // a warning; the dialog stays open
        // The table, the three tree nodes and the three dataset records stay exactly as they were.
        QCOMPARE(f.table(), before);
        QCOMPARE(f.tree.nodeCount(), 3);
        QCOMPARE(f.equipment->recordCount(), 3);
    }

    void addAndDelete_data() { testsupport::addServerRows(); }
    void addAndDelete()
    {
        // A_` and AX` differ only where A_` has an underscore. If the underscore were treated as
        // any single character, deleting A_` would also take AX`; the later checks show AX` stays.
        FIXTURE(f,
                (QList<QStringList> {{QStringLiteral("A_`"), QStringLiteral("A")},
                                     {QStringLiteral("A_`K`"), QStringLiteral("K")},
                                     {QStringLiteral("AX`"), QStringLiteral("X")}}));
        const QString pump = QStringLiteral(u"Насос 'Н-1'");
        EquipmentNode *added = appendEquipment(f.tree,
                                               f.node(QStringLiteral("A_`")),
                                               pump,
                                               QStringLiteral("N1"),
                                               QStringLiteral(""),
                                               f.ops())
                                   .valueOr(nullptr);
        // valueOr(nullptr) turns a failed add into a null node, which QVERIFY rejects.
        QVERIFY(added);
        QCOMPARE(added->parent(), f.node(QStringLiteral("A_`")));
        QCOMPARE(added->cells[kColumnCode], QString()); // as typed
        // imageIndex follows depth, counting from 0 at the top: 1 here, 2 for T`X01`Y` in move()
        // and 3 for P`S0`A`B` in paste().
        QCOMPARE(added->imageIndex, 1);
        // A top-level add stores the path TOP` and the full description Top`, and keeps its code
        // c1.
        QVERIFY(appendEquipment(f.tree,
                                nullptr,
                                QStringLiteral("Top"),
                                QStringLiteral("TOP"),
                                QStringLiteral("c1"),
                                f.ops())
                    .ok());
        // An empty code is stored as one blank; the dataset follows the table.
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("A_`K`|K|<null>|<null>|<null>"),
                         QStringLiteral("A_`N1`|") + pump + QStringLiteral("|A`") + pump
                             + QStringLiteral("`||<null>"),
                         QStringLiteral("A_`|A|<null>|<null>|<null>"),
                         QStringLiteral("AX`|X|<null>|<null>|<null>"),
                         QStringLiteral("TOP`|Top|Top`|c1|<null>")}));
        // table() trims CHAR values, so only this null check tells the stored blank apart from
        // NULL.
        QVERIFY(!scalar(f.c(), QStringLiteral("SELECT CODE FROM EQUIPMENT WHERE FULLPATH='A_`N1`'"))
                     .isNull());
        // The dataset keeps the blank untrimmed, between the separators.
        QVERIFY(f.dataset().contains(QStringLiteral("A_`N1`|") + pump + QStringLiteral("|A`") + pump
                                     + QStringLiteral("`| |")));
        QCOMPARE(f.dataset().size(), 5);

        // The subtree goes from table, dataset and tree; QStringLiteral("_") matches itself only.
        QVERIFY(equipmentNodeStored(f.node(QStringLiteral("A_`")))); // the page asks first
        // Deleting removes the node and all its descendants: A_`, A_`K` and A_`N1` leave the
        // table, the dataset and the tree, while AX` stays.
        QVERIFY(deleteEquipmentNode(f.tree, f.node(QStringLiteral("A_`")), f.ops()).ok());
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("AX`|X|<null>|<null>|<null>"),
                         QStringLiteral("TOP`|Top|Top`|c1|<null>")}));
        // The full descriptions of rows the edits never touched stay NULL in the table, while the
        // dataset and tree hold them built from names, for example X` for AX`.
        QCOMPARE(f.dataset(),
                 sorted({QStringLiteral("AX`|X|X`||"), QStringLiteral("TOP`|Top|Top`|c1|")}));
        QCOMPARE(f.nodes(),
                 sorted({QStringLiteral("AX`|AX|X`|"), QStringLiteral("TOP`|TOP|Top`|")}));

        // A node without an identifier only leaves the tree, without a question.
        EquipmentNode *top = f.node(QStringLiteral("TOP`"));
        // A blank identifier cell makes the node count as not stored, so only its tree entry goes
        // and the table keeps its two rows.
        f.tree.setCell(top, kColumnIdentifier, QStringLiteral(" "));
        QVERIFY(!equipmentNodeStored(top));
        QVERIFY(deleteEquipmentNode(f.tree, top, f.ops()).ok());
        QCOMPARE(f.tree.nodeCount(), 1);
        QCOMPARE(f.table().size(), 2);

        // A failing insert reports and adds nothing.
        QVERIFY(run(f.c(), QStringLiteral("DROP TABLE EQUIPMENT")));
        const auto failed = appendEquipment(
            f.tree, nullptr, QStringLiteral("n"), QStringLiteral("N"), QStringLiteral(""), f.ops());
        QVERIFY(!failed);
        QVERIFY(!failed.error().isRefusal()); // an error; the dialog closes
        QVERIFY(failed.error().text().startsWith(QStringLiteral(u"Невозможно добавить объект\n")));
        // The failure leaves the tree and the dataset as they were.
        QCOMPARE(f.tree.nodeCount(), 1);
        QCOMPARE(f.dataset().size(), 2);
    }

    void applyEdit_data() { testsupport::addServerRows(); }
    void applyEdit()
    {
        // The ancestor's identifier ends with the node's letters.
        FIXTURE(f,
                (QList<QStringList> {{QStringLiteral("XAB`"),
                                      QStringLiteral("X"),
                                      QStringLiteral(""),
                                      QStringLiteral("1")},
                                     {QStringLiteral("XAB`AB`"),
                                      QStringLiteral("N"),
                                      QStringLiteral("c"),
                                      QStringLiteral("")},
                                     {QStringLiteral("XAB`AB`C`"),
                                      QStringLiteral("C"),
                                      QStringLiteral(""),
                                      QStringLiteral("2")},
                                     {QStringLiteral("XAB`AB`C`D`"),
                                      QStringLiteral("D"),
                                      QStringLiteral(""),
                                      QStringLiteral("")},
                                     {QStringLiteral("XAB`EF`"),
                                      QStringLiteral("E"),
                                      QStringLiteral(""),
                                      QStringLiteral("")}}));
        EquipmentNode *n = f.node(QStringLiteral("XAB`AB`"));

        // Cancel (the page restores), and a sibling's identifier: both put the
        // columns back and write nothing.
        const QStringList before = f.table();
        // The page edits cells in place; the remembered identifier AB and name N are what the edit
        // is measured against.
        f.tree.setCell(n, kColumnIdentifier, QStringLiteral("CD"));
        f.tree.setCell(n, kColumnName, QStringLiteral("renamed"));
        // A change is reported only when the remembered identifier is non-empty and differs from
        // the cell: AB against CD is a change, CD against CD is not, and an empty remembered value
        // never is.
        QVERIFY(equipmentEditChangesIdentifier(n, QStringLiteral("AB")));
        QVERIFY(!equipmentEditChangesIdentifier(n, QStringLiteral("CD")));
        QVERIFY(!equipmentEditChangesIdentifier(n, QString()));
        // Puts the remembered identifier and name back into the cells, as cancelling does.
        restoreEquipmentColumns(f.tree, n, QStringLiteral("AB"), QStringLiteral("N"));
        QCOMPARE(n->identifier(), QStringLiteral("AB"));
        QCOMPARE(n->name(), QStringLiteral("N"));
        // ef clashes with the sibling EF, since case is ignored.
        f.tree.setCell(n, kColumnIdentifier, QStringLiteral("ef"));
        f.tree.setCell(n, kColumnName, QStringLiteral("renamed"));
        // The refusal also restores the columns, so the node shows AB and N again and nothing is
        // written.
        const auto duplicate
            = applyEquipmentEdit(f.tree, n, QStringLiteral("AB"), QStringLiteral("N"), f.ops());
        QVERIFY(!duplicate);
        QVERIFY(duplicate.error().isRefusal());
        QCOMPARE(duplicate.error().text(), QStringLiteral(u"Идентификатор не уникален"));
        QCOMPARE(n->identifier(), QStringLiteral("AB"));
        QCOMPARE(n->name(), QStringLiteral("N"));
        QCOMPARE(f.table(), before);

        // A new identifier changes only the node's own segment, in it and below.
        f.tree.setCell(n, kColumnIdentifier, QStringLiteral("CD"));
        f.tree.setCell(n, kColumnCode, QStringLiteral("c2"));
        // valueOr(false) against an expected true, so an error fails the check.
        QCOMPARE(applyEquipmentEdit(f.tree, n, QStringLiteral("AB"), QStringLiteral("N"), f.ops())
                     .valueOr(false),
                 true);
        // The node and its descendants get CD in place of AB in that one segment. Their full
        // descriptions are rebuilt from names (X`N`…), and codes and groups are kept. XAB` and
        // XAB`EF` are not rewritten and keep their NULL full descriptions.
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("XAB`CD`C`D`|D|X`N`C`D`|<null>|<null>"),
                         QStringLiteral("XAB`CD`C`|C|X`N`C`|<null>|2"),
                         QStringLiteral("XAB`CD`|N|X`N`|c2|<null>"),
                         QStringLiteral("XAB`EF`|E|<null>|<null>|<null>"),
                         QStringLiteral("XAB`|X|<null>|<null>|1")}));
        QCOMPARE(n->info.Code, QStringLiteral("c2"));
        QVERIFY(f.dataset().contains(QStringLiteral("XAB`CD`C`D`|D|X`N`C`D`||")));

        // A new name rewrites the descriptions below without a question.
        f.tree.setCell(n, kColumnName, QStringLiteral(u"Насос"));
        QCOMPARE(applyEquipmentEdit(f.tree, n, QStringLiteral("CD"), QStringLiteral("N"), f.ops())
                     .valueOr(false),
                 true);
        QCOMPARE(f.node(QStringLiteral("XAB`CD`C`D`"))->info.FullDescription,
                 QStringLiteral(u"X`Насос`C`D`"));
        // The new full description is written through to the table as well.
        QCOMPARE(scalar(f.c(),
                        QStringLiteral(
                            "SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='XAB`CD`C`D`'"))
                     .toString(),
                 QStringLiteral(u"X`Насос`C`D`"));

        // A descendant that would outgrow its column refuses the whole edit.
        const QStringList renamed = f.table();
        // Worked length for D: X` (2) + 50 z's + ` (1) + C` (2) + 45 d's + ` (1) = 101, over 100.
        // The node's own full description, X` plus 50 z's plus `, is 53 and would fit.
        f.tree.setCell(n, kColumnName, QString(50, QLatin1Char('z')));
        f.tree.setCell(
            f.node(QStringLiteral("XAB`CD`C`D`")), kColumnName, QString(45, QLatin1Char('d')));
        f.node(QStringLiteral("XAB`CD`C`D`"))->info.FullDescription
            = QStringLiteral(u"X`Насос`C`") + QString(45, QLatin1Char('d')) + QStringLiteral("`");
        auto refused = applyEquipmentEdit(
            f.tree, n, QStringLiteral("CD"), QStringLiteral(u"Насос"), f.ops());
        // The refusal puts the old name back, so the node shows Насос, not the 50 z's.
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().text().contains(QStringLiteral(u"длиннее 100")));
        QCOMPARE(n->name(), QStringLiteral(u"Насос"));
        QCOMPARE(f.table(), renamed);

        // An empty remembered identifier applies nothing.
        QCOMPARE(
            applyEquipmentEdit(f.tree, n, QString(), QStringLiteral("x"), f.ops()).valueOr(true),
            false);
    }

    void spreadGroups_data() { testsupport::addServerRows(); }
    void spreadGroups()
    {
        FIXTURE(
            f,
            (QList<QStringList> {
                {QStringLiteral("A`"), QStringLiteral("A"), QStringLiteral(""), QStringLiteral("")},
                {QStringLiteral("A`B`"),
                 QStringLiteral("B"),
                 QStringLiteral(""),
                 QStringLiteral("2")},
                {QStringLiteral("A`B`C`"),
                 QStringLiteral("C"),
                 QStringLiteral(""),
                 QStringLiteral("")},
                {QStringLiteral("A`D`"),
                 QStringLiteral("D"),
                 QStringLiteral(""),
                 QStringLiteral("1 3")},
                {QStringLiteral("E`"),
                 QStringLiteral("E"),
                 QStringLiteral(""),
                 QStringLiteral("")}}));
        EquipmentNode *a = f.node(QStringLiteral("A`"));
        QVERIFY(spreadUserGroups(f.tree, a, f.ops()).ok()); // no groups: nothing
        // Only B` and D` had groups, so the count stays at 2.
        QCOMPARE(count(f.c(), QStringLiteral("EQUIPMENT WHERE USERGROUPS IS NOT NULL")), 2);
        // The groups are set only in A's cell; spreading takes them from there.
        f.tree.setCell(a, kColumnGroups, QStringLiteral("1;4"));
        QVERIFY(spreadUserGroups(f.tree, a, f.ops()).ok());
        // Each descendant merges A's groups into its own. C` had none and takes "1;4" as typed. B`
        // had "2" and gains ",1,4". D` had "1 3", which already holds 1, so only ",4" is added. E`
        // is outside A and untouched.
        QCOMPARE(f.nodes(),
                 sorted({QStringLiteral("A`B`C`|C|A`B`C`|1;4"),
                         QStringLiteral("A`B`|B|A`B`|2,1,4"),
                         QStringLiteral("A`D`|D|A`D`|1 3,4"),
                         QStringLiteral("A`|A|A`|1;4"),
                         QStringLiteral("E`|E|E`|")}));
        // A's own row is not written; only the descendants' USERGROUPS change in the table.
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("A`B`C`|C|A`B`C`|<null>|1;4"),
                         QStringLiteral("A`B`|B|A`B`|<null>|2,1,4"),
                         QStringLiteral("A`D`|D|A`D`|<null>|1 3,4"),
                         QStringLiteral("A`|A|<null>|<null>|<null>"),
                         QStringLiteral("E`|E|<null>|<null>|<null>")}));
        // The node's info is updated along with its cell.
        QCOMPARE(f.node(QStringLiteral("A`D`"))->info.UserGroups, QStringLiteral("1 3,4"));
    }

    void refusedMove_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // Each move is refused: onto the node itself, into its own subtree, onto the parent it
        // already has, or onto a path with no node.
        QTest::addRow("onto itself") << "A`B`"
                                     << "A`B`";
        QTest::addRow("onto its child") << "A`B`"
                                        << "A`B`C`";
        QTest::addRow("onto a deeper node") << "A`"
                                            << "A`B`C`";
        QTest::addRow("onto its parent") << "A`B`"
                                         << "A`";
        QTest::addRow("nowhere") << "A`B`"
                                 << "NONE`";
    }
    void refusedMove()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        Fixture f(QStringLiteral("sqlite"),
                  {{QStringLiteral("A`"), QStringLiteral("A")},
                   {QStringLiteral("A`B`"), QStringLiteral("B")},
                   {QStringLiteral("A`B`C`"), QStringLiteral("C")}});
        QVERIFY(f.ok);
        // valueOr(true) means the call must return a false result; an error would give true and
        // fail.
        QCOMPARE(moveEquipmentNode(f.tree, f.node(source), f.node(target), f.ops()).valueOr(true),
                 false);
        // The tree is unchanged.
        QCOMPARE(f.nodes(),
                 sorted({QStringLiteral("A`B`C`|C|A`B`C`|"),
                         QStringLiteral("A`B`|B|A`B`|"),
                         QStringLiteral("A`|A|A`|")}));
    }

    void move_data() { testsupport::addServerRows(); }
    void move()
    {
        // T` already holds X and X0, so the moved X must take another identifier.
        FIXTURE(f,
                (QList<QStringList> {{QStringLiteral("S`"), QStringLiteral("S")},
                                     {QStringLiteral("S`X`"),
                                      QStringLiteral("X"),
                                      QStringLiteral("k"),
                                      QStringLiteral("5")},
                                     {QStringLiteral("S`X`Y`"), QStringLiteral("Y")},
                                     {QStringLiteral("T`"), QStringLiteral("T")},
                                     {QStringLiteral("T`X`"), QStringLiteral("X")},
                                     {QStringLiteral("T`X0`"), QStringLiteral("X0")}}));
        EquipmentNode *x = f.node(QStringLiteral("S`X`"));
        EquipmentNode *t = f.node(QStringLiteral("T`"));
        QCOMPARE(moveEquipmentNode(f.tree, x, t, f.ops()).valueOr(false), true);
        // X and X0 are taken: the digits accumulate.
        QCOMPARE(x->parent(), t);
        // Row 2: appended after X and X0, which are rows 0 and 1.
        QCOMPARE(x->row(), 2);
        // X clashes, then X0 clashes, so one more digit gives X01.
        QCOMPARE(x->identifier(), QStringLiteral("X01"));
        // The moved subtree gets new paths. Its full descriptions follow names (T`X`Y`), so the
        // new identifier does not show there. Code k and groups 5 move with X.
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("S`|S|<null>|<null>|<null>"),
                         QStringLiteral("T`X01`Y`|Y|T`X`Y`|<null>|<null>"),
                         QStringLiteral("T`X01`|X|T`X`|k|5"),
                         QStringLiteral("T`X0`|X0|<null>|<null>|<null>"),
                         QStringLiteral("T`X`|X|<null>|<null>|<null>"),
                         QStringLiteral("T`|T|<null>|<null>|<null>")}));
        QCOMPARE(f.node(QStringLiteral("T`X01`Y`"))->imageIndex, 2);
        QVERIFY(f.dataset().contains(QStringLiteral("T`X01`Y`|Y|T`X`Y`||")));

        // QStringLiteral(u"Обновить имена") writes what the tree shows.
        QVERIFY(run(f.c(), QStringLiteral("UPDATE EQUIPMENT SET FULLDESCRIPTION='stale'")));
        // After every FULLDESCRIPTION is spoiled, this writes each node's full description from
        // the tree back into the table.
        QVERIFY(updateEquipmentNames(f.tree, f.c()).ok());
        QStringList stored;
        // Reduces each table row to fields 0 and 2, path and full description, to compare with the
        // tree.
        for (const QString &r : f.table())
            stored << r.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|')
                          + r.section(QLatin1Char('|'), 2, 2);
        QStringList shown;
        f.tree.forEach([&shown](EquipmentNode *n) {
            shown << n->info.FullPath + QLatin1Char('|') + n->info.FullDescription;
        });
        QCOMPARE(sorted(stored), sorted(shown));
    }

    void paste_data() { testsupport::addServerRows(); }
    void paste()
    {
        FIXTURE(f,
                (QList<QStringList> {{QStringLiteral("P`"), QStringLiteral("P")},
                                     {QStringLiteral("P`S`"),
                                      QStringLiteral("S"),
                                      QStringLiteral("k1"),
                                      QStringLiteral("7")},
                                     {QStringLiteral("P`S`A`"),
                                      QStringLiteral("A"),
                                      QStringLiteral("k2"),
                                      QStringLiteral("")},
                                     {QStringLiteral("P`S`A`B`"), QStringLiteral("B")},
                                     {QStringLiteral("Q`"), QStringLiteral("Q")}}));
        EquipmentNode *s = f.node(QStringLiteral("P`S`"));
        // Pasting into the node itself or into one of its descendants is refused by both the check
        // and the paste, with the same message.
        for (const char *into : {"P`S`", "P`S`A`B`"}) {
            QCOMPARE(canPasteEquipment(s, f.node(QLatin1String(into))).error().text(),
                     QStringLiteral(u"Нельзя добавлять узел сам в себя"));
            const auto refused
                = pasteEquipmentNode(f.tree, s, f.node(QLatin1String(into)), f.ops());
            QVERIFY(!refused);
            QCOMPARE(refused.error().text(), QStringLiteral(u"Нельзя добавлять узел сам в себя"));
        }
        // Any other target passes the check.
        QVERIFY(canPasteEquipment(s, f.node(QStringLiteral("Q`"))).ok());
        // The refused pastes wrote nothing: there are still 5 rows.
        QCOMPARE(f.table().size(), 5);

        // Pasting beside the source: the copy gets S0; codes come along, groups do not.
        EquipmentNode *copy
            = pasteEquipmentNode(f.tree, s, f.node(QStringLiteral("P`")), f.ops()).valueOr(nullptr);
        // Pasting under P`, where S already exists, copies S and its subtree as S0. Codes k1 and
        // k2 are copied, group 7 is not, and full descriptions are built from names.
        QVERIFY(copy);
        QCOMPARE(copy->identifier(), QStringLiteral("S0"));
        QCOMPARE(f.table(),
                 sorted({QStringLiteral("P`S0`A`B`|B|P`S`A`B`|<null>|<null>"),
                         QStringLiteral("P`S0`A`|A|P`S`A`|k2|<null>"),
                         QStringLiteral("P`S0`|S|P`S`|k1|<null>"),
                         QStringLiteral("P`S`A`B`|B|<null>|<null>|<null>"),
                         QStringLiteral("P`S`A`|A|<null>|k2|<null>"),
                         QStringLiteral("P`S`|S|<null>|k1|7"),
                         QStringLiteral("P`|P|<null>|<null>|<null>"),
                         QStringLiteral("Q`|Q|<null>|<null>|<null>")}));
        // The copies are linked as a tree: the copied B hangs under the copied A.
        QCOMPARE(f.node(QStringLiteral("P`S0`A`B`"))->parent(), f.node(QStringLiteral("P`S0`A`")));
        QCOMPARE(f.node(QStringLiteral("P`S0`A`B`"))->imageIndex, 3);
        // The dataset gains one record per copied node: 5 + 3 = 8.
        QCOMPARE(f.dataset().size(), 8);

        // Into another branch: the source keeps its identifier there.
        QVERIFY(pasteEquipmentNode(
                    f.tree, f.node(QStringLiteral("P`S`A`")), f.node(QStringLiteral("Q`")), f.ops())
                    .valueOr(nullptr));
        // A is pasted into Q`, which has no A, so it keeps its identifier and its subtree follows
        // as Q`A`B`.
        QVERIFY(f.node(QStringLiteral("Q`A`B`")));
        // The full description is built from names along the new parent: Q`A`B`.
        QCOMPARE(f.node(QStringLiteral("Q`A`B`"))->info.FullDescription, QStringLiteral("Q`A`B`"));
    }
};

QTEST_GUILESS_MAIN(TestEquipmentEdit)
#include "tst_equipmentedit.moc"
