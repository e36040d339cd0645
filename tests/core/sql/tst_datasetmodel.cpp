#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {

/// N (int), T (text, "a"/"b"/"c" only), Hidden (invisible), Locked
/// (read-only), Data (binary); three rows.
void loadSample(Dataset &ds)
{
    DatasetField text = DatasetField::of(QStringLiteral("T"), QMetaType::QString);
    text.allowedValues = QStringLiteral("a\nb\nc");
    text.displayLabel = QStringLiteral(u"Текст");
    DatasetField hidden = DatasetField::of(QStringLiteral("Hidden"), QMetaType::Int);
    hidden.visible = false;
    DatasetField locked = DatasetField::of(QStringLiteral("Locked"), QMetaType::QString);
    locked.readOnly = true;
    ds.loadRows({DatasetField::of(QStringLiteral("N"), QMetaType::Int),
                 text,
                 hidden,
                 locked,
                 DatasetField::of(QStringLiteral("Data"), QMetaType::QByteArray)},
                {{1, QStringLiteral("a"), 10, QStringLiteral("x"), QByteArray("\x01")},
                 {2, QStringLiteral("b"), 20, QStringLiteral("y"), QByteArray()},
                 {3, QStringLiteral("c"), 30, QStringLiteral("z"), QByteArray()}});
}

QStringList headers(const DatasetModel &m)
{
    QStringList list;
    for (int c = 0; c < m.columnCount(); ++c)
        list << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return list;
}

} // namespace

