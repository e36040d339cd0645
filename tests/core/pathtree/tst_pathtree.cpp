// The path tree shared by the journal and the equipment trees: links, node
// count, moves and copies as the item-model glue reports them to views.

#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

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
        out << QStringLiteral("%1@%2#%3").arg(n->info.FullPath).arg(n->level()).arg(n->row());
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
        EquipmentNode *a = add(tree, nullptr, QStringLiteral("A"));
        EquipmentNode *b = add(tree, nullptr, QStringLiteral("B"));
        EquipmentNode *a1 = add(tree, a, QStringLiteral("A1"));
        add(tree, a, QStringLiteral("A2"));
        add(tree, a1, QStringLiteral("X"));
        QCOMPARE(tree.nodeCount(), 5);

        QVERIFY(!tree.moveNode(a, a1)); // into its own subtree
        QVERIFY(tree.moveNode(a1, b));
        QCOMPARE(walk(tree),
                 QStringList({"A`@0#0", "A`A2`@1#0", "B`@0#1", "A`A1`@1#0", "A`A1`X`@2#0"}));
        QCOMPARE(model.rowCount(model.indexFromNode(a)), 1);
        QCOMPARE(model.indexFromNode(a1).parent(), model.indexFromNode(b));

        tree.removeNode(a);
        QCOMPARE(tree.nodeCount(), 3);
        QCOMPARE(walk(tree), QStringList({"B`@0#0", "A`A1`@1#0", "A`A1`X`@2#0"}));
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

    // A node of another tree is not removed (and the count stays right).
    void foreignNodeIsLeftAlone()
    {
        EquipmentTree one;
        EquipmentTree other;
        add(one, nullptr, QStringLiteral("A"));
        EquipmentNode *b = add(other, nullptr, QStringLiteral("B"));
        one.removeNode(b);
        QCOMPARE(one.nodeCount(), 1);
        QCOMPARE(other.nodeCount(), 1);
    }

    // One find by path and one ancestor search serve both trees.
    void findsServeBothTrees()
    {
        JournalTree journals;
        JournalNode *j
            = journals.appendNode(nullptr, QStringLiteral("J"), TInfo {"J`", "J`", {}, {}});
        journals.appendNode(j, QStringLiteral("K"), TInfo {"J`K`", "J`K`", {}, {}});
        EquipmentTree equipment;
        EquipmentNode *e = add(equipment, nullptr, QStringLiteral("J"));
        QCOMPARE(FindNodeByPath(journals.firstNode(), QStringLiteral("J`K`"))->text,
                 QStringLiteral("K"));
        QCOMPARE(FindAncestorOfPath(journals.firstNode()->child(0), QStringLiteral("J`Z`")), j);
        QCOMPARE(FindAncestorOfPath(e, QStringLiteral("J`Z`")), e);
        QCOMPARE(FindNodeByPath(equipment.firstNode(), QStringLiteral("J`K`")), nullptr);
    }

    // The rewrite takes, for each path, the first node in traversal order.
    void descriptionsTakeTheFirstNodeOfAPath()
    {
        JournalTree tree;
        JournalNode *a
            = tree.appendNode(nullptr, QStringLiteral("A"), TInfo {"A`", "first`", {}, {}});
        tree.appendNode(a, QStringLiteral("dup"), TInfo {"B`", "second`", {}, {}});
        tree.appendNode(nullptr, QStringLiteral("B"), TInfo {"B`", "third`", {}, {}});
        const PathDescriptions descriptions(tree);
        QCOMPARE(descriptions(QStringLiteral("A`")),
                 std::optional<QString>(QStringLiteral("first`")));
        QCOMPARE(descriptions(QStringLiteral("B`")),
                 std::optional<QString>(QStringLiteral("second`")));
        QCOMPARE(descriptions(QStringLiteral("C`")), std::nullopt);
    }

    // Setting icons reaches nodes at every level, not only the top one.
    void iconsReachEveryLevel()
    {
        JournalTree tree;
        JournalNode *a = tree.appendNode(nullptr, QStringLiteral("A"), TInfo {"A`", "A`", {}, {}});
        JournalNode *b = tree.appendNode(a, QStringLiteral("B"), TInfo {"A`B`", "A`B`", {}, {}});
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
