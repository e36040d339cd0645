/*
 * Tests for building an equipment tree from dataset rows, showing it through an item model, and
 * the helpers for images, user groups and identifiers. Most tests fill a dataset with rows from
 * the local row helper, load it into an EquipmentTree, then compare a text dump of the nodes or
 * query single nodes by path. Model checks run under QAbstractItemModelTester and count cellEdited
 * signals with a QSignalSpy. Steps inside one test build on earlier edits, moves and renames, so
 * their order matters.
 */
#include "core/equipment/equipmentcache.h"
#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/sql/dataset.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the name before the full description, while EquipmentRow takes them the other way round;
// full description, code and groups default to empty strings.
EquipmentRow row(const QString &path,
                 const QString &name,
                 const QString &full = {},
                 const QString &code = {},
                 const QString &groups = {})
{
    // Brace order has to match the EquipmentRow members: path, full description, name, code,
    // groups.
    return EquipmentRow {path, full, name, code, groups};
}

/// "name|identifier|code|groups|full description|image", one node a line,
/// indented by level.
QStringList dump(const EquipmentTree &tree)
{
    QStringList out;
    tree.forEach([&out](EquipmentNode *n) {
        // Indents two spaces per level, so a level-2 node starts with four spaces. The expected
        // lists show forEach gives each parent before its children.
        out << QString(n->level() * 2, QLatin1Char(' '))
                   + QStringList {n->name(),
                                  n->identifier(),
                                  n->cells[kColumnCode],
                                  n->cells[kColumnGroups],
                                  n->info.FullDescription,
                                  QString::number(n->imageIndex)}
                         .join(QLatin1Char('|'));
    });
    return out;
}

} // namespace

class TestEquipmentTree : public QObject
{
    Q_OBJECT
private slots:
    void load()
    {
        // The dataset name is only a label here; fillEquipmentDataset defines the columns and
        // rows.
        Dataset d(QStringLiteral("RefDSEQRef"));
        // Path order as the table is read; the stored descriptions of nested
        // rows do not count, an empty one is filled in the dataset.
        QVERIFY(fillEquipmentDataset(
                    d,
                    {row(QStringLiteral("PS`"),
                         QStringLiteral(u"ПС"),
                         QStringLiteral("stale`"),
                         QStringLiteral(" "),
                         QStringLiteral("1")),
                     row(QStringLiteral("PS`T1`"),
                         QStringLiteral(u"Т1"),
                         QString(),
                         QStringLiteral("110"),
                         QStringLiteral("2;3")),
                     row(QStringLiteral("PS`T1`V`"), QStringLiteral("V")),
                     row(QStringLiteral("PS`Z`"), QStringLiteral("Z"), QStringLiteral("x`")),
                     row(QStringLiteral("Q`R`"), QStringLiteral("orphan")),
                     row(QStringLiteral("R`"), QStringLiteral("R"))})
                    .ok());
        EquipmentTree tree;
        // The orphan "Q`R`" has no "Q`" row, so it lands at top level and its identifier joins
        // both levels into "QR". In the tree every description is rebuilt from the names, so
        // "stale`" and "x`" do not appear.
        QVERIFY(LoadEquipmentTree(tree, d).ok());
        QCOMPARE(dump(tree),
                 (QStringList {QStringLiteral(u"ПС|PS| |1|ПС`|0"),
                               QStringLiteral(u"  Т1|T1|110|2;3|ПС`Т1`|1"),
                               QStringLiteral(u"    V|V|||ПС`Т1`V`|2"),
                               QStringLiteral(u"  Z|Z|||ПС`Z`|1"),
                               QStringLiteral(u"orphan|QR|||orphan`|0"),
                               QStringLiteral(u"R|R|||R`|0")}));
        // FindNodeByPath searches from the first top-level node and matches info.FullPath.
        const EquipmentNode *t1 = FindNodeByPath(tree.firstNode(), QStringLiteral("PS`T1`"));
        QVERIFY(t1);
        QCOMPARE(t1->info.FullPath, QStringLiteral("PS`T1`"));
        QCOMPARE(t1->info.Code, QStringLiteral("110"));
        QCOMPARE(t1->info.UserGroups, QStringLiteral("2;3"));
        // Only the empty descriptions were filled in.
        const QList<EquipmentRow> after = equipmentDatasetRows(d);
        // Indices follow the fill order. Non-empty descriptions such as "stale`" and "x`" are kept
        // in the dataset, and only the empty ones take the rebuilt text.
        QCOMPARE(after[0].FullDescription, QStringLiteral("stale`"));
        QCOMPARE(after[1].FullDescription, QStringLiteral(u"ПС`Т1`"));
        QCOMPARE(after[3].FullDescription, QStringLiteral("x`"));
        QCOMPARE(after[4].FullDescription, QStringLiteral("orphan`"));

        // Reloading replaces; the tree of all equipment has its extra root.
        EquipmentLoadOptions all;
        // The extra root has an empty path and image 5, and all rows hang below it, so each level
        // is one deeper than before.
        all.allEquipmentRoot = true;
        // T1's groups "2;3" contain 3, so T1 is dropped. V then joins the nearest shown ancestor
        // PS, and its identifier takes in the skipped level, giving "T1V".
        all.hideFromGroup = 3;
        QVERIFY(LoadEquipmentTree(tree, d, all).ok());
        // One top-level node, because PS, orphan and R all sit under the extra root.
        QCOMPARE(tree.topLevelCount(), 1);
        QCOMPARE(dump(tree),
                 (QStringList {QStringLiteral(u" BСЁ ОБОРУДОВАНИЕ|||||5"),
                               QStringLiteral(u"  ПС|PS| |1|ПС`|0"),
                               // Т1 is hidden from group 3; V finds ПС as its parent.
                               QStringLiteral(u"    V|T1V|||ПС`V`|1"),
                               QStringLiteral(u"    Z|Z|||ПС`Z`|1"),
                               QStringLiteral(u"  orphan|QR|||orphan`|0"),
                               QStringLiteral(u"  R|R|||R`|0")}));
        QVERIFY(tree.firstNode()->info.FullPath.isEmpty());

        // A closed dataset gives an empty tree; a dataset without the columns an error.
        Dataset closed(QStringLiteral("x"));
        // A dataset with no fields gives success and an empty tree, and also clears what the
        // earlier load left in the tree.
        QVERIFY(LoadEquipmentTree(tree, closed).ok());
        QVERIFY(tree.isEmpty());
        Dataset wrong(QStringLiteral("y"));
        wrong.defineFields({DatasetField::of(QStringLiteral("A"), QMetaType::QString)});
        // A dataset whose only field is "A" lacks the equipment columns, so the load reports
        // failure.
        QVERIFY(!LoadEquipmentTree(tree, wrong).ok());
    }

