/*
 * Checks the binary dataset snapshot format against a golden file. A sample dataset built in
 * memory must save to exactly the golden bytes. The golden bytes must load back with the expected
 * field types and values, and save to the same bytes again. Damaged or cut streams must be
 * refused. The helpers build the sample, read the golden file and patch one byte sequence in a
 * fresh copy of it for each damage case.
 */
#include "core/sql/dataset.h"
#include "core/sql/datasetstream.h"
#include "testsupport.h"

#include <QDateTime>
#include <QTest>
#include <QtEndian>

namespace {

/// The small snapshot of the golden file: every type of value, a text outside
/// Windows-1251, a date-time held as text, typed nulls and an empty byte
/// array, a Cyrillic field name and a calculated field that is not stored.
/// The golden file was written from the format description by a separate
/// program, not by this code.
void fillSample(Dataset &d)
{
    // Builds a field from a UTF-16 literal so the Cyrillic name keeps its exact characters; every
    // field without a declared width here gets a size of -1.
    auto field = [](const char16_t *name, QMetaType::Type type, int size) {
        return DatasetField::of(QString::fromUtf16(name), type, size);
    };
    const QList<DatasetField> fields = {field(u"RECID", QMetaType::Int, -1),
                                        field(u"FULLPATH", QMetaType::QString, 100),
                                        field(u"DATECREATE", QMetaType::QDateTime, -1),
                                        field(u"NUM", QMetaType::LongLong, 10),
                                        field(u"AMOUNT", QMetaType::Double, -1),
                                        field(u"DONE", QMetaType::Bool, -1),
                                        field(u"COMMENT", QMetaType::QString, -1),
                                        field(u"DAY", QMetaType::QDate, -1),
                                        field(u"AT", QMetaType::QTime, -1),
                                        field(u"DATA", QMetaType::QByteArray, -1),
                                        field(u"ПРИМ", QMetaType::QString, 20)};
    // A null QVariant that still carries its type, so each null in the rows keeps the type of its
    // column.
    auto null = [](QMetaType::Type t) { return QVariant(QMetaType(t)); };
    QList<QVariantList> rows;
    rows << QVariantList {1,
                          QStringLiteral("J`"),
                          QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15, 250)),
                          qlonglong(42),
                          1.5,
                          true,
                          QStringLiteral(u"Смена принята\r\nбез замечаний"),
                          QDate(2024, 3, 1),
                          QTime(23, 59, 59, 999),
                          QByteArray("\x00\xff\x41", 3),
                          QStringLiteral(u"№5")};
    // The second row mixes nulls of several types, a date-time given as text in DATECREATE and an
    // empty but non-null byte array, all of which the stream has to keep apart.
    rows << QVariantList {2,
                          null(QMetaType::QString),
                          QStringLiteral("2024-03-02T09:00:00.000"),
                          null(QMetaType::LongLong),
                          -0.1,
                          false,
                          QStringLiteral(u"Ω ☃"),
                          null(QMetaType::QDate),
                          null(QMetaType::QTime),
                          QByteArray(""),
                          null(QMetaType::QString)};
    // The calculated field and its hook are set before loadRows, so the hook fills S_STATE for
    // each row; the dataset then has 12 fields, of which only the 11 stored ones reach the stream.
    d.addCalculatedField(DatasetField::of(QStringLiteral("S_STATE"), QMetaType::QString, 150));
    d.setCalcHook([](Dataset &ds, int row) {
        ds.setCalculated(row, QStringLiteral("S_STATE"), QStringLiteral("looked up"));
    });
    d.loadRows(fields, rows);
}

QByteArray golden()
{
    // JADMIN_SOURCE_DIR is a string macro naming the source tree, so the golden file is read where
    // it lies.
    return testsupport::readFile(QStringLiteral(JADMIN_SOURCE_DIR)
                                 + QStringLiteral("/tests/data/records/record_snapshot_small.jds"));
}

