/*
 * Qt Test cases for the journal field helpers. They cover the Russian type text of each FieldType
 * and the mapping of SQL declarations and driver meta types to a FieldType and data size. They
 * also cover the name checks for extension tables and new fields, ADD COLUMN alterations built
 * from a dialect's token set, and field lists read back from real tables. tokensOf turns a
 * dialect's token set into the word pairs an alteration uses, and describe flattens a field list
 * into comparable strings. The database tests create and alter tables through StructureOps, then
 * read them back, so statement text and resulting columns are checked together.
 */
#include "core/fields/journalfields.h"
#include "core/journal/schema.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QSet>
#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Pairs each word of dialect 0's token set with the word at the same position in set, both split
// on ';'. words.value(i) gives an empty string when set is shorter. Passing dialect 0's own set
// pairs every word with itself.
TSQLWords tokensOf(const QString &set)
{
    TSQLWords t;
    const QStringList words = set.split(QLatin1Char(';'));
    const QStringList sql92 = dialectTokenSet(0).split(QLatin1Char(';'));
    for (int i = 0; i < sql92.size(); ++i)
        t.pairs.append({sql92[i], words.value(i)});
    return t;
}

/// "name|type text|size" per field.
QStringList describe(const QList<TableField> &fields)
{
    QStringList out;
    for (const TableField &f : fields)
        out << f.name + QLatin1Char('|') + f.typeText() + QLatin1Char('|') + f.sizeText();
    return out;
}

} // namespace