class TestDatasetModel : public QObject
{
    Q_OBJECT
private slots:
    // The columns: visible fields, every field, or a list of fields with
    // captions (a field the dataset lacks shows nothing); none of the
    // dataset's own while it is closed.
    void columns()
    {
        Dataset ds(QStringLiteral("mem"));
        loadSample(ds);
        DatasetModel model(&ds);
        QCOMPARE(headers(model),
                 QStringList({QStringLiteral("N"),
                              QStringLiteral(u"Текст"),
                              QStringLiteral("Locked"),
                              QStringLiteral("Data")}));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3);
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("(BLOB)"));

        model.setFieldColumns(DatasetModel::FieldColumns::All);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.data(model.index(1, 2)).toInt(), 20);

        model.setColumns({{QStringLiteral("t"), QStringLiteral(u"Буква")},
                          {QStringLiteral("Missing"), QStringLiteral(u"Нет")},
                          {QStringLiteral("N"), QStringLiteral(u"Номер")}});
        QCOMPARE(headers(model),
                 QStringList(
                     {QStringLiteral(u"Буква"), QStringLiteral(u"Нет"), QStringLiteral(u"Номер")}));
        QCOMPARE(model.fieldOfColumn(0), 1);
        QCOMPARE(model.fieldOfColumn(1), -1);
        QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("c"));
        QVERIFY(!model.data(model.index(2, 1)).isValid());
        QVERIFY(!(model.flags(model.index(2, 1)) & Qt::ItemIsEditable));

        // Rows read again: the model follows (a reset, fields mapped anew).
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        ds.close();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 3);
        model.setFieldColumns(DatasetModel::FieldColumns::Visible);
        QCOMPARE(model.columnCount(), 0);
        loadSample(ds);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.rowCount(), 3);
    }

    // What may be edited: nothing under ReadOnly; otherwise a field that is
    // not read-only, calculated or binary, in a dataset that is not read-only.
    void editableCells_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("readOnlyDataset");
        QTest::addColumn<QList<bool>>("editable"); // N, T, Locked, Data
        const int readOnly = int(DatasetModel::EditPolicy::ReadOnly);
        const int atOnce = int(DatasetModel::EditPolicy::PostAtOnce);
        const int editRow = int(DatasetModel::EditPolicy::EditRow);
        QTest::newRow("read-only policy")
            << readOnly << false << QList<bool> {false, false, false, false};
        QTest::newRow("post at once") << atOnce << false << QList<bool> {true, true, false, false};
        QTest::newRow("edit row") << editRow << false << QList<bool> {true, true, false, false};
        QTest::newRow("read-only dataset")
            << atOnce << true << QList<bool> {false, false, false, false};
    }
    void editableCells()
    {
        QFETCH(int, policy);
        QFETCH(bool, readOnlyDataset);
        QFETCH(QList<bool>, editable);
        Dataset ds(QStringLiteral("mem"));
        loadSample(ds);
        ds.setReadOnly(readOnlyDataset);
        DatasetModel model(&ds, DatasetModel::EditPolicy(policy));
        for (int c = 0; c < editable.size(); ++c)
            QCOMPARE(bool(model.flags(model.index(0, c)) & Qt::ItemIsEditable), editable[c]);
    }

    // Post at once: a browsed row is written at once; the row being edited
    // through a navigator takes the cell into its buffer; a pending other
    // row is posted first, not lost.
    void postAtOnce()
    {
        Dataset ds(QStringLiteral("mem"));
        loadSample(ds);
        DatasetModel model(&ds);
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("c")));
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.value(1, 1).toString(), QStringLiteral("c"));

        QVERIFY(ds.moveTo(0));
        QVERIFY(ds.edit());
        QVERIFY(model.setData(model.index(0, 0), 7));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QVERIFY(model.setData(model.index(0, 1), QStringLiteral("b")));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(model.data(model.index(0, 0)).toInt(), 7);

        QVERIFY(model.setData(model.index(2, 0), 9));
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.value(0, 0).toInt(), 7);
        QCOMPARE(ds.value(0, 1).toString(), QStringLiteral("b"));
        QCOMPARE(ds.value(2, 0).toInt(), 9);

        // An emptied number becomes NULL.
        QVERIFY(model.setData(model.index(2, 0), QString()));
        QVERIFY(ds.value(2, 0).isNull());
    }

    // Edit row: the cell puts its row in edit state and stays in the buffer;
    // a second cell of the same row keeps the first.
    void editRow()
    {
        Dataset ds(QStringLiteral("mem"));
        loadSample(ds);
        DatasetModel model(&ds, DatasetModel::EditPolicy::EditRow);
        QVERIFY(model.setData(model.index(1, 0), 5));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("a")));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(ds.value(QStringLiteral("N")).toInt(), 5);
        QVERIFY(ds.post());
        QCOMPARE(ds.value(1, 0).toInt(), 5);
        QCOMPARE(ds.value(1, 1).toString(), QStringLiteral("a"));
    }

    // A refused edit is announced once, kept as the last error, and leaves
    // the stored values as they were; an input hook may convert or refuse
    // before the dataset is touched; a cell hook answers roles first.
    void errorsAndHooks()
    {
        Dataset ds(QStringLiteral("mem"));
        loadSample(ds);
        DatasetModel model(&ds);
        QSignalSpy failed(&model, &DatasetModel::editFailed);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("zzz")));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!model.lastError().text().isEmpty());
        QCOMPARE(failed.at(0).at(0).value<Error>().text(), model.lastError().text());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.value(0, 1).toString(), QStringLiteral("a"));

        model.setEditPolicy(DatasetModel::EditPolicy::EditRow);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("zzz")));
        QCOMPARE(failed.count(), 2);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("a"));
        ds.cancel();
        model.setEditPolicy(DatasetModel::EditPolicy::PostAtOnce);

        model.setInputHook([](const DatasetField &, const QVariant &v) -> Result<QVariant> {
            if (v.toString() == QLatin1String("no"))
                return makeRefusal(QStringLiteral("refused"));
            return QVariant(v.toString().toLower());
        });
        QVERIFY(!model.setData(model.index(2, 1), QStringLiteral("no")));
        QCOMPARE(model.lastError().message, QStringLiteral("refused"));
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QVERIFY(model.setData(model.index(2, 1), QStringLiteral("B")));
        QCOMPARE(ds.value(2, 1).toString(), QStringLiteral("b"));

        model.setCellHook([](const QModelIndex &index, int role) -> std::optional<QVariant> {
            if (role == Qt::DisplayRole && index.column() == 0)
                return QStringLiteral("#%1").arg(index.row());
            return std::nullopt;
        });
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("#1"));
        QCOMPARE(model.data(model.index(1, 0), Qt::EditRole).toInt(), 2);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("b"));
    }

    // A write the server refuses (NULL in a NOT NULL column) is
    // cancelled and reported; the table and the dataset keep the old row.
    void serverRefusal_data() { addServerRows(); }
    void serverRefusal()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(QStringLiteral("CREATE TABLE T1 (NAME VARCHAR (5) NOT NULL, N INT)")));
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T1 VALUES ('abc', 1)")));
        Dataset ds(QStringLiteral("T1"));
        ds.setConnection(&c);
        ds.setTable(QStringLiteral("T1"));
        QVERIFY(ds.open());
        DatasetModel model(&ds);
        QSignalSpy failed(&model, &DatasetModel::editFailed);
        QVERIFY(model.setData(model.index(0, 1), QStringLiteral("7")));
        QCOMPARE(
            c.select(QStringLiteral("SELECT N FROM T1"))->value(0, QStringLiteral("N")).toInt(), 7);
        // NULL into a NOT NULL column: refused by both servers.
        QVERIFY(!model.setData(model.index(0, 0), QVariant()));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.value(0, 0).toString(), QStringLiteral("abc"));
        QCOMPARE(c.select(QStringLiteral("SELECT NAME FROM T1"))->text(0, QStringLiteral("NAME")),
                 QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