    void identifierShownFromPath()
    {
        Dataset d(QStringLiteral("RefDSEQRef"));
        QVERIFY(fillEquipmentDataset(d,
                                     {row(QStringLiteral("PS`"), QStringLiteral("P")),
                                      row(QStringLiteral("PS`T1`"), QStringLiteral("T")),
                                      row(QStringLiteral("PS`T1`V`"), QStringLiteral("V"))})
                    .ok());
        EquipmentTree tree;
        // The model exists before the load, so it follows the tree as it fills. The true flag lets
        // cells be edited, unlike the picker model in treeAndModel.
        EquipmentTreeModel model(tree, kEquipmentColumnCount, true);
        QVERIFY(LoadEquipmentTree(tree, d).ok());
        EquipmentNode *t1 = FindNodeByPath(tree.firstNode(), QStringLiteral("PS`T1`"));
        EquipmentNode *v = FindNodeByPath(tree.firstNode(), QStringLiteral("PS`T1`V`"));
        QVERIFY(t1 && v);
        const QModelIndex t1Id = model.indexFromNode(t1, kColumnIdentifier);
        // The identifier is the part of the path left after the parent's path "PS`", so "T1".
        QCOMPARE(model.data(t1Id).toString(), QStringLiteral("T1"));
        QCOMPARE(v->cell(kColumnIdentifier), QStringLiteral("V"));

        // A typed identifier is what the node shows while its path is unchanged.
        QSignalSpy edited(&model, &EquipmentTreeModel::cellEdited);
        // An edit that changes the text emits cellEdited exactly once.
        QVERIFY(model.setData(t1Id, QStringLiteral("T9")));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(t1->identifier(), QStringLiteral("T9"));
        QCOMPARE(model.data(t1Id).toString(), QStringLiteral("T9"));
        // Typing the shown text again changes nothing.
        QVERIFY(model.setData(model.indexFromNode(v, kColumnIdentifier), QStringLiteral("V")));
        QCOMPARE(edited.size(), 1);

        // Once the paths below are written anew, each keeps its own identifier.
        t1->info.FullPath = QStringLiteral("PS`T9`");
        // The paths are written by hand here, and the typed identifiers survive.
        v->info.FullPath = QStringLiteral("PS`T9`V`");
        QCOMPARE(v->identifier(), QStringLiteral("V"));
        QCOMPARE(t1->identifier(), QStringLiteral("T9"));

        // The picker's copy shows the same texts.
        EquipmentTree copy;
        // assign copies the typed identifiers too, in the order forEach visits the nodes.
        copy.assign(tree);
        QStringList shown;
        copy.forEach([&shown](EquipmentNode *n) { shown << n->cell(kColumnIdentifier); });
        QCOMPARE(shown,
                 (QStringList {QStringLiteral("PS"), QStringLiteral("T9"), QStringLiteral("V")}));
    }