/// The golden bytes with the one occurrence of `from` (hexadecimal) replaced by `to`.
QByteArray patched(const char *from, const char *to)
{
    QByteArray s = golden();
    const QByteArray f = QByteArray::fromHex(from);
    const qsizetype at = s.indexOf(f);
    // Requiring exactly one match keeps a patch from landing on the wrong bytes; qFatal ends the
    // whole run instead of failing a single data row.
    if (at < 0 || s.indexOf(f, at + 1) >= 0)
        qFatal("pattern %s is not in the golden file exactly once", from);
    // replace would change the stream length if `to` differed in size from `from`; every patch
    // used here keeps the size.
    return s.replace(at, f.size(), QByteArray::fromHex(to));
}

QByteArray le32(quint32 v)
{
    char b[4];
    // Writes v low byte first whatever the host byte order, e.g. 1 gives 01 00 00 00.
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

} // namespace

class TestDatasetStream : public QObject
{
    Q_OBJECT
private slots:
    void savesTheGoldenBytes()
    {
        Dataset d(QStringLiteral("sample"));
        fillSample(d);
        // 12 counts the calculated S_STATE field besides the 11 stored ones; the saved bytes must
        // still equal the golden file.
        QCOMPARE(d.fields().size(), 12);
        const QByteArray bytes = saveDatasetToStream(d);
        // Comparing the spaced hex texts makes a failure print both streams byte by byte.
        QCOMPARE(bytes.toHex(' '), golden().toHex(' '));
    }

