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

QVariant orNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

/// A journal database with equipment rows, the data module on it (its
/// equipment dataset filled from the table) and the tree loaded from that.
struct Fixture
{
    explicit Fixture(const QString &server, const QList<QStringList> &rows = {})
        : db(server)
    {
        if (!db.ok() || !createJournalTables(db.connection()))
            return;
        for (const QStringList &r : rows) {
            if (!run(db.connection(),
                     "INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION, CODE, USERGROUPS) "
                     "VALUES (?, ?, ?, ?)",
                     {orNull(r.value(0)),
                      orNull(r.value(1)),
                      orNull(r.value(2)),
                      orNull(r.value(3))}))
                return;
        }
        if (!dm.OpenConnection(db.settings()))
            return;
        equipment = dm.references().ensureEquipment();
        ok = LoadEquipmentDataset(*equipment, dm.connection(), {}).ok()
             && LoadEquipmentTree(tree, *equipment).ok();
    }
    Connection &c() { return db.connection(); }
    StructureOps &ops() { return dm.ops(); }
    EquipmentNode *node(const QString &path) const
    {
        return FindNodeByPath(tree.firstNode(), path);
    }
    /// The table as "path|name|full description|code|groups", sorted.
    QStringList table()
    {
        QStringList out;
        auto rows = c().select(
            "SELECT FULLPATH, DESCRIPTION, FULLDESCRIPTION, CODE, USERGROUPS FROM EQUIPMENT");
        if (!rows)
            return {rows.error().text()};
        for (const QVariantList &r : std::as_const(rows->rows)) {
            QStringList v;
            // Trailing blanks of CHAR values are the server's to keep or drop.
            for (const QVariant &x : r)
                v << (x.isNull() ? QStringLiteral("<null>") : x.toString().trimmed());
            out << v.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    }
    /// The equipment dataset the same way.
    QStringList dataset() const
    {
        QStringList out;
        for (const EquipmentRow &r : EquipmentDatasetRows(*equipment))
            out << QStringList {r.FullPath, r.Description, r.FullDescription, r.Code, r.Usergroups}
                       .join(QLatin1Char('|'));
        out.sort();
        return out;
    }
    /// The tree as "path|identifier|full description|groups", sorted.
    QStringList nodes() const
    {
        QStringList out;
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

#define FIXTURE(f, rows)                                                                           \
    QFETCH(QString, server);                                                                       \
    Fixture f(server, rows);                                                                       \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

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
        QTest::addRow("no name") << ""
                                 << " "
                                 << "A"
                                 << "" << QStringLiteral(u"Не указано название объекта");
        QTest::addRow("no identifier") << ""
                                       << "a"
                                       << ""
                                       << "" << QStringLiteral(u"Не указан идентификатор объекта");
        for (const char *id : {"a b", "a.b", "a;b", "a`b", "Ж1"})
            QTest::addRow("identifier %s", id) << ""
                                               << "a" << QString::fromUtf8(id) << "" << badId;
        QTest::addRow("sibling") << "PS`"
                                 << "x"
                                 << "T1"
                                 << "" << QStringLiteral(u"Идентификатор не уникален");
        QTest::addRow("sibling, other case") << "PS`"
                                             << "x"
                                             << "t1"
                                             << "" << QStringLiteral(u"Идентификатор не уникален");
        QTest::addRow("name too long") << "" << QString(51, QLatin1Char('n')) << "N"
                                       << "" << QStringLiteral(u"Наименование объекта длиннее 50");
        QTest::addRow("code too long")
            << ""
            << "n"
            << "N" << QString(51, QLatin1Char('c')) << QStringLiteral(u"Код объекта длиннее 50");
        QTest::addRow("full description too long")
            << "LONG`" << QString(50, QLatin1Char('n')) << "N"
            << "" << QStringLiteral(u"Полное наименование объекта длиннее 100");
        QTest::addRow("path too long")
            << ""
            << "n" << QString(100, QLatin1Char('P')) << "" << QStringLiteral(u"длиннее 100");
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
        Fixture f(QStringLiteral("sqlite"),
                  {{"PS`", "PS"}, {"PS`T1`", "T1"}, {"LONG`", QString(50, QLatin1Char('L'))}});
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        const QStringList before = f.table();
        const auto added = AppendEquipment(f.tree, f.node(parent), name, identifier, code, f.ops());
        QVERIFY(!added);
        QVERIFY2(added.error().text().contains(warning), qPrintable(added.error().text()));
        QVERIFY(added.error().isRefusal()); // a warning; the dialog stays open
        QCOMPARE(f.table(), before);
        QCOMPARE(f.tree.nodeCount(), 3);
        QCOMPARE(f.equipment->recordCount(), 3);
    }

    void addAndDelete_data() { testsupport::addServerRows(); }
    void addAndDelete()
    {
        FIXTURE(f, (QList<QStringList> {{"A_`", "A"}, {"A_`K`", "K"}, {"AX`", "X"}}));
        const QString pump = QStringLiteral(u"Насос 'Н-1'");
        EquipmentNode *added
            = AppendEquipment(f.tree, f.node("A_`"), pump, "N1", "", f.ops()).valueOr(nullptr);
        QVERIFY(added);
        QCOMPARE(added->parent(), f.node("A_`"));
        QCOMPARE(added->cells[kColumnCode], QString()); // as typed
        QCOMPARE(added->imageIndex, 1);
        QVERIFY(AppendEquipment(f.tree, nullptr, "Top", "TOP", "c1", f.ops()).ok());
        // An empty code is stored as one blank; the dataset follows the table.
        QCOMPARE(f.table(),
                 sorted({"A_`K`|K|<null>|<null>|<null>",
                         "A_`N1`|" + pump + "|A`" + pump + "`||<null>",
                         "A_`|A|<null>|<null>|<null>",
                         "AX`|X|<null>|<null>|<null>",
                         "TOP`|Top|Top`|c1|<null>"}));
        QVERIFY(!scalar(f.c(), "SELECT CODE FROM EQUIPMENT WHERE FULLPATH='A_`N1`'").isNull());
        QVERIFY(f.dataset().contains("A_`N1`|" + pump + "|A`" + pump + "`| |"));
        QCOMPARE(f.dataset().size(), 5);

        // The subtree goes from table, dataset and tree; "_" matches itself only.
        QVERIFY(EquipmentNodeStored(f.node("A_`"))); // the page asks first
        QVERIFY(DeleteEquipmentNode(f.tree, f.node("A_`"), f.ops()).ok());
        QCOMPARE(f.table(), sorted({"AX`|X|<null>|<null>|<null>", "TOP`|Top|Top`|c1|<null>"}));
        QCOMPARE(f.dataset(), sorted({"AX`|X|X`||", "TOP`|Top|Top`|c1|"}));
        QCOMPARE(f.nodes(), sorted({"AX`|AX|X`|", "TOP`|TOP|Top`|"}));

        // A node without an identifier only leaves the tree, without a question.
        EquipmentNode *top = f.node("TOP`");
        f.tree.setCell(top, kColumnIdentifier, " ");
        QVERIFY(!EquipmentNodeStored(top));
        QVERIFY(DeleteEquipmentNode(f.tree, top, f.ops()).ok());
        QCOMPARE(f.tree.nodeCount(), 1);
        QCOMPARE(f.table().size(), 2);

        // A failing insert reports and adds nothing.
        QVERIFY(run(f.c(), "DROP TABLE EQUIPMENT"));
        const auto failed = AppendEquipment(f.tree, nullptr, "n", "N", "", f.ops());
        QVERIFY(!failed);
        QVERIFY(!failed.error().isRefusal()); // an error; the dialog closes
        QVERIFY(failed.error().text().startsWith(QStringLiteral(u"Невозможно добавить объект\n")));
        QCOMPARE(f.tree.nodeCount(), 1);
        QCOMPARE(f.dataset().size(), 2);
    }

    void applyEdit_data() { testsupport::addServerRows(); }
    void applyEdit()
    {
        // The ancestor's identifier ends with the node's letters.
        FIXTURE(f,
                (QList<QStringList> {{"XAB`", "X", "", "1"},
                                     {"XAB`AB`", "N", "c", ""},
                                     {"XAB`AB`C`", "C", "", "2"},
                                     {"XAB`AB`C`D`", "D", "", ""},
                                     {"XAB`EF`", "E", "", ""}}));
        EquipmentNode *n = f.node("XAB`AB`");

        // Cancel (the page restores), and a sibling's identifier: both put the
        // columns back and write nothing.
        const QStringList before = f.table();
        f.tree.setCell(n, kColumnIdentifier, "CD");
        f.tree.setCell(n, kColumnName, "renamed");
        QVERIFY(EquipmentEditChangesIdentifier(n, "AB"));
        QVERIFY(!EquipmentEditChangesIdentifier(n, "CD"));
        QVERIFY(!EquipmentEditChangesIdentifier(n, QString()));
        RestoreEquipmentColumns(f.tree, n, "AB", "N");
        QCOMPARE(n->identifier(), QStringLiteral("AB"));
        QCOMPARE(n->name(), QStringLiteral("N"));
        f.tree.setCell(n, kColumnIdentifier, "ef");
        f.tree.setCell(n, kColumnName, "renamed");
        const auto duplicate = ApplyEquipmentEdit(f.tree, n, "AB", "N", f.ops());
        QVERIFY(!duplicate);
        QVERIFY(duplicate.error().isRefusal());
        QCOMPARE(duplicate.error().text(), QStringLiteral(u"Идентификатор не уникален"));
        QCOMPARE(n->identifier(), QStringLiteral("AB"));
        QCOMPARE(n->name(), QStringLiteral("N"));
        QCOMPARE(f.table(), before);

        // A new identifier changes only the node's own segment, in it and below.
        f.tree.setCell(n, kColumnIdentifier, "CD");
        f.tree.setCell(n, kColumnCode, "c2");
        QCOMPARE(ApplyEquipmentEdit(f.tree, n, "AB", "N", f.ops()).valueOr(false), true);
        QCOMPARE(f.table(),
                 sorted({"XAB`CD`C`D`|D|X`N`C`D`|<null>|<null>",
                         "XAB`CD`C`|C|X`N`C`|<null>|2",
                         "XAB`CD`|N|X`N`|c2|<null>",
                         "XAB`EF`|E|<null>|<null>|<null>",
                         "XAB`|X|<null>|<null>|1"}));
        QCOMPARE(n->info.Code, QStringLiteral("c2"));
        QVERIFY(f.dataset().contains("XAB`CD`C`D`|D|X`N`C`D`||"));

        // A new name rewrites the descriptions below without a question.
        f.tree.setCell(n, kColumnName, QStringLiteral(u"Насос"));
        QCOMPARE(ApplyEquipmentEdit(f.tree, n, "CD", "N", f.ops()).valueOr(false), true);
        QCOMPARE(f.node("XAB`CD`C`D`")->info.FullDescription, QStringLiteral(u"X`Насос`C`D`"));
        QCOMPARE(scalar(f.c(), "SELECT FULLDESCRIPTION FROM EQUIPMENT WHERE FULLPATH='XAB`CD`C`D`'")
                     .toString(),
                 QStringLiteral(u"X`Насос`C`D`"));

        // A descendant that would outgrow its column refuses the whole edit.
        const QStringList renamed = f.table();
        f.tree.setCell(n, kColumnName, QString(50, QLatin1Char('z')));
        f.tree.setCell(f.node("XAB`CD`C`D`"), kColumnName, QString(45, QLatin1Char('d')));
        f.node("XAB`CD`C`D`")->info.FullDescription
            = QStringLiteral(u"X`Насос`C`") + QString(45, QLatin1Char('d')) + "`";
        auto refused = ApplyEquipmentEdit(f.tree, n, "CD", QStringLiteral(u"Насос"), f.ops());
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().text().contains(QStringLiteral(u"длиннее 100")));
        QCOMPARE(n->name(), QStringLiteral(u"Насос"));
        QCOMPARE(f.table(), renamed);

        // An empty remembered identifier applies nothing.
        QCOMPARE(ApplyEquipmentEdit(f.tree, n, QString(), "x", f.ops()).valueOr(true), false);
    }