class TestJournalFields : public QObject
{
    Q_OBJECT
private slots:
    // The unknown text comes back for index 0 and also for 36 and -1, so FieldTypeText guards both
    // ends of its table. Several texts carry a doubled or trailing space that must be kept.
    void typeTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // The texts whose spacing is easy to lose, and the ends of the table.
        QTest::addRow("unknown") << 0 << QStringLiteral(u"Неизвестный");
        QTest::addRow("small integer") << 2 << QStringLiteral(u"Короткий целый  (2байта)");
        QTest::addRow("integer") << 3 << QStringLiteral(u"Целый  (4 байта)");
        QTest::addRow("word") << 4 << QStringLiteral(u"Целый  беззнаковый (2 байта)");
        QTest::addRow("float") << 6 << QStringLiteral(u"Действительный ");
        QTest::addRow("cursor") << 22 << QStringLiteral(u"Неподдерживаемый тип(Cursor)");
        QTest::addRow("guid") << 35 << QStringLiteral(u"Неподдерживаемый тип (Guid)");
        QTest::addRow("past the end") << 36 << QStringLiteral(u"Неизвестный");
        QTest::addRow("negative") << -1 << QStringLiteral(u"Неизвестный");
    }
    void typeTexts()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(FieldTypeText(type), text);
    }

    // Every index below kFieldTypeCount gives a different text, and Guid is the last of them.
    void typeTextsAreDistinct()
    {
        QSet<QString> seen;
        for (int i = 0; i < kFieldTypeCount; ++i)
            seen.insert(FieldTypeText(i));
        QCOMPARE(seen.size(), kFieldTypeCount);
        QCOMPARE(FieldTypeText(FieldType::Guid), FieldTypeText(kFieldTypeCount - 1));
    }

    void declarations_data()
    {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<bool>("autoIncrement");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        using T = FieldType;
        // Rows with autoInc get " auto" appended to their name, so the two int(11) rows have
        // distinct names.
        auto row = [](const char *d, T t, int size, bool autoInc = false) {
            QTest::addRow("%s%s", d, autoInc ? " auto" : "")
                << QString::fromLatin1(d) << autoInc << int(t) << size;
        };
        row("CHAR (10)", T::String, 10);
        row("char(50)", T::String, 50);
        row("varchar(255)", T::String, 255);
        row("CHAR", T::String, 0);
        row("nvarchar(20)", T::WideString, 20);
        row("smallint", T::Smallint, 2);
        // Unsigned changes the type: smallint(5) unsigned becomes Word, and int(10) unsigned below
        // widens to Largeint with 8 bytes.
        row("smallint(5) unsigned", T::Word, 2);
        // The argument decides here: tinyint(1) and bit(1) are Boolean, while tinyint(4) is
        // Smallint and bit(8) is Bytes of 8.
        row("tinyint(1)", T::Boolean, 1);
        row("tinyint(4)", T::Smallint, 2);
        row("int(11)", T::Integer, 4);
        row("INTEGER", T::Integer, 4);
        row("INT", T::Integer, 4);
        row("int(10) unsigned", T::Largeint, 8);
        row("bigint(20)", T::Largeint, 8);
        row("UNSIGNED BIG INT", T::Largeint, 8);
        row("int(11)", T::AutoInc, 4, true);
        row("BIT", T::Boolean, 1);
        row("bit(1)", T::Boolean, 1);
        row("bit(8)", T::Bytes, 8);
        row("BOOLEAN", T::Boolean, 1);
        row("FLOAT", T::Float, 8);
        row("double precision", T::Float, 8);
        row("decimal(10,2)", T::BCD, 10);
        row("money", T::Currency, 8);
        row("DATE", T::Date, 4);
        row("time", T::Time, 4);
        row("DATETIME", T::DateTime, 8);
        row("TIMESTAMP", T::DateTime, 8);
        row("varbinary(16)", T::VarBytes, 16);
        row("BLOB", T::Blob, 0);
        row("longblob", T::Blob, 0);
        row("LONGBINARY", T::Blob, 0);
        row("IMAGE", T::Blob, 0);
        // The second BLOB argument picks the type: 1 gives Memo, 2 Blob and 5 Graphic, all with
        // size 0.
        row("BLOB(0,1)", T::Memo, 0);
        row("BLOB(0,2)", T::Blob, 0);
        row("BLOB(0,5)", T::Graphic, 0);
        row("TEXT", T::Memo, 0);
        row("MEMO", T::Memo, 0);
        row("mediumtext", T::Memo, 0);
        row("uuid", T::Guid, 38);
        row("geometry", T::Unknown, 0);
        row("", T::Unknown, 0);
    }
    void declarations()
    {
        QFETCH(QString, declaration);
        QFETCH(bool, autoIncrement);
        QFETCH(int, type);
        QFETCH(int, size);
        const FieldType t = fieldTypeOfDeclaration(declaration, autoIncrement);
        QCOMPARE(int(t), type);
        const DeclaredType d = DeclaredType::parse(declaration);
        // The first declared argument, or -1 when there is none, goes to fieldDataSize. String
        // types take it as the size, so "CHAR" gives 0 and varchar(255) gives 255; decimal(10,2)
        // gives 10. Types of fixed width return their own size.
        QCOMPARE(fieldDataSize(t, d.arguments.isEmpty() ? -1 : d.arguments.first()), size);
    }

    // A driver's meta type maps to a FieldType; QByteArray gives Blob and an unknown meta type
    // gives Unknown.
    void driverTypes_data()
    {
        QTest::addColumn<int>("metaType");
        QTest::addColumn<int>("type");
        QTest::addRow("string") << int(QMetaType::QString) << int(FieldType::String);
        QTest::addRow("bytes") << int(QMetaType::QByteArray) << int(FieldType::Blob);
        QTest::addRow("int") << int(QMetaType::Int) << int(FieldType::Integer);
        QTest::addRow("ushort") << int(QMetaType::UShort) << int(FieldType::Word);
        QTest::addRow("longlong") << int(QMetaType::LongLong) << int(FieldType::Largeint);
        QTest::addRow("double") << int(QMetaType::Double) << int(FieldType::Float);
        QTest::addRow("datetime") << int(QMetaType::QDateTime) << int(FieldType::DateTime);
        QTest::addRow("none") << int(QMetaType::UnknownType) << int(FieldType::Unknown);
    }
    void driverTypes()
    {
        QFETCH(int, metaType);
        QFETCH(int, type);
        QCOMPARE(int(fieldTypeOfMetaType(QMetaType(metaType))), type);
    }

    // Both tests work on the type text, not the enum. In these rows the four integer types pass
    // both, a string allows a reference without being an integer, and the other types pass
    // neither.
    void typeTextTests_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("reference");
        using T = FieldType;
        for (T t : {T::Smallint, T::Integer, T::Word, T::AutoInc})
            QTest::addRow("%d", int(t)) << int(t) << true << true;
        QTest::addRow("string") << int(T::String) << false << true;
        for (T t : {T::Largeint, T::DateTime, T::Float, T::Memo, T::FixedChar, T::WideString})
            QTest::addRow("%d", int(t)) << int(t) << false << false;
    }
    void typeTextTests()
    {
        QFETCH(int, type);
        QFETCH(bool, integer);
        QFETCH(bool, reference);
        QCOMPARE(isIntegerTypeText(FieldTypeText(type)), integer);
        QCOMPARE(allowsReferenceTypeText(FieldTypeText(type)), reference);
    }

    // Table names: Latin letters, digits, '_' and '-' pass, while Cyrillic, space and the listed
    // punctuation get the Latin-letters warning. coretable, Mags and HISTORY are refused as
    // reserved; coretable in lower case is refused like the others. Eight characters pass and nine
    // are refused.
    void checkNames_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("warning");
        const QString latin = QStringLiteral(u"Имя таблицы должно содержать только буквы "
                                             u"латинского алфавита");
        const QString reserved = QStringLiteral(u"Недопустимое имя таблицы");
        for (const char *ok : {"EXT1", "a_b-1", "PERSONS", "ABCDEFGH"})
            QTest::addRow("table %s", ok)
                << true << QString::fromLatin1(ok) << QString() << QString();
        for (const QString &bad : {QStringLiteral(u"Таб1"),
                                   QStringLiteral("a b"),
                                   QStringLiteral("a.b"),
                                   QStringLiteral("a/b"),
                                   QStringLiteral("a%b"),
                                   QStringLiteral("a;b"),
                                   QStringLiteral("a{b")})
            QTest::addRow("table %s", qPrintable(bad)) << true << bad << QString() << latin;
        for (const char *name : {"coretable", "Mags", "HISTORY"})
            QTest::addRow("table %s", name)
                << true << QString::fromLatin1(name) << QString() << reserved;
        QTest::addRow("table of 9") << true << QStringLiteral("ABCDEFGHI") << QString()
                                    << QStringLiteral(u"Имя таблицы расширения не может быть "
                                                      u"длиннее 8 символов");

        // Field names: " NAME " passes, so surrounding blanks are ignored. An empty or blank name,
        // or an empty type text, gives the missing message. An inner blank or Cyrillic is invalid,
        // and 20 characters pass where 21 are refused.
        const QString type = QStringLiteral(u"Целый");
        const QString missing = QStringLiteral(u"Не задано имя или тип поля");
        QTest::addRow("field ok") << false << QStringLiteral(" NAME ") << type << QString();
        QTest::addRow("field of 20") << false << QString(20, QLatin1Char('F')) << type << QString();
        QTest::addRow("field empty") << false << QString() << type << missing;
        QTest::addRow("field blank") << false << QStringLiteral("   ") << type << missing;
        QTest::addRow("field without type")
            << false << QStringLiteral("NAME") << QString() << missing;
        QTest::addRow("field blank inside")
            << false << QStringLiteral("A B") << type << QStringLiteral(u"Имя поля не корректно");
        QTest::addRow("field cyrillic")
            << false << QStringLiteral(u"Поле") << type << QStringLiteral(u"Имя поля не корректно");
        QTest::addRow("field of 21") << false << QString(21, QLatin1Char('F')) << type
                                     << QStringLiteral(u"Имя поля не может быть длиннее 20 "
                                                       u"символов");
    }
    void checkNames()
    {
        QFETCH(bool, table);
        QFETCH(QString, name);
        QFETCH(QString, typeText);
        QFETCH(QString, warning);
        const Status st = table ? checkExtTableName(name) : checkNewFieldName(name, typeText);
        // An empty warning means the check must pass; otherwise the whole text must match and the
        // error must be a refusal.
        QCOMPARE(st.ok(), warning.isEmpty());
        if (!st) {
            QCOMPARE(st.error().text(), warning);
            QVERIFY(st.error().isRefusal());
        }
    }

    // index selects an entry of the add-field type list, and with size 12 the SQL-92 words give
    // the rows below; 7 is past the list and gives an empty type. Jet turns TEXT into MEMO and
    // BLOB into LONGBINARY. Paradox turns TEXT into BLOB(0,1), BLOB into BLOB(0,2) and BIT into
    // BOOLEAN.
    void addFieldTypes_data()
    {
        QTest::addColumn<QString>("tokens");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("type");
        const QString sql92 = dialectTokenSet(0);
        const QString jet = dialectTokenSet(1);
        const QString paradox = dialectTokenSet(3);
        QTest::addRow("string") << sql92 << QStringLiteral(" NAME ") << 0
                                << QStringLiteral("CHAR (12)");
        QTest::addRow("float") << sql92 << QStringLiteral("F") << 1 << QStringLiteral("FLOAT");
        QTest::addRow("integer") << sql92 << QStringLiteral("F") << 2 << QStringLiteral("INTEGER");
        QTest::addRow("datetime") << sql92 << QStringLiteral("F") << 3
                                  << QStringLiteral("DATETIME");
        QTest::addRow("bit") << sql92 << QStringLiteral("F") << 4 << QStringLiteral("BIT");
        QTest::addRow("text") << sql92 << QStringLiteral("F") << 5 << QStringLiteral("TEXT");
        QTest::addRow("blob") << sql92 << QStringLiteral("F") << 6 << QStringLiteral("BLOB");
        QTest::addRow("outside") << sql92 << QStringLiteral("F") << 7 << QString();
        QTest::addRow("jet text") << jet << QStringLiteral("NOTE") << 5 << QStringLiteral("MEMO");
        QTest::addRow("jet blob") << jet << QStringLiteral("F") << 6
                                  << QStringLiteral("LONGBINARY");
        // A replacement is never replaced again: TEXT gives BLOB(0,1), not
        // BLOB(0,2)(0,1).
        QTest::addRow("paradox text")
            << paradox << QStringLiteral("F") << 5 << QStringLiteral("BLOB(0,1)");
        QTest::addRow("paradox blob")
            << paradox << QStringLiteral("F") << 6 << QStringLiteral("BLOB(0,2)");
        QTest::addRow("paradox bit")
            << paradox << QStringLiteral("F") << 4 << QStringLiteral("BOOLEAN");
        // The field name keeps its letters whatever the dialect's words.
        QTest::addRow("name with a word")
            << jet << QStringLiteral("MYTEXT") << 5 << QStringLiteral("MEMO");
    }
    void addFieldTypes()
    {
        QFETCH(QString, tokens);
        QFETCH(QString, field);
        QFETCH(int, index);
        QFETCH(QString, type);
        // The size 12 shows only in the string type, as "CHAR (12)".
        const TableAlteration a
            = addFieldAlteration(QStringLiteral("EXT1"), field, index, 12, tokensOf(tokens));
        QCOMPARE(a.kind, TableAlteration::Kind::AddColumn);
        QCOMPARE(a.table, QStringLiteral("EXT1"));
        // The column is the trimmed field name, as the " NAME " row shows.
        QCOMPARE(a.column, field.trimmed());
        QCOMPARE(a.type, type);
    }

    // Checks the exact statement text sent, with quoted identifiers and a trailing space. The jet
    // words send MEMO for MYTEXT. The table is then read back as "ext1": RecID, created by
    // CreateUT, comes first, NAME keeps size 10, and MYTEXT reads as a memo of size 0.
    void statementSent()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        StructureOps ops(db.connection());
        QVERIFY(ops.CreateUT(QStringLiteral("EXT1")));
        QVERIFY(ops.AlterUT(addFieldAlteration(QStringLiteral("EXT1"),
                                               QStringLiteral("NAME"),
                                               0,
                                               10,
                                               tokensOf(dialectTokenSet(0))),
                            {},
                            {}));
        QCOMPARE(db.connection().lastStatement(),
                 QStringLiteral("ALTER TABLE \"EXT1\" ADD \"NAME\" CHAR (10) "));
        QVERIFY(ops.AlterUT(addFieldAlteration(QStringLiteral("EXT1"),
                                               QStringLiteral("MYTEXT"),
                                               5,
                                               10,
                                               tokensOf(dialectTokenSet(1))),
                            {},
                            {}));
        QCOMPARE(db.connection().lastStatement(),
                 QStringLiteral("ALTER TABLE \"EXT1\" ADD \"MYTEXT\" MEMO "));
        auto fields = tableFields(ops, QStringLiteral("ext1"));
        QVERIFY2(fields, qPrintable(fields.error().text()));
        QCOMPARE(describe(*fields),
                 QStringList({QStringLiteral(u"RecID|Целый  (4 байта)|4"),
                              QStringLiteral(u"NAME|Строковый|10"),
                              QStringLiteral(u"MYTEXT|Текст (Memo)|0")}));
    }

    void fieldsOfEachType_data() { testsupport::addServerRows(); }
    // On each server, one column F0 to F6 is added per add-field type with size 15 and the SQL-92
    // words. On read-back only the string keeps 15, and the other sizes come from their types. The
    // Extension role leaves out the RecID that CreateUT made.
    void fieldsOfEachType()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalTables(db.connection()));
        StructureOps ops(db.connection());
        QVERIFY(ops.CreateUT(QStringLiteral("EXT1")));
        const TSQLWords tokens = tokensOf(dialectTokenSet(0));
        for (int i = 0; i < addFieldTypeNames().size(); ++i) {
            const Status st = ops.AlterUT(
                addFieldAlteration(
                    QStringLiteral("EXT1"), QStringLiteral("F%1").arg(i), i, 15, tokens),
                {},
                {});
            QVERIFY2(st, qPrintable(st.error().text()));
        }

        auto ext = journalTableFields(ops, QStringLiteral("EXT1"), JournalTableRole::Extension);
        QVERIFY2(ext, qPrintable(ext.error().text()));
        QCOMPARE(describe(*ext),
                 QStringList({QStringLiteral(u"F0|Строковый|15"),
                              QStringLiteral(u"F1|Действительный |8"),
                              QStringLiteral(u"F2|Целый  (4 байта)|4"),
                              QStringLiteral(u"F3|Дата/Время|8"),
                              QStringLiteral(u"F4|Логический|1"),
                              QStringLiteral(u"F5|Текст (Memo)|0"),
                              QStringLiteral(u"F6|Двоичный объект (BLOB)|0")}));

        // The core table as the journals' grids list it: no FULLPATH, no RECID.
        auto core = journalTableFields(ops, QStringLiteral("CoreTable"), JournalTableRole::Core);
        QVERIFY2(core, qPrintable(core.error().text()));
        QCOMPARE(describe(*core),
                 QStringList({QStringLiteral(u"DATECREATE|Дата/Время|8"),
                              QStringLiteral(u"DATE1|Дата/Время|8"),
                              QStringLiteral(u"DATE2|Дата/Время|8"),
                              QStringLiteral(u"OBJECT|Строковый|50"),
                              QStringLiteral(u"COMMENT|Текст (Memo)|0"),
                              QStringLiteral(u"NUM|Целый  (4 байта)|4"),
                              QStringLiteral(u"STATE|Целый  (4 байта)|4")}));
        // An extension table lists FULLPATH when it has one; only RecID is left out.
        QVERIFY(run(db.connection(), QStringLiteral("ALTER TABLE EXT1 ADD FULLPATH CHAR (100)")));
        ext = journalTableFields(ops, QStringLiteral("EXT1"), JournalTableRole::Extension);
        QVERIFY(ext);
        // FULLPATH was added after F0 to F6, so it is listed last.
        QCOMPARE(ext->last().name, QStringLiteral("FULLPATH"));

        // A missing table and a name with a blank both give an error rather than an empty list.
        auto missing = tableFields(ops, QStringLiteral("NOSUCH"));
        QVERIFY(!missing);
        QVERIFY(!tableFields(ops, QStringLiteral("a b")));
    }

    void fieldExists_data() { testsupport::addServerRows(); }
    // Names match whatever their case, as object, RecId and Num do, but only whole, so OBJ and
    // OBJECTS do not; an empty name is not found. Each valueOr fallback is the opposite of the
    // expected answer, so a failed lookup fails the compare. A missing table gives an error.
    void fieldExists()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(createJournalTables(db.connection()));
        StructureOps ops(db.connection());
        const QString core = QStringLiteral("CoreTable");
        for (const char *name : {"OBJECT", "object", "RecId", "Num"})
            QCOMPARE(FieldExistsInTable(ops, core, QString::fromLatin1(name)).valueOr(false), true);
        for (const char *name : {"OBJ", "OBJECTS", ""})
            QCOMPARE(FieldExistsInTable(ops, core, QString::fromLatin1(name)).valueOr(true), false);
        QVERIFY(!FieldExistsInTable(ops, QStringLiteral("NOSUCH"), QStringLiteral("A")));
    }
};

// Runs the slots without a GUI application; the moc include is needed because this Q_OBJECT class
// is declared in the .cpp file.
QTEST_GUILESS_MAIN(TestJournalFields)
#include "tst_journalfields.moc"
