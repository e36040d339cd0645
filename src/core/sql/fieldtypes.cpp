/*
 * Maps the ways a column's type is described onto the FieldType categories, and maps type numbers
 * to display texts. DeclaredType::parse splits an SQL type declaration into base words, numeric
 * arguments and an unsigned flag; fieldTypeOfDeclaration uses it to pick a FieldType.
 * fieldTypeOfMetaType picks a FieldType from a Qt type instead. fieldDataSize gives each type's
 * byte size, and FieldTypeText together with the two text predicates works on the fixed display
 * texts indexed by type number.
 */
#include "core/sql/fieldtypes.h"

#include <QHash>
#include <QStringList>

QString FieldTypeText(int type)
{
    // The spacing is part of the texts (two blanks in three of them, a
    // trailing blank after "Действительный").
    static const QString texts[kFieldTypeCount] = {
        QStringLiteral(u"Неизвестный"),
        QStringLiteral(u"Строковый"),
        QStringLiteral(u"Короткий целый  (2байта)"),
        QStringLiteral(u"Целый  (4 байта)"),
        QStringLiteral(u"Целый  беззнаковый (2 байта)"),
        QStringLiteral(u"Логический"),
        QStringLiteral(u"Действительный "),
        QStringLiteral(u"Денежный"),
        QStringLiteral(u"Двоично-кодированный десятичный (BCD)"),
        QStringLiteral(u"Дата"),
        QStringLiteral(u"Время"),
        QStringLiteral(u"Дата/Время"),
        QStringLiteral(u"Фиксированное число байт (Bytes)"),
        QStringLiteral(u"Любое число байт"),
        QStringLiteral(u"Автоинкремент (32-битный целый)"),
        QStringLiteral(u"Двоичный объект (BLOB)"),
        QStringLiteral(u"Текст (Memo)"),
        QStringLiteral(u"Графическое поле"),
        QStringLiteral(u"Форматированный текст (FmtMemo)"),
        QStringLiteral(u"Поле Paradox OLE"),
        QStringLiteral(u"Поле dBase OLE"),
        QStringLiteral(u"Двоичное поле"),
        QStringLiteral(u"Неподдерживаемый тип(Cursor)"),
        QStringLiteral(u"Символьный"),
        QStringLiteral(u"Длинный строковый"),
        QStringLiteral(u"Длинное целое"),
        QStringLiteral(u"Неподдерживаемый тип (ADT)"),
        QStringLiteral(u"Неподдерживаемый тип (Array)"),
        QStringLiteral(u"Неподдерживаемый тип (REF)"),
        QStringLiteral(u"Неподдерживаемый тип (DataSet)"),
        QStringLiteral(u"Неподдерживаемый тип (OraBLOB)"),
        QStringLiteral(u"Неподдерживаемый тип (OraCLOB)"),
        QStringLiteral(u"Неподдерживаемый тип (Variant)"),
        QStringLiteral(u"Неподдерживаемый тип (Interface)"),
        QStringLiteral(u"Неподдерживаемый тип (Dispatch)"),
        QStringLiteral(u"Неподдерживаемый тип (Guid)"),
    };
    // Any number out of range, negative ones included, falls back to the first text; for example,
    // type -1 or kFieldTypeCount gives texts[0].
    return type >= 0 && type < kFieldTypeCount ? texts[type] : texts[0];
}

DeclaredType DeclaredType::parse(const QString &declaration)
{
    DeclaredType t;
    // The text is lower-cased and runs of whitespace are collapsed, so "INT  UNSIGNED" and "int
    // unsigned" parse alike.
    QString text = declaration.toLower().simplified();
    // Only the first parenthesised group is read as arguments.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    QString rest;
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        // Without a closing parenthesis the arguments run to the end of the text, and nothing
        // follows them.
        const QString inner = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
        for (const QString &part : inner.split(QLatin1Char(','))) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            // Parts that are not integers are dropped: "enum('a','b')" gives no arguments, and
            // "decimal(10, 2)" gives 10 and 2.
            if (ok)
                t.arguments << n;
        }
        // Words after the parentheses are kept, so in "int(11) unsigned zerofill" the base is
        // "int" and the unsigned flag still counts.
        rest = close < 0 ? QString() : text.mid(close + 1);
        text = text.left(open);
    }
    QStringList words
        = (text + QLatin1Char(' ') + rest).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList base;
    // "signed" and "zerofill" are dropped and "unsigned" only sets the flag. Every other word
    // stays in the base, so "double precision" remains two words.
    for (const QString &w : std::as_const(words)) {
        if (w == QLatin1String("unsigned"))
            t.isUnsigned = true;
        else if (w != QLatin1String("signed") && w != QLatin1String("zerofill"))
            base << w;
    }
    // The SQLite spelling "unsigned big int" becomes "big int", still a large integer.
    t.base = base.join(QLatin1Char(' '));
    return t;
}

