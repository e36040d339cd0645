/*
 * Tests the helpers that classify record fields and choose display names, and autoColumns, which
 * turns a list of record fields into grid column components. The describe helper flattens each
 * produced column into one colon-separated string. That lets a whole column list be checked with a
 * single QStringList comparison, and a mismatch shows exactly which column and which property
 * differ.
 */
#include "core/formdesign/autocolumns.h"

#include <QTest>

using namespace formdesign;

namespace {

// Each string is name:class:FieldName:Caption:Width:BandIndex:access, where access is "ro" when
// DisableEditor is set and "rw" otherwise. Expected strings in createAutomatically must keep this
// order.
QStringList describe(const std::vector<std::unique_ptr<dfm::Component>> &cols)
{
    QStringList out;
    for (const auto &c : cols) {
        const dfm::PropertyList &p = c->properties();
        // The first arg call fills %1 to %4 with the four strings, and each chained arg then fills
        // the next placeholder, %5 to %7.
        out << QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
                   .arg(c->name(), c->className(), p.string(u"FieldName"), p.string(u"Caption"))
                   .arg(p.integer(u"Width"))
                   .arg(p.integer(u"BandIndex"))
                   .arg(p.boolean(u"DisableEditor") ? QStringLiteral("ro") : QStringLiteral("rw"));
    }
    return out;
}

} // namespace

class TestAutoColumns : public QObject
{
    Q_OBJECT
private slots:
    void helpers()
    {
        const QStringList fields {QStringLiteral("STATE"),
                                  QStringLiteral("S_STATE"),
                                  QStringLiteral("OBJECT"),
                                  QStringLiteral("E_OBJECT"),
                                  QStringLiteral("NUM")};
        // STATE has a twin here because S_STATE is listed. OBJECT does not, even though E_OBJECT
        // is listed. The lowercase "object" and NUM have none either.
        QVERIFY(HasLookupTwin(QStringLiteral("STATE"), fields));
        QVERIFY(!HasLookupTwin(QStringLiteral("OBJECT"), fields));
        QVERIFY(!HasLookupTwin(QStringLiteral("object"), fields));
        QVERIFY(!HasLookupTwin(QStringLiteral("NUM"), fields));
        // The lookup is case-sensitive: "NUM" is found and "num" is not.
        QVERIFY(IsRecordField(QStringLiteral("NUM"), fields));
        QVERIFY(!IsRecordField(QStringLiteral("num"), fields));
        // The lambda gives a translation only for NUM and an empty string for anything else, so
        // the next calls show which names come from the callback and which do not.
        auto rus = [](const QString &f) {
            return f == QLatin1String("NUM") ? QStringLiteral(u"Номер") : QString();
        };
        // FULLDESCRIPTION gets "Журнал" even though the callback returns empty for it, so that
        // name is fixed inside FieldDisplayName. STATE has no translation and falls back to its
        // own field name.
        QCOMPARE(FieldDisplayName(QStringLiteral("FULLDESCRIPTION"), rus),
                 QStringLiteral(u"Журнал"));
        QCOMPARE(FieldDisplayName(QStringLiteral("NUM"), rus), QStringLiteral(u"Номер"));
        QCOMPARE(FieldDisplayName(QStringLiteral("STATE"), rus), QStringLiteral("STATE"));
    }

    void createAutomatically()
    {
        // Only DATECREATE carries the true flag, and it is the field that comes out split into a
        // date column and a time column.
        const QList<RecordField> fields {{QStringLiteral("RECID"), false},
                                         {QStringLiteral("DATECREATE"), true},
                                         {QStringLiteral("NUM"), false},
                                         {QStringLiteral("STATE"), false},
                                         {QStringLiteral("S_STATE"), false},
                                         {QStringLiteral("FULLPATH"), false},
                                         {QStringLiteral("OBJECT"), false},
                                         {QStringLiteral("E_OBJECT"), false},
                                         {QStringLiteral("FULLDESCRIPTION"), false}};
        auto display = [](const QString &key) {
            return FieldDisplayName(key, [](const QString &f) {
                return f == QLatin1String("DATECREATE") ? QStringLiteral(u"Дата создания")
                                                        : QString();
            });
        };
        // RECID, FULLPATH, STATE and OBJECT produce no column of their own. STATE and OBJECT show
        // up through S_STATE and E_OBJECT, captioned with the bare name. E_OBJECT becomes a
        // TdxEQColumn, FULLDESCRIPTION comes first even though it is last in the input, and every
        // column is width 70, band 0 and read-only.
        QCOMPARE(
            describe(autoColumns(fields, display)),
            (QStringList {
                QStringLiteral(u"ClFULLDESCRIPTION:TdxDBGridColumn:FULLDESCRIPTION:Журнал:70:0:ro"),
                QStringLiteral(
                    u"ClDATECREATEDate:TdxDateColumnEx:DATECREATE:Дата создания(дата):70:0:ro"),
                QStringLiteral(
                    u"ClDATECREATETime:TdxTimeColumnEx:DATECREATE:Дата создания(время):70:0:ro"),
                QStringLiteral(u"ClNUM:TdxDBGridColumn:NUM:NUM:70:0:ro"),
                QStringLiteral(u"ClS_STATE:TdxDBGridColumn:S_STATE:STATE:70:0:ro"),
                QStringLiteral(u"ClE_OBJECT:TdxEQColumn:E_OBJECT:OBJECT:70:0:ro"),
            }));
    }
};

QTEST_GUILESS_MAIN(TestAutoColumns)
#include "tst_autocolumns.moc"