    void spreadGroups_data() { testsupport::addServerRows(); }
    void spreadGroups()
    {
        FIXTURE(f,
                (QList<QStringList> {{"A`", "A", "", ""},
                                     {"A`B`", "B", "", "2"},
                                     {"A`B`C`", "C", "", ""},
                                     {"A`D`", "D", "", "1 3"},
                                     {"E`", "E", "", ""}}));
        EquipmentNode *a = f.node("A`");
        QVERIFY(SpreadUserGroups(f.tree, a, f.ops()).ok()); // no groups: nothing
        QCOMPARE(count(f.c(), "EQUIPMENT WHERE USERGROUPS IS NOT NULL"), 2);
        f.tree.setCell(a, kColumnGroups, "1;4");
        QVERIFY(SpreadUserGroups(f.tree, a, f.ops()).ok());
        QCOMPARE(f.nodes(),
                 sorted({"A`B`C`|C|A`B`C`|1;4",
                         "A`B`|B|A`B`|2,1,4",
                         "A`D`|D|A`D`|1 3,4",
                         "A`|A|A`|1;4",
                         "E`|E|E`|"}));
        QCOMPARE(f.table(),
                 sorted({"A`B`C`|C|A`B`C`|<null>|1;4",
                         "A`B`|B|A`B`|<null>|2,1,4",
                         "A`D`|D|A`D`|<null>|1 3,4",
                         "A`|A|<null>|<null>|<null>",
                         "E`|E|<null>|<null>|<null>"}));
        QCOMPARE(f.node("A`D`")->info.UserGroups, QStringLiteral("1 3,4"));
    }

