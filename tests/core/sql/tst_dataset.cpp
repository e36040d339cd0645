#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "testsupport.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

class TestDataset : public QObject
{
    Q_OBJECT
private slots:
    // Journal tables have no key: an edited row is found by its original
    // values, and only that one row changes, even beside an identical twin.
    void keylessWriteBack_data() { addServerRows(); }
    void keylessWriteBack()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(
            QStringLiteral("CREATE TABLE REFS (NAME CHAR (50), REFERENCETABLE CHAR (10), N INT)")));
        const QString quoted = QStringLiteral(u"Щит 'А' \"Б\" \\ 50%");
        for (const QVariantList &row : {QVariantList {quoted, QStringLiteral("R1"), 1},
                                        QVariantList {QStringLiteral("twin"), QVariant(), 2},
                                        QVariantList {QStringLiteral("twin"), QVariant(), 2}})
            QVERIFY(c.exec(QStringLiteral("INSERT INTO REFS VALUES (?, ?, ?)"), row));

        Dataset ds(QStringLiteral("Refs"));
        ds.setConnection(&c);
        ds.setSql(QStringLiteral("SELECT * FROM REFS ORDER BY N"));
        ds.setUpdateTable(QStringLiteral("REFS"));
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.text(QStringLiteral("NAME")), quoted);

        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(QStringLiteral("NAME"), QString(quoted + QStringLiteral(u" 'ещё'"))));
        QVERIFY(ds.post());
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(QStringLiteral("REFERENCETABLE"), QStringLiteral("T2")));
        QVERIFY(ds.post());

        auto rows = c.select(
            QStringLiteral("SELECT NAME, REFERENCETABLE FROM REFS ORDER BY N, REFERENCETABLE"));
        QVERIFY(rows.ok());
        QCOMPARE(rows->text(0, QStringLiteral("NAME")),
                 QString(quoted + QStringLiteral(u" 'ещё'")));
        QCOMPARE(rows->value(1, QStringLiteral("REFERENCETABLE")).isNull(), true);
        QCOMPARE(rows->text(2, QStringLiteral("REFERENCETABLE")), QStringLiteral("T2"));

        // A write the server sees as no change (CHAR drops trailing blanks)
        // still finds its row.
        QVERIFY(ds.moveTo(1));
        QCOMPARE(ds.text(QStringLiteral("REFERENCETABLE")), QStringLiteral("T2"));
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(QStringLiteral("REFERENCETABLE"), QStringLiteral("T2 ")));
        QVERIFY(ds.post());

        // Insert and delete go through the same identification.
        QVERIFY(ds.append());
        QVERIFY(ds.setValue(QStringLiteral("NAME"), QStringLiteral("new")));
        QVERIFY(ds.setValue(QStringLiteral("N"), 9));
        QVERIFY(ds.post());
        QVERIFY(ds.locate({QStringLiteral("name")}, {QStringLiteral("TWIN")}, Qt::CaseInsensitive));
        QVERIFY(ds.remove());
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS"))->count(), 3);
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS WHERE NAME='twin'"))->count(), 1);
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS WHERE N=9"))->count(), 1);

        // A row changed behind the dataset's back is not silently "saved".
        QVERIFY(c.exec(QStringLiteral("UPDATE REFS SET N = 5 WHERE NAME = 'new'")));
        QVERIFY(ds.locate({QStringLiteral("NAME")}, {QStringLiteral("new")}));
        QVERIFY(ds.edit());
        QVERIFY(ds.setValue(QStringLiteral("NAME"), QStringLiteral("lost")));
        QVERIFY(!ds.post());
        ds.cancel();
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS WHERE NAME='lost'"))->count(), 0);
    }

    // Rows read from a query are made on first use: text date-times become
    // date-times and calculated fields are computed once per row, and a row
    // read, edited or removed is the made one.  (Posting here stays in
    // memory: the dataset writes to no table.)
    void rowsMadeOnFirstUse_data() { addServerRows(); }
    void rowsMadeOnFirstUse()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.exec(QStringLiteral("CREATE TABLE T (N INT, D CHAR (30))")));
        QVERIFY(c.exec(QStringLiteral("INSERT INTO T VALUES (1, '2024-03-01 14:07:09'), (2, NULL), "
                                      "(3, '2023-12-31 08:00:00')")));
        Dataset ds(QStringLiteral("T"));
        ds.setConnection(&c);
        ds.defineFields({DatasetField::of(QStringLiteral("N"), QMetaType::Int),
                         DatasetField::of(QStringLiteral("D"), QMetaType::QDateTime)});
        ds.setSql(QStringLiteral("SELECT * FROM T ORDER BY N"));
        ds.addCalculatedField(DatasetField::of(QStringLiteral("TWICE"), QMetaType::Int));
        QList<int> calculated;
        ds.setCalcHook([&calculated](Dataset &d, int row) {
            calculated << row;
            d.setCalculated(
                row, QStringLiteral("TWICE"), d.sourceValue(row, QStringLiteral("N")).toInt() * 2);
        });
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 3);
        QVERIFY(calculated.isEmpty());
        QCOMPARE(ds.value(2, ds.fieldIndex(QStringLiteral("TWICE"))).toInt(), 6);
        QCOMPARE(ds.value(2, ds.fieldIndex(QStringLiteral("D"))),
                 QVariant(QDateTime(QDate(2023, 12, 31), QTime(8, 0))));
        QCOMPARE(calculated, QList<int> {2});
        QCOMPARE(ds.value(2, ds.fieldIndex(QStringLiteral("TWICE"))).toInt(), 6);
        QCOMPARE(calculated, QList<int> {2});
        // Editing the first row starts from its made values.
        QVERIFY(ds.moveTo(0));
        QVERIFY(ds.edit());
        QCOMPARE(ds.value(QStringLiteral("TWICE")).toInt(), 2);
        QCOMPARE(ds.value(QStringLiteral("D")),
                 QVariant(QDateTime(QDate(2024, 3, 1), QTime(14, 7, 9))));
        QVERIFY(ds.setValue(QStringLiteral("N"), 10));
        // Setting a value computes the edit buffer's calculated fields at once.
        QCOMPARE(ds.value(QStringLiteral("TWICE")).toInt(), 20);
        QVERIFY(ds.post());
        QCOMPARE(ds.value(QStringLiteral("TWICE")).toInt(), 20);
        // Removing a row not yet made keeps the others as they were made.
        QVERIFY(ds.moveTo(1));
        QVERIFY(ds.remove());
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.value(0, ds.fieldIndex(QStringLiteral("TWICE"))).toInt(), 20);
        // Row 0 made, its buffer after the value was set, and posted; the
        // removed row was never made.
        QCOMPARE(calculated, (QList<int> {2, 0, 0, 0}));
        QCOMPARE(ds.value(1, ds.fieldIndex(QStringLiteral("N"))).toInt(), 3);
        QCOMPARE(ds.value(1, ds.fieldIndex(QStringLiteral("TWICE"))).toInt(), 6);
    }

    void stateRulesAndFilter()
    {
        Dataset ds(QStringLiteral("mem"));
        DatasetField code = DatasetField::of(QStringLiteral("aCode"), QMetaType::Int);
        DatasetField value = DatasetField::of(QStringLiteral("aValue"), QMetaType::QString);
        value.allowedValues = QStringLiteral("a\nb");
        DatasetField locked = DatasetField::of(QStringLiteral("Locked"), QMetaType::QString);
        locked.readOnly = true;
        ds.defineFields({code, value, locked});
        QVERIFY(ds.isOpen());
        QVERIFY(!ds.setValue(QStringLiteral("aCode"), 1)); // not editing
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(ds.append());
            QVERIFY(ds.setValue(QStringLiteral("aCode"), i));
            QVERIFY(ds.setValue(QStringLiteral("aValue"),
                                i % 2 ? QStringLiteral("a") : QStringLiteral("b")));
            QVERIFY(ds.post());
        }
        QVERIFY(ds.edit());
        QVERIFY(!ds.setValue(QStringLiteral("aValue"), QStringLiteral("c")));
        QVERIFY(!ds.setValue(QStringLiteral("Locked"), QStringLiteral("x")));
        ds.cancel();
        QCOMPARE(ds.state(), Dataset::State::Browse);

        // A read-only dataset changes no row until it is writable again.
        ds.setReadOnly(true);
        QVERIFY(!ds.edit());
        QVERIFY(!ds.append());
        QVERIFY(!ds.remove());
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(ds.recordCount(), 4);
        ds.setReadOnly(false);
        QVERIFY(ds.edit());
        ds.cancel();

        ds.setFilter([](const Dataset &d, int row) {
            return d.sourceValue(row, QStringLiteral("aValue")).toString() == QLatin1String("b");
        });
        QCOMPARE(ds.recordCount(), 2);
        QStringList seen;
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.text(QStringLiteral("aCode"));
        QCOMPARE(seen, QStringList({QStringLiteral("2"), QStringLiteral("4")}));
        ds.setFilter({});
        QCOMPARE(ds.recordCount(), 4);

        DatasetModel model(&ds);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("aValue"));
        QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(model.setData(model.index(3, 1), QStringLiteral("a")));
        QVERIFY(!model.setData(model.index(3, 1), QStringLiteral("zzz")));
        QVERIFY(!model.lastError().text().isEmpty());
        QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("a"));
    }

    // The program's own fill-in of a row: memory only, through the filter's
    // row numbers, the cursor kept, views told; refused where an edit would be.
    void rowValueInMemory()
    {
        Dataset ds(QStringLiteral("mem"));
        DatasetField locked = DatasetField::of(QStringLiteral("Locked"), QMetaType::QString);
        locked.readOnly = true;
        ds.loadRows({DatasetField::of(QStringLiteral("N"), QMetaType::Int),
                     DatasetField::of(QStringLiteral("T"), QMetaType::QString),
                     locked},
                    {{1, QVariant(), QVariant()}, {2, QVariant(), QVariant()}});
        ds.setFilter([](const Dataset &d, int row) {
            return d.sourceValue(row, QStringLiteral("N")).toInt() == 2;
        });
        QSignalSpy changed(&ds, &Dataset::rowChanged);
        QVERIFY(ds.setRowValue(0, 1, QStringLiteral("x")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ds.recNo(), 0);
        QCOMPARE(ds.valueRef(0, 1).toString(), QStringLiteral("x"));
        QVERIFY(ds.sourceValue(0, QStringLiteral("T")).isNull());
        QCOMPARE(ds.sourceValue(1, QStringLiteral("T")).toString(), QStringLiteral("x"));
        QVERIFY(ds.valueRef(5, 1).isNull());
        QVERIFY(!ds.setRowValue(1, 1, QStringLiteral("y"))); // out of the filtered rows
        QVERIFY(!ds.setRowValue(0, 2, QStringLiteral("y"))); // read-only field
        QVERIFY(ds.edit());
        QVERIFY(!ds.setRowValue(0, 1, QStringLiteral("y")));
        ds.cancel();
        ds.setReadOnly(true);
        QVERIFY(!ds.setRowValue(0, 1, QStringLiteral("y")));
        QCOMPARE(ds.valueRef(0, 1).toString(), QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