// The special forms come before the table lookup because their type depends on arguments or on the
// unsigned flag. Every other base goes through plain and then through the integer adjustments.
FieldType fieldTypeOfDeclaration(const QString &declaration, bool autoIncrement)
{
    using T = FieldType;
    // Keys are lower-case, single-spaced bases as parse produces them. A base that carries further
    // words finds no entry and yields Unknown.
    static const QHash<QString, FieldType> plain = {
        {QStringLiteral("char"), T::String},
        {QStringLiteral("character"), T::String},
        {QStringLiteral("varchar"), T::String},
        {QStringLiteral("varchar2"), T::String},
        {QStringLiteral("character varying"), T::String},
        {QStringLiteral("char varying"), T::String},
        {QStringLiteral("enum"), T::String},
        {QStringLiteral("set"), T::String},
        {QStringLiteral("nchar"), T::WideString},
        {QStringLiteral("nvarchar"), T::WideString},
        {QStringLiteral("nvarchar2"), T::WideString},
        {QStringLiteral("national char"), T::WideString},
        {QStringLiteral("national character"), T::WideString},
        {QStringLiteral("national varchar"), T::WideString},
        {QStringLiteral("national character varying"), T::WideString},
        {QStringLiteral("smallint"), T::Smallint},
        {QStringLiteral("int2"), T::Smallint},
        {QStringLiteral("year"), T::Smallint},
        {QStringLiteral("int"), T::Integer},
        {QStringLiteral("integer"), T::Integer},
        {QStringLiteral("int4"), T::Integer},
        {QStringLiteral("mediumint"), T::Integer},
        {QStringLiteral("bigint"), T::Largeint},
        {QStringLiteral("int8"), T::Largeint},
        {QStringLiteral("big int"), T::Largeint},
        {QStringLiteral("counter"), T::AutoInc},
        {QStringLiteral("autoincrement"), T::AutoInc},
        {QStringLiteral("serial"), T::AutoInc},
        {QStringLiteral("identity"), T::AutoInc},
        {QStringLiteral("boolean"), T::Boolean},
        {QStringLiteral("bool"), T::Boolean},
        {QStringLiteral("logical"), T::Boolean},
        {QStringLiteral("yesno"), T::Boolean},
        {QStringLiteral("float"), T::Float},
        {QStringLiteral("double"), T::Float},
        {QStringLiteral("double precision"), T::Float},
        {QStringLiteral("real"), T::Float},
        {QStringLiteral("float4"), T::Float},
        {QStringLiteral("float8"), T::Float},
        {QStringLiteral("money"), T::Currency},
        {QStringLiteral("smallmoney"), T::Currency},
        {QStringLiteral("currency"), T::Currency},
        {QStringLiteral("decimal"), T::BCD},
        {QStringLiteral("numeric"), T::BCD},
        {QStringLiteral("dec"), T::BCD},
        {QStringLiteral("fixed"), T::BCD},
        {QStringLiteral("number"), T::BCD},
        {QStringLiteral("date"), T::Date},
        {QStringLiteral("time"), T::Time},
        {QStringLiteral("datetime"), T::DateTime},
        {QStringLiteral("datetime2"), T::DateTime},
        {QStringLiteral("smalldatetime"), T::DateTime},
        {QStringLiteral("timestamp"), T::DateTime},
        {QStringLiteral("binary"), T::Bytes},
        {QStringLiteral("varbinary"), T::VarBytes},
        {QStringLiteral("binary varying"), T::VarBytes},
        {QStringLiteral("tinyblob"), T::Blob},
        {QStringLiteral("mediumblob"), T::Blob},
        {QStringLiteral("longblob"), T::Blob},
        {QStringLiteral("longbinary"), T::Blob},
        {QStringLiteral("image"), T::Blob},
        {QStringLiteral("bytea"), T::Blob},
        {QStringLiteral("graphic"), T::Graphic},
        {QStringLiteral("text"), T::Memo},
        {QStringLiteral("tinytext"), T::Memo},
        {QStringLiteral("mediumtext"), T::Memo},
        {QStringLiteral("longtext"), T::Memo},
        {QStringLiteral("memo"), T::Memo},
        {QStringLiteral("clob"), T::Memo},
        {QStringLiteral("ntext"), T::Memo},
        {QStringLiteral("longchar"), T::Memo},
        {QStringLiteral("json"), T::Memo},
        {QStringLiteral("guid"), T::Guid},
        {QStringLiteral("uuid"), T::Guid},
        {QStringLiteral("uniqueidentifier"), T::Guid},
        {QStringLiteral("cursor"), T::Cursor},
        {QStringLiteral("variant"), T::Variant},
        {QStringLiteral("sql_variant"), T::Variant},
    };

    const DeclaredType d = DeclaredType::parse(declaration);
    if (d.base.isEmpty())
        return T::Unknown;
    if (d.base == QLatin1String("tinyint")) {
        // A tinyint(1) that is not unsigned counts as a boolean. "TINYINT(1)" gives Boolean,
        // "tinyint(1) unsigned" gives Word, and "tinyint(4)" gives Smallint.
        if (d.arguments.value(0) == 1 && !d.isUnsigned)
            return T::Boolean;
        return d.isUnsigned ? T::Word : T::Smallint;
    }
    if (d.base == QLatin1String("bit"))
        return d.arguments.value(0, 1) <= 1 ? T::Boolean : T::Bytes;
    if (d.base == QLatin1String("blob")) {
        // The dialect form BLOB(size, subtype) names what the object holds.
        if (d.arguments.size() < 2)
            return T::Blob;
        // The second argument picks the type as the cases show; any other number stays Blob.
        switch (d.arguments[1]) {
        case 1:
            return T::Memo;
        case 3:
            return T::FmtMemo;
        case 4:
            return T::ParadoxOle;
        case 5:
            return T::Graphic;
        default:
            return T::Blob;
        }
    }
    // A base that is not in the table gives Unknown and goes out through the default branch
    // unchanged.
    const FieldType t = plain.value(d.base, T::Unknown);
    switch (t) {
    case T::Smallint:
        // An unsigned small integer is Word even when autoIncrement is set; only a signed one
        // becomes AutoInc. "year" reaches this branch too.
        return d.isUnsigned ? T::Word : (autoIncrement ? T::AutoInc : T::Smallint);
    case T::Integer:
        if (autoIncrement)
            return T::AutoInc;
        // autoIncrement takes precedence over unsigned. An unsigned int, integer or int4 becomes
        // Largeint because its values can pass the signed 32-bit range, while "mediumint unsigned"
        // stays Integer.
        return d.isUnsigned && d.base != QLatin1String("mediumint") ? T::Largeint : T::Integer;
    case T::Largeint:
        return autoIncrement ? T::AutoInc : T::Largeint;
    default:
        return t;
    }
}