    void imageIndex_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("image");
        // The top level gives 0 and levels up to 7 give their own number.
        QTest::addRow("top") << 0 << false << 0;
        QTest::addRow("7") << 7 << false << 7;
        // Deeper levels do not keep growing: 8 and 15 give 1, and 14 gives 7.
        QTest::addRow("8") << 8 << false << 1;
        QTest::addRow("15") << 15 << false << 1;
        QTest::addRow("14") << 14 << false << 7;
        // With the all-equipment root, level 1 gives 0, and so does level 8.
        QTest::addRow("all, top equipment") << 1 << true << 0;
        QTest::addRow("all, 8") << 8 << true << 0;
    }
    void imageIndex()
    {
        QFETCH(int, level);
        QFETCH(bool, all);
        QFETCH(int, image);
        QCOMPARE(equipmentImageIndex(level, all), image);
    }

    void groups_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("merged");
        // A missing own list returns the other list unchanged, separators included.
        QTest::addRow("none of its own") << ""
                                         << "1; 2"
                                         << "1; 2";
        QTest::addRow("blank own counts as none") << " "
                                                  << "4"
                                                  << "4";
        // Space, comma and semicolon all separate words. Missing words are added after the own
        // text, each preceded by a comma.
        QTest::addRow("appends missing") << "1 3"
                                         << "1,2;3 4"
                                         << "1 3,2,4";
        QTest::addRow("nothing missing") << "2;1"
                                         << "1,2"
                                         << "2;1";
        // Words are compared whole, so "1" is not found inside "12".
        QTest::addRow("words, not digits") << "12"
                                           << "1"
                                           << "12,1";
        // The duplicate "6" in the other list is added only once.
        QTest::addRow("repeated word once") << "5"
                                            << "6 6"
                                            << "5,6";
    }
    void groups()
    {
        QFETCH(QString, own);
        QFETCH(QString, from);
        QFETCH(QString, merged);
        QCOMPARE(mergeGroups(own, from), merged);
        // groupsContain matches whole words, so 0 is found in " 0,12" but not inside "10;20".
        QVERIFY(groupsContain(QStringLiteral(" 0,12"), 0));
        QVERIFY(!groupsContain(QStringLiteral("10;20"), 0));
        // Leading blanks and empty pieces between separators are dropped.
        QCOMPARE(groupWords(QStringLiteral(" 1,,2 ;3")),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void treeAndModel()
    {
        EquipmentTree tree;
        EquipmentTreeModel model(tree, kEquipmentColumnCount, true);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy edited(&model, &EquipmentTreeModel::cellEdited);

        // Each call passes the parent (null for top level), the shown cells, the stored info, and
        // an optional level, given as 1 for children.
        EquipmentNode *a = tree.appendNode(
            nullptr,
            {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("")},
            {QStringLiteral("A`"), QStringLiteral("A`"), QStringLiteral("c"), QStringLiteral("")});
        EquipmentNode *b = tree.appendNode(
            nullptr,
            {QStringLiteral("B"), QStringLiteral("B"), QStringLiteral(""), QStringLiteral("")},
            {QStringLiteral("B`"), QStringLiteral("B`"), QStringLiteral(""), QStringLiteral("")});
        EquipmentNode *a1 = tree.appendNode(
            a,
            {QStringLiteral("A1"), QStringLiteral("A1"), QStringLiteral(""), QStringLiteral("7")},
            {QStringLiteral("A`A1`"),
             QStringLiteral("A`A1`"),
             QStringLiteral(""),
             QStringLiteral("7")},
            1);
        EquipmentNode *a2 = tree.appendNode(
            a,
            {QStringLiteral("A2"), QStringLiteral("A2"), QStringLiteral(""), QStringLiteral("")},
            {QStringLiteral("A`A2`"),
             QStringLiteral("A`A2`"),
             QStringLiteral(""),
             QStringLiteral("")},
            1);
        // The columns are name, identifier, code and groups, with kColumnGroups at index 3.
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral(u"Группы пользователей"));
        QCOMPARE(model.data(model.indexFromNode(a1, kColumnGroups)).toString(),
                 QStringLiteral("7"));
        // FullPathRole returns info.FullPath and not any cell.
        QCOMPARE(model.data(model.indexFromNode(a1), EquipmentTreeModel::FullPathRole).toString(),
                 QStringLiteral("A`A1`"));

        // An edit in place changes the column only and is announced once.
        QVERIFY(model.setData(model.indexFromNode(a1, kColumnName), QStringLiteral("X")));
        // Setting "X" a second time is not announced again, so the count stays 1.
        QVERIFY(model.setData(model.indexFromNode(a1, kColumnName), QStringLiteral("X")));
        QCOMPARE(edited.count(), 1);
        QCOMPARE(a1->name(), QStringLiteral("X"));
        // Renaming leaves the stored description untouched.
        QCOMPARE(a1->info.FullDescription, QStringLiteral("A`A1`"));

        // Moving keeps rows numbered and refuses a move into the own subtree.
        QVERIFY(!tree.moveNode(a, a1));
        QVERIFY(tree.moveNode(a1, b));
        // Taking a1 out of a moves a2 from row 1 up to row 0.
        QCOMPARE(a2->row(), 0);
        QCOMPARE(a1->parent(), b);
        QCOMPARE(a1->row(), 0);
        // A null parent appends at top level, after A and B.
        QVERIFY(tree.moveNode(a2, nullptr));
        QCOMPARE(tree.topLevelNode(2), a2);
        // The lookup ignores case. a2 keeps its old path "A`A2`" after the move.
        QVERIFY(equipmentPathExists(tree, QStringLiteral("a`a2`")));
        // The third argument excludes that node, so a2 does not match its own path.
        QVERIFY(!equipmentPathExists(tree, QStringLiteral("A`A2`"), a2));
        setEquipmentImages(tree, a2);
        QCOMPARE(a2->imageIndex, 0);
        // a1 now sits under B at level 1 and reports image 1.
        QCOMPARE(a1->imageIndex, 1);

        const std::unique_ptr<QMimeData> mime(model.mimeData({model.indexFromNode(a1)}));
        // The mime data holds the dragged node's full path under the model's own type.
        QCOMPARE(mime->data(EquipmentTreeModel::mimeType()), QByteArray("A`A1`"));

        // A copy is deep and independent; removing renumbers the siblings.
        EquipmentTree copy;
        // A one-column model built with false, used as the picker model.
        EquipmentTreeModel pickerModel(copy, 1, false);
        copy.assign(tree);
        QCOMPARE(copy.nodeCount(), 4);
        QCOMPARE(pickerModel.columnCount(), 1);
        // setData fails when the model was built with false.
        QVERIFY(!pickerModel.setData(pickerModel.index(0, 0), QStringLiteral("no")));
        // Removing A renumbers the top level: B becomes row 0 and a2 row 1.
        tree.removeNode(a);
        QCOMPARE(b->row(), 0);
        QCOMPARE(a2->row(), 1);
        // The copy still has all four nodes and the renamed "X", so assign made a deep copy.
        QCOMPARE(copy.nodeCount(), 4);
        QCOMPARE(FindNodeByPath(copy.firstNode(), QStringLiteral("A`A1`"))->name(),
                 QStringLiteral("X"));
        // clear leaves the tree with no nodes.
        tree.clear();
        QVERIFY(tree.isEmpty());
    }

    void identifier_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("identifier");
        QTest::addRow("top") << "A`"
                             << ""
                             << "A";
        // The parent path "A`" is cut off the front, and the rest loses its separator.
        QTest::addRow("nested") << "A`BC`"
                                << "A`"
                                << "BC";
        // With no parent every level stays, joined without separators.
        QTest::addRow("orphan keeps its levels") << "A`B`"
                                                 << ""
                                                 << "AB";
        // A path with no separator comes back as it is.
        QTest::addRow("no separator") << "A"
                                      << ""
                                      << "A";
    }
    void identifier()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, identifier);
        QCOMPARE(equipmentIdentifier(path, parent), identifier);
    }
};

// The tests run without a GUI application. The moc include below is needed because the QObject
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEquipmentTree)
#include "tst_equipmenttree.moc"
