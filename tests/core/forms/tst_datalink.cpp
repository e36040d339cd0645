/*
 * Tests FieldDataLink bound to an in-memory Dataset through a FormDataSource. They cover reading
 * the current record's field as the cursor moves, writing typed text into the edit buffer, losing
 * the dataset, and converting text to a field's type with convertFieldText. fill() builds the same
 * three-record dataset for the first three tests, and each test wires dataset, source and link
 * before checking.
 */
#include "core/forms/datalink.h"

#include <QSignalSpy>
#include <QTest>

using namespace forms;

namespace {

/// Three records: NAME (text), N (integer), LOCKED (read-only), the lookup
/// field E_OBJECT over OBJECT.
void fill(Dataset &ds)
{
    // readOnly and calculated are set on the field descriptors before defineFields, so the dataset
    // is built with them.
    DatasetField locked = DatasetField::of(QStringLiteral("LOCKED"), QMetaType::QString);
    locked.readOnly = true;
    DatasetField lookup = DatasetField::of(QStringLiteral("E_OBJECT"), QMetaType::QString);
    // E_OBJECT is a calculated lookup keyed by OBJECT. The link tests expect it to be unmodifiable
    // itself, while its key field can be set through setKeyValue.
    lookup.lookupKeyField = QStringLiteral("OBJECT");
    lookup.calculated = true;
    ds.defineFields({DatasetField::of(QStringLiteral("NAME"), QMetaType::QString),
                     DatasetField::of(QStringLiteral("N"), QMetaType::Int),
                     locked,
                     DatasetField::of(QStringLiteral("OBJECT"), QMetaType::QString),
                     lookup});
    // The third record never gets a NAME, so its NAME stays null; showsAndFollowsTheCursor reads
    // that as an empty display text.
    const QStringList names = {QStringLiteral(u"Первая"), QStringLiteral(u"Вторая"), QString()};
    for (int i = 0; i < names.size(); ++i) {
        // Each record goes through append, assign and post. A failing QVERIFY here returns only
        // from fill, not from the calling test.
        QVERIFY(ds.append().ok());
        if (!names[i].isEmpty())
            QVERIFY(ds.assign(QStringLiteral("NAME"), names[i]).ok());
        QVERIFY(ds.assign(QStringLiteral("N"), i + 1).ok());
        // This QVERIFY requires assign to accept the read-only LOCKED field; read-only only stops
        // the link's edits later.
        QVERIFY(ds.assign(QStringLiteral("LOCKED"), QStringLiteral("x")).ok());
        QVERIFY(ds.post().ok());
    }
    // The cursor is left on the first record, which each test's first display check assumes.
    ds.first();
}

} // namespace

class TestDataLink : public QObject
{
    Q_OBJECT
private slots:
    void showsAndFollowsTheCursor()
    {
        Dataset ds(QStringLiteral("GRQuery"));
        fill(ds);
        FormDataSource source;
        source.setDataset(&ds);
        FieldDataLink link;
        // The spy is attached before binding. Only differences in its count are compared, so extra
        // emissions from binding do not matter.
        QSignalSpy shown(&link, &FieldDataLink::recordChanged);
        link.setDataSource(&source);
        link.setFieldName(QStringLiteral("name")); // field names ignore case
        QVERIFY(link.isActive());
        QCOMPARE(link.displayText(), QStringLiteral(u"Первая"));
        // The checks use > rather than an exact count, so any number of recordChanged emissions
        // per move passes.
        const int before = int(shown.count());
        ds.next();
        QVERIFY(shown.count() > before);
        QCOMPARE(link.displayText(), QStringLiteral(u"Вторая"));
        ds.next();
        // On the third record NAME was never assigned, so the value is null and the display text
        // is empty.
        QVERIFY(link.value().isNull());
        QCOMPARE(link.displayText(), QString());

        // A disabled source tells nothing until enabled again.
        source.setEnabled(false);
        const int quiet = int(shown.count());
        ds.first();
        QCOMPARE(int(shown.count()), quiet);
        source.setEnabled(true);
        // Re-enabling alone must emit recordChanged and show the record the cursor reached while
        // the source was disabled.
        QVERIFY(shown.count() > quiet);
        QCOMPARE(link.displayText(), QStringLiteral(u"Первая"));

        // An unknown field name leaves the link inactive, and setText is then refused.
        link.setFieldName(QStringLiteral("NOSUCH"));
        QVERIFY(!link.isActive());
        QVERIFY(!link.setText(QStringLiteral("x")));
    }