    void loadsTheGoldenBytes()
    {
        Dataset original(QStringLiteral("sample"));
        fillSample(original);
        Dataset d(QStringLiteral("loaded"));
        const Status st = loadDatasetFromStream(golden(), d);
        QVERIFY2(st, qPrintable(st.error().text()));
        // The calculated field is not stored, so the loaded dataset has one field fewer than the
        // sample.
        QCOMPARE(d.fields().size(), 11);
        QCOMPARE(d.recordCount(), 2);
        // RECID, declared Int in the sample, is expected back as LongLong; every other type
        // matches its declaration.
        const QMetaType::Type types[] = {QMetaType::LongLong,
                                         QMetaType::QString,
                                         QMetaType::QDateTime,
                                         QMetaType::LongLong,
                                         QMetaType::Double,
                                         QMetaType::Bool,
                                         QMetaType::QString,
                                         QMetaType::QDate,
                                         QMetaType::QTime,
                                         QMetaType::QByteArray,
                                         QMetaType::QString};
        for (int c = 0; c < 11; ++c) {
            QCOMPARE(d.fields()[c].name, original.fields()[c].name);
            QCOMPARE(d.fields()[c].size, original.fields()[c].size);
            QCOMPARE(d.fields()[c].type.id(), int(types[c]));
            for (int r = 0; r < 2; ++r) {
                const QVariant want = original.value(r, c);
                const QVariant got = d.value(r, c);
                // Values are compared by nullness and then as text, because a loaded type can
                // differ from the sample's, as RECID's does.
                QVERIFY2(got.isNull() == want.isNull(), qPrintable(d.fields()[c].name));
                if (!want.isNull())
                    QCOMPARE(got.toString(), want.toString());
            }
        }
        // The date-time held as text stays text; every other value keeps its type.
        QCOMPARE(d.value(1, 2).typeId(), int(QMetaType::QString));
        // The milliseconds of the first row's date-time survive the round trip.
        QCOMPARE(d.value(0, 2).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15, 250)));
        // The byte array starts with a zero byte, so this also shows it is not cut at the first
        // zero.
        QCOMPARE(d.value(0, 9).toByteArray(), QByteArray("\x00\xff\x41", 3));
        // Saved again, the loaded dataset gives the same bytes.
        QCOMPARE(saveDatasetToStream(d), golden());
    }

    void keepsNothingOfAPreviousLoad()
    {
        Dataset d(QStringLiteral("loaded"));
        QVERIFY(loadDatasetFromStream(golden(), d));
        Dataset empty(QStringLiteral("empty"));
        // A one-field dataset with no rows is saved and loaded over the golden one; the counts
        // show no old fields or rows remain.
        empty.loadRows({DatasetField::of(QStringLiteral("A"), QMetaType::QString)}, {});
        QVERIFY(loadDatasetFromStream(saveDatasetToStream(empty), d));
        QCOMPARE(d.fields().size(), 1);
        QCOMPARE(d.recordCount(), 0);
    }

    void refusesDamage_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("why");
        const QByteArray g = golden();
        // Each row pairs a damaged stream with text that its error detail must contain.
        QTest::addRow("empty") << QByteArray() << "signature";
        QTest::addRow("other signature") << QByteArray("JDSX") + g.mid(4) << "signature";
        // The two bytes after the four-byte signature are replaced to give a version the loader
        // must reject.
        QTest::addRow("version 2")
            << g.left(4) + QByteArray::fromHex("0200") + g.mid(6) << "version 2";
        // A single extra zero byte after the last row must be refused, not ignored.
        QTest::addRow("byte after the last row") << g + QByteArray(1, '\0') << "1 bytes after";
        // The row count 2 and the first row's RECID tag.
        QTest::addRow("unknown value tag")
            << patched("0200000002010000", "020000000a010000") << "value 1 of row 1";
        QTest::addRow("row count past the end")
            << patched("0200000002010000", "ffffff7f02010000") << "row count";
        // DONE of the first row, then the tag and length of its COMMENT.
        QTest::addRow("boolean of 2")
            << patched("0101041c000000", "0102041c000000") << "value 6 of row 1";
        // AT of the first row: 23:59:59.999.
        QTest::addRow("time of 24 hours")
            << patched("08ff5b2605", "08005c2605") << "value 9 of row 1";
        // The name and type of the first field.
        QTest::addRow("text length past the end")
            << patched("04050000005245434944", "04ffffffff5245434944") << "field 1";
        QTest::addRow("wide text as a field type")
            << patched("524543494402", "524543494405") << "field 1 has unknown type 5";
        // A hand-built stream of signature, four bytes from hex, a little-endian 1 and one zero
        // byte, which must be rejected as rows without fields.
        QTest::addRow("rows without fields")
            << QByteArray("JDST") + QByteArray::fromHex("01000000") + le32(1) + QByteArray(1, '\0')
            << "rows without fields";
    }
    void refusesDamage()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, why);
        Dataset d(QStringLiteral("loaded"));
        // Loading the golden file first leaves d open, so the last check shows a failed load
        // closes it instead of keeping the previous contents.
        QVERIFY(loadDatasetFromStream(golden(), d));
        const Status st = loadDatasetFromStream(stream, d);
        QVERIFY(!st);
        // Every damage gives the same fixed message; only the detail tells where the stream broke.
        QCOMPARE(st.error().message, QStringLiteral(u"Снимок записи повреждён"));
        QVERIFY2(st.error().detail.contains(why), qPrintable(st.error().detail));
        QVERIFY(!d.isOpen());
    }

    // Every cut of a valid stream is refused, never read past its end.
    void refusesEveryTruncation()
    {
        const QByteArray g = golden();
        Dataset d(QStringLiteral("loaded"));
        // n runs up to one byte short of the full length, and each prefix is passed as a view of
        // exactly n bytes.
        for (qsizetype n = 0; n < g.size(); ++n) {
            const QByteArray cut = g.left(n);
            QVERIFY2(!loadDatasetFromStream(QByteArrayView(cut.constData(), n), d),
                     qPrintable(QString::number(n)));
        }
    }
};

QTEST_GUILESS_MAIN(TestDatasetStream)
#include "tst_datasetstream.moc"