// Goes by each Qt type's value range: types that fit in 16 signed bits are Smallint, and UInt and
// the long and 64-bit types are Largeint, because their values can exceed Integer. Any type not
// listed gives Unknown.
FieldType fieldTypeOfMetaType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return FieldType::String;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FieldType::Smallint;
    case QMetaType::UShort:
        return FieldType::Word;
    case QMetaType::Int:
        return FieldType::Integer;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::Largeint;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Float:
    case QMetaType::Double:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QUuid:
        return FieldType::Guid;
    default:
        return FieldType::Unknown;
    }
}

// Types that carry a length take the declared length, clamped so that a negative one gives 0.
// Fixed types give their width, for example Integer 4 and DateTime 8, and every unlisted type,
// such as Blob or Memo, gives 0.
int fieldDataSize(FieldType type, int declaredLength)
{
    using T = FieldType;
    switch (type) {
    case T::String:
    case T::FixedChar:
    case T::WideString:
    case T::Bytes:
    case T::VarBytes:
    case T::BCD:
        return qMax(0, declaredLength);
    case T::Smallint:
    case T::Word:
        return 2;
    case T::Integer:
    case T::AutoInc:
    case T::Date:
    case T::Time:
        return 4;
    case T::Largeint:
    case T::Float:
    case T::Currency:
    case T::DateTime:
        return 8;
    case T::Boolean:
        return 1;
    case T::Guid:
        return 38;
    default:
        return 0;
    }
}

// Tests a display text, not a type number, for the word in either capitalisation as FieldTypeText
// spells it; texts 2 and 3 both pass.
bool isIntegerTypeText(const QString &typeText)
{
    return typeText.contains(QStringLiteral(u"целый"))
           || typeText.contains(QStringLiteral(u"Целый"));
}

bool allowsReferenceTypeText(const QString &typeText)
{
    // Accepts every integer text and any text that contains the capitalised string word, such as
    // FieldTypeText(1).
    return isIntegerTypeText(typeText) || typeText.contains(QStringLiteral(u"Строковый"));
}
