// The path tree shared by the journal and the equipment trees: links, node
// count, moves and copies as the item-model glue reports them to views.

#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

EquipmentNode *add(EquipmentTree &tree, EquipmentNode *parent, const QString &id)
{
    const QString path = (parent ? parent->info.FullPath : QString()) + id + QLatin1Char('`');
    return tree.appendNode(parent, {id, id, QString(), QString()}, TEQInfo {path, id, {}, {}});
}

/// Every node in traversal order, as "path@level#row".
QStringList walk(const EquipmentTree &tree)
{
    QStringList out;
    tree.forEach([&out](EquipmentNode *n) {
        out << u"%1@%2#%3"_s.arg(n->info.FullPath).arg(n->level()).arg(n->row());
    });
    return out;
}

} // namespace

class TestPathTree : public QObject
{
    Q_OBJECT
private slots:
    // Removing, moving and copying keep rows, levels and the node count in
    // step, and a model tester on the glue sees consistent notices.
    void editsKeepLinksAndModelConsistent()
    {
        EquipmentTree tree;
        EquipmentTreeModel model(tree, kEquipmentColumnCount, true);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        EquipmentNode *a = add(tree, nullptr, u"A"_s);
        EquipmentNode *b = add(tree, nullptr, u"B"_s);
        EquipmentNode *a1 = add(tree, a, u"A1"_s);
        add(tree, a, u"A2"_s);
        add(tree, a1, u"X"_s);
        QCOMPARE(tree.nodeCount(), 5);

        QVERIFY(!tree.moveNode(a, a1)); // into its own subtree
        QVERIFY(tree.moveNode(a1, b));
        QCOMPARE(walk(tree),
                 QStringList(
                     {u"A`@0#0"_s, u"A`A2`@1#0"_s, u"B`@0#1"_s, u"A`A1`@1#0"_s, u"A`A1`X`@2#0"_s}));
        QCOMPARE(model.rowCount(model.indexFromNode(a)), 1);
        QCOMPARE(model.indexFromNode(a1).parent(), model.indexFromNode(b));

        tree.removeNode(a);
        QCOMPARE(tree.nodeCount(), 3);
        QCOMPARE(walk(tree), QStringList({u"B`@0#0"_s, u"A`A1`@1#0"_s, u"A`A1`X`@2#0"_s}));
        QCOMPARE(b->row(), 0);

        EquipmentTree copy;
        EquipmentTreeModel copyModel(copy, 1, false);
        QAbstractItemModelTester copyTester(&copyModel,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&copyModel, &QAbstractItemModel::modelReset);
        copy.assign(tree);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(walk(copy), walk(tree));
        QCOMPARE(copy.nodeCount(), 3);

        tree.clear();
        QCOMPARE(tree.nodeCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    // The tree keeps its nodes' room for reuse: nodes removed and made again,
    // across more than one block of room, and a tree emptied and built again,
    // keep every record intact.
    void nodeRoomIsReused()
    {
        EquipmentTree tree;
        auto build = [&tree](int tops, const QString &tag) {
            for (int t = 0; t < tops; ++t) {
                EquipmentNode *top = add(tree, nullptr, tag + QString::number(t));
                for (int c = 0; c < 9; ++c)
                    add(tree, top, u"c"_s + QString::number(c));
            }
        };
        build(30, u"T"_s); // 300 nodes
        QCOMPARE(tree.nodeCount(), 300);
        tree.removeNode(tree.topLevelNode(3));
        tree.removeNode(tree.topLevelNode(10));
        build(2, u"N"_s); // into the room just given back
        QCOMPARE(tree.nodeCount(), 300);
        QCOMPARE(tree.topLevelNode(28)->info.FullPath, u"N0`"_s);
        QCOMPARE(tree.topLevelNode(29)->child(8)->info.FullPath, u"N1`c8`"_s);
        QCOMPARE(tree.topLevelNode(3)->info.FullPath, u"T4`"_s);
        QCOMPARE(tree.topLevelNode(3)->child(0)->parent(), tree.topLevelNode(3));

        for (int round = 0; round < 2; ++round) {
            tree.clear();
            QVERIFY(tree.isEmpty());
            build(40, u"R"_s);
        }
        QCOMPARE(tree.nodeCount(), 400);
        const QStringList nodes = walk(tree);
        QCOMPARE(nodes.size(), 400);
        QCOMPARE(nodes.first(), u"R0`@0#0"_s);
        QCOMPARE(nodes.last(), u"R39`c8`@1#8"_s);
    }

    // A node of another tree is not removed (and the count stays right).
    void foreignNodeIsLeftAlone()
    {
        EquipmentTree one;
        EquipmentTree other;
        add(one, nullptr, u"A"_s);
        EquipmentNode *b = add(other, nullptr, u"B"_s);
        one.removeNode(b);
        QCOMPARE(one.nodeCount(), 1);
        QCOMPARE(other.nodeCount(), 1);
    }

    // One find by path and one ancestor search serve both trees.
    void findsServeBothTrees()
    {
        JournalTree journals;
        JournalNode *j = journals.appendNode(nullptr, u"J"_s, TInfo {u"J`"_s, u"J`"_s, {}, {}});
        journals.appendNode(j, u"K"_s, TInfo {u"J`K`"_s, u"J`K`"_s, {}, {}});
        EquipmentTree equipment;
        EquipmentNode *e = add(equipment, nullptr, u"J"_s);
        QCOMPARE(FindNodeByPath(journals.firstNode(), u"J`K`"_s)->text, u"K"_s);
        QCOMPARE(FindAncestorOfPath(journals.firstNode()->child(0), u"J`Z`"_s), j);
        QCOMPARE(FindAncestorOfPath(e, u"J`Z`"_s), e);
        QCOMPARE(FindNodeByPath(equipment.firstNode(), u"J`K`"_s), nullptr);
    }

    // The rewrite takes, for each path, the first node in traversal order.
    void descriptionsTakeTheFirstNodeOfAPath()
    {
        JournalTree tree;
        JournalNode *a = tree.appendNode(nullptr, u"A"_s, TInfo {u"A`"_s, u"first`"_s, {}, {}});
        tree.appendNode(a, u"dup"_s, TInfo {u"B`"_s, u"second`"_s, {}, {}});
        tree.appendNode(nullptr, u"B"_s, TInfo {u"B`"_s, u"third`"_s, {}, {}});
        const PathDescriptions descriptions(tree);
        QCOMPARE(descriptions(u"A`"_s).value_or(QString()), u"first`"_s);
        QCOMPARE(descriptions(u"B`"_s).value_or(QString()), u"second`"_s);
        QVERIFY(!descriptions(u"C`"_s).has_value());
    }

    // Setting icons reaches nodes at every level, not only the top one.
    void iconsReachEveryLevel()
    {
        JournalTree tree;
        JournalNode *a = tree.appendNode(nullptr, u"A"_s, TInfo {u"A`"_s, u"A`"_s, {}, {}});
        JournalNode *b = tree.appendNode(a, u"B"_s, TInfo {u"A`B`"_s, u"A`B`"_s, {}, {}});
        SetTreeIcons(tree);
        JournalTreeModel model(tree);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        model.setNodeIcons({QIcon(), QIcon(), QIcon(pixmap)});
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].value<QModelIndex>(), model.indexFromNode(b));
        QVERIFY(!model.data(model.indexFromNode(b), Qt::DecorationRole).value<QIcon>().isNull());
    }
};

QTEST_MAIN(TestPathTree)
#include "tst_pathtree.moc"