    void refusedMove_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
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
        Fixture f(QStringLiteral("sqlite"), {{"A`", "A"}, {"A`B`", "B"}, {"A`B`C`", "C"}});
        QVERIFY(f.ok);
        QCOMPARE(MoveEquipmentNode(f.tree, f.node(source), f.node(target), f.ops()).valueOr(true),
                 false);
        QCOMPARE(f.nodes(), sorted({"A`B`C`|C|A`B`C`|", "A`B`|B|A`B`|", "A`|A|A`|"}));
    }

    void move_data() { testsupport::addServerRows(); }
    void move()
    {
        FIXTURE(f,
                (QList<QStringList> {{"S`", "S"},
                                     {"S`X`", "X", "k", "5"},
                                     {"S`X`Y`", "Y"},
                                     {"T`", "T"},
                                     {"T`X`", "X"},
                                     {"T`X0`", "X0"}}));
        EquipmentNode *x = f.node("S`X`");
        EquipmentNode *t = f.node("T`");
        QCOMPARE(MoveEquipmentNode(f.tree, x, t, f.ops()).valueOr(false), true);
        // X and X0 are taken: the digits accumulate.
        QCOMPARE(x->parent(), t);
        QCOMPARE(x->row(), 2);
        QCOMPARE(x->identifier(), QStringLiteral("X01"));
        QCOMPARE(f.table(),
                 sorted({"S`|S|<null>|<null>|<null>",
                         "T`X01`Y`|Y|T`X`Y`|<null>|<null>",
                         "T`X01`|X|T`X`|k|5",
                         "T`X0`|X0|<null>|<null>|<null>",
                         "T`X`|X|<null>|<null>|<null>",
                         "T`|T|<null>|<null>|<null>"}));
        QCOMPARE(f.node("T`X01`Y`")->imageIndex, 2);
        QVERIFY(f.dataset().contains("T`X01`Y`|Y|T`X`Y`||"));

        // "Обновить имена" writes what the tree shows.
        QVERIFY(run(f.c(), "UPDATE EQUIPMENT SET FULLDESCRIPTION='stale'"));
        QVERIFY(UpdateEquipmentNames(f.tree, f.c()).ok());
        QStringList stored;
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
                (QList<QStringList> {{"P`", "P"},
                                     {"P`S`", "S", "k1", "7"},
                                     {"P`S`A`", "A", "k2", ""},
                                     {"P`S`A`B`", "B"},
                                     {"Q`", "Q"}}));
        EquipmentNode *s = f.node("P`S`");
        for (const char *into : {"P`S`", "P`S`A`B`"}) {
            QCOMPARE(CanPasteEquipment(s, f.node(into)).error().text(),
                     QStringLiteral(u"Нельзя добавлять узел сам в себя"));
            const auto refused = PasteEquipmentNode(f.tree, s, f.node(into), f.ops());
            QVERIFY(!refused);
            QCOMPARE(refused.error().text(), QStringLiteral(u"Нельзя добавлять узел сам в себя"));
        }
        QVERIFY(CanPasteEquipment(s, f.node("Q`")).ok());
        QCOMPARE(f.table().size(), 5);

        // Pasting beside the source: the copy gets S0; codes come along, groups do not.
        EquipmentNode *copy = PasteEquipmentNode(f.tree, s, f.node("P`"), f.ops()).valueOr(nullptr);
        QVERIFY(copy);
        QCOMPARE(copy->identifier(), QStringLiteral("S0"));
        QCOMPARE(f.table(),
                 sorted({"P`S0`A`B`|B|P`S`A`B`|<null>|<null>",
                         "P`S0`A`|A|P`S`A`|k2|<null>",
                         "P`S0`|S|P`S`|k1|<null>",
                         "P`S`A`B`|B|<null>|<null>|<null>",
                         "P`S`A`|A|<null>|k2|<null>",
                         "P`S`|S|<null>|k1|7",
                         "P`|P|<null>|<null>|<null>",
                         "Q`|Q|<null>|<null>|<null>"}));
        QCOMPARE(f.node("P`S0`A`B`")->parent(), f.node("P`S0`A`"));
        QCOMPARE(f.node("P`S0`A`B`")->imageIndex, 3);
        QCOMPARE(f.dataset().size(), 8);

        // Into another branch: the source keeps its identifier there.
        QVERIFY(
            PasteEquipmentNode(f.tree, f.node("P`S`A`"), f.node("Q`"), f.ops()).valueOr(nullptr));
        QVERIFY(f.node("Q`A`B`"));
        QCOMPARE(f.node("Q`A`B`")->info.FullDescription, QStringLiteral("Q`A`B`"));
    }
};

QTEST_GUILESS_MAIN(TestEquipmentEdit)
#include "tst_equipmentedit.moc"