    // Typing into a browsed record puts the dataset into edit state and
    // writes the edit buffer; read-only fields and datasets take nothing.
    void writesTheEditBuffer()
    {
        Dataset ds(QStringLiteral("GRQuery"));
        fill(ds);
        FormDataSource source;
        source.setDataset(&ds);
        FieldDataLink name, n, locked, equipment;
        // Each pair holds a link pointer and a field name, binding all four links to the same
        // source.
        for (auto [link, field] : {std::pair(&name, "NAME"),
                                   std::pair(&n, "N"),
                                   std::pair(&locked, "LOCKED"),
                                   std::pair(&equipment, "E_OBJECT")}) {
            link->setDataSource(&source);
            link->setFieldName(QLatin1String(field));
        }
        QVERIFY(name.canModify());
        QVERIFY(!locked.canModify());
        QVERIFY(!equipment.canModify());
        // The lookup field itself is not editable, but keyField reaches its key field OBJECT,
        // which setKeyValue can write.
        QVERIFY(equipment.canModifyKey());
        QCOMPARE(equipment.keyField()->name, QStringLiteral("OBJECT"));

        // The first setText on a browsed record moves the dataset to Edit. Auto-edit is on here,
        // as the later toggle shows.
        QVERIFY(name.setText(QStringLiteral(u"Новая")));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        // Blanks around an integer are accepted: " 42 " stores 42.
        QVERIFY(n.setText(QStringLiteral(" 42 ")));
        QCOMPARE(ds.value(QStringLiteral("N")), QVariant(42));
        // Empty text stores null, not an empty string.
        QVERIFY(name.setText(QString()));
        QVERIFY(ds.value(QStringLiteral("NAME")).isNull());
        // Text that does not convert is refused and leaves the previous value 42 in place.
        QVERIFY(!n.setText(QStringLiteral("4x")));
        QCOMPARE(ds.value(QStringLiteral("N")), QVariant(42));
        QVERIFY(!locked.setText(QStringLiteral("y")));
        QVERIFY(equipment.setKeyValue(QStringLiteral(u"ПС1`")));
        QCOMPARE(ds.text(QStringLiteral("OBJECT")), QStringLiteral(u"ПС1`"));
        // cancel discards the edit buffer, so the posted name comes back.
        ds.cancel();
        QCOMPARE(ds.text(QStringLiteral("NAME")), QStringLiteral(u"Первая"));

        // Without auto-edit a browsed record is not changed.
        source.setAutoEdit(false);
        QVERIFY(!name.canModify());
        QVERIFY(!name.setText(QStringLiteral("z")));
        QCOMPARE(ds.state(), Dataset::State::Browse);
        source.setAutoEdit(true);

        // A read-only dataset blocks edits even with auto-edit on, and the dataset stays in
        // Browse.
        ds.setReadOnly(true);
        QVERIFY(!name.canModify());
        QVERIFY(!name.setText(QStringLiteral("z")));
        QCOMPARE(ds.state(), Dataset::State::Browse);
    }

    void goneDataset()
    {
        FormDataSource source;
        FieldDataLink link;
        link.setDataSource(&source);
        link.setFieldName(QStringLiteral("NAME"));
        {
            // The dataset lives only in this block. The checks after it rely on source and link
            // noticing its destruction without any further call.
            Dataset ds(QStringLiteral("tmp"));
            fill(ds);
            source.setDataset(&ds);
            QVERIFY(link.isActive());
        }
        QVERIFY(!link.isActive());
        QVERIFY(!link.canModify());
        QVERIFY(link.value().isNull());
    }

    void convert_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected"); // invalid: refused
        // A QVariant built from a QMetaType is valid but null, so this row expects success with a
        // null value, not a refusal.
        QTest::addRow("empty is null")
            << int(QMetaType::Int) << QString() << QVariant(QMetaType(QMetaType::Int));
        QTest::addRow("integer") << int(QMetaType::Int) << QStringLiteral("-7") << QVariant(-7);
        QTest::addRow("not an integer")
            << int(QMetaType::Int) << QStringLiteral("7.5") << QVariant();
        // For doubles, both comma and point are accepted as the decimal separator.
        QTest::addRow("decimal comma")
            << int(QMetaType::Double) << QStringLiteral("2,5") << QVariant(2.5);
        QTest::addRow("decimal point")
            << int(QMetaType::Double) << QStringLiteral("2.5") << QVariant(2.5);
        // The text True converts to true.
        QTest::addRow("boolean") << int(QMetaType::Bool) << QStringLiteral("True")
                                 << QVariant(true);
        QTest::addRow("iso date-time")
            << int(QMetaType::QDateTime) << QStringLiteral("2024-03-12 10:15:00")
            << QVariant(QDateTime(QDate(2024, 3, 12), QTime(10, 15)));
        QTest::addRow("no date") << int(QMetaType::QDateTime) << QStringLiteral("soon")
                                 << QVariant();
        // String fields keep the text as typed, blanks included.
        QTest::addRow("text kept")
            << int(QMetaType::QString) << QStringLiteral(" a ") << QVariant(QStringLiteral(" a "));
    }
    void convert()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        DatasetField f = DatasetField::of(QStringLiteral("F"), QMetaType::Type(type));
        // The display label is set so that a refusal message can be checked for the field's name.
        f.displayLabel = QStringLiteral(u"Поле");
        const Result<QVariant> v = convertFieldText(f, text);
        // In refused rows, the error message must quote both the rejected text and the field's
        // label.
        if (!expected.isValid()) {
            QVERIFY(!v);
            QVERIFY(v.error().message.contains(text));
            QVERIFY(v.error().message.contains(QStringLiteral(u"Поле")));
            return;
        }
        QVERIFY(v);
        // Null rows check only that the result is null, not its type.
        if (expected.isNull()) {
            QVERIFY(v->isNull());
            return;
        }
        QCOMPARE(*v, expected);
    }
};

QTEST_GUILESS_MAIN(TestDataLink)
#include "tst_datalink.moc"
