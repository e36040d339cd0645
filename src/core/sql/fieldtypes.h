#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

/// The data types a column of a journal table is shown as, in the order of
/// the type texts (FieldTypeText). The numbers are fixed: the texts are
/// looked up by them.
enum class FieldType : int {
    Unknown = 0,
    String,
    Smallint,
    Integer,
    Word,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    AutoInc,
    Blob,
    Memo,
    Graphic,
    FmtMemo,
    ParadoxOle,
    DBaseOle,
    TypedBinary,
    Cursor,
    FixedChar,
    WideString,
    Largeint,
    ADT,
    Array,
    Reference,
    DataSet,
    OraBlob,
    OraClob,
    Variant,
    Interface,
    IDispatch,
    Guid,
};

/// Number of entries of the type-text table.
inline constexpr int kFieldTypeCount = 36;

/// The Russian text of a data type number (column "Тип" of the field grids):
/// one of the 36 texts, "Неизвестный" for any number outside the table.
QString FieldTypeText(int type);
inline QString FieldTypeText(FieldType type)
{
    return FieldTypeText(static_cast<int>(type));
}

/// A column type as the server declares it, split into its parts:
/// "CHAR (10)" gives base "char" and arguments {10}; "int(10) unsigned" gives
/// "int", {10} and unsigned; "BLOB(0,1)" gives "blob", {0, 1}.
struct DeclaredType
{
    QString base; ///< lower case, blanks simplified, without signed/unsigned/zerofill
    QList<int> arguments; ///< the numbers in parentheses
    bool isUnsigned = false;

    static DeclaredType parse(const QString &declaration);
};

/// The data type of a column from its declared SQL type, as the embedded
/// database keeps it and the MariaDB catalogue reports it. `autoIncrement`
/// marks an integer column the server numbers itself. Mapping:
/// - CHAR, VARCHAR, CHARACTER (VARYING), ENUM, SET: string; NCHAR, NVARCHAR,
///   NATIONAL ...: wide string;
/// - SMALLINT, INT2: small integer (unsigned: word); TINYINT(1): boolean,
///   other TINYINT: small integer (unsigned: word); YEAR: small integer;
/// - INT, INTEGER, INT4, MEDIUMINT: integer (INT UNSIGNED: large integer,
///   it does not fit 4 signed bytes); BIGINT, INT8: large integer; COUNTER,
///   AUTOINCREMENT, SERIAL, IDENTITY or an auto-numbered integer: auto-increment;
/// - BIT or BIT(1), BOOLEAN, BOOL, LOGICAL, YESNO: boolean; BIT(n > 1): fixed bytes;
/// - FLOAT, DOUBLE, REAL, DOUBLE PRECISION, FLOAT4, FLOAT8: float;
///   MONEY, SMALLMONEY, CURRENCY: currency; DECIMAL, NUMERIC, DEC, FIXED, NUMBER: BCD;
/// - DATE: date; TIME: time; DATETIME, TIMESTAMP, SMALLDATETIME, DATETIME2: date and time;
/// - BINARY: fixed bytes; VARBINARY: variable bytes;
/// - BLOB, TINYBLOB, MEDIUMBLOB, LONGBLOB, LONGBINARY, IMAGE, BYTEA: BLOB;
///   the dialect form BLOB(n, subtype) by subtype: 1 memo, 2 BLOB,
///   3 formatted memo, 4 Paradox OLE, 5 graphic; GRAPHIC: graphic;
/// - TEXT, TINYTEXT, MEDIUMTEXT, LONGTEXT, MEMO, CLOB, NTEXT, LONGCHAR, JSON: memo;
/// - GUID, UUID, UNIQUEIDENTIFIER: GUID; CURSOR: cursor; VARIANT, SQL_VARIANT: variant;
/// - anything else, and an empty declaration: unknown.
FieldType fieldTypeOfDeclaration(const QString &declaration, bool autoIncrement = false);

/// The data type of a column from the value type the Qt driver reports, for
/// servers whose catalogue is not read: QString string, QByteArray BLOB,
/// short/char small integer, unsigned short word, int integer, unsigned int
/// and 64-bit integers large integer, bool boolean, float/double float,
/// QDate date, QTime time, QDateTime date and time, QUuid GUID; others unknown.
FieldType fieldTypeOfMetaType(QMetaType type);

/// The size shown in the column "Размер": the declared length in characters
/// (or bytes) for string and byte types (`declaredLength`, -1 when unknown,
/// then 0); the storage size of a value for fixed-size types (small integer
/// and word 2, integer and auto-increment 4, large integer 8, boolean 1,
/// float and currency 8, date and time 4 each, date and time together 8,
/// GUID 38); the declared precision for BCD; 0 for memo, BLOB and others.
int fieldDataSize(FieldType type, int declaredLength);

/// The type-text tests of the field-properties command: an integer type
/// ("целый" or "Целый" in the text: small, 4-byte, unsigned 2-byte and
/// auto-increment integers) may be numbered and bound to a reference; a
/// string type ("Строковый") may be bound too. Case-sensitive substring tests.
bool isIntegerTypeText(const QString &typeText);
bool allowsReferenceTypeText(const QString &typeText);
