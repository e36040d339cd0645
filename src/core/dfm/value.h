#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

/// The component stream of stored forms: the binary form ("TPF0") that the
/// journal client reads from USERFORMS, its text form (".frm" files), and the
/// component tree both are read into.
namespace dfm {

/// The type byte in front of every value of a component stream.
enum class ValueType : quint8 {
    Null = 0x00, ///< as a property value: Null (text `Null`)
    List = 0x01, ///< values up to a 00 byte; text `( ... )`
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05, ///< 80-bit x87 extended float, kept as its 10 bytes
    String = 0x06, ///< Windows-1251 bytes, 1-byte length
    Ident = 0x07, ///< identifier, may hold dots (`DM.GRSource`)
    False = 0x08,
    True = 0x09,
    Binary = 0x0A, ///< 4-byte length + bytes; text `{ hex }`
    Set = 0x0B, ///< identifiers up to an empty one; text `[a, b]`
    LString = 0x0C, ///< Windows-1251 bytes, 4-byte length
    Nil = 0x0D,
    Collection = 0x0E, ///< items, each a property list; text `< item ... end >`
    Single = 0x0F, ///< IEEE single; text suffix `s`
    Currency = 0x10, ///< int64 = value x 10000; text suffix `c` (the text holds the int64)
    Date = 0x11, ///< IEEE double (day number); text suffix `d`
    WString = 0x12, ///< UTF-16 code units, 4-byte count
    Int64 = 0x13,
    Utf8String
    = 0x14, ///< UTF-8 bytes, 4-byte length (read and kept; the text reader never makes one)
};

/// The format's name of a value type ("vaInt8", ...).
QString valueTypeName(ValueType type);
/// True for the type bytes this layer knows (0x00 .. 0x14).
bool isKnownValueType(quint8 byte);

/// An 80-bit x87 extended float, kept bit-exact: 8 bytes of mantissa with an
/// explicit integer bit, then sign and 15-bit biased exponent, little-endian.
struct Extended
{
    std::array<quint8, 10> bytes {};

    quint64 mantissa() const;
    /// The biased exponent (0 .. 0x7FFF).
    int biasedExponent() const;
    bool isNegative() const;
    /// False for infinities, NaNs and the other encodings with exponent 0x7FFF.
    bool isFinite() const;
    /// The ten bytes of the given fields.
    static Extended fromParts(bool negative, int biasedExponent, quint64 mantissa);
    /// The exact extended value of a double (every double is one).
    static Extended fromDouble(double value);
    /// The nearest double (ties to even); infinities and NaNs map to theirs.
    double toDouble() const;

    friend bool operator==(const Extended &a, const Extended &b) { return a.bytes == b.bytes; }
    friend bool operator!=(const Extended &a, const Extended &b) { return !(a == b); }
};

struct CollectionItem;

/// One value of a component stream, with its exact encoding: the type byte
/// (so the integer width, the short or long string form and the float kind
/// read are written back unchanged) and its payload.
///
/// Names, identifiers and set elements are held as text decoded from
/// Windows-1251, which maps every byte, so they encode back to the same bytes.
/// Single-byte strings keep their bytes; wide strings their UTF-16 units.
class Value
{
public:
    /// A Null value (vaNull).
    Value();
    ~Value();
    Value(const Value &other);
    Value(Value &&other) noexcept;
    Value &operator=(const Value &other);
    Value &operator=(Value &&other) noexcept;

    /// @name Construction
    /// Each factory makes the encoding the component writer would choose.
    ///@{
    static Value null();
    static Value nil();
    static Value boolean(bool value);
    /// The smallest of vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value.
    static Value integer(qint64 value);
    /// An integer of a given width (Int8, Int16, Int32 or Int64); falls back to
    /// integer(value) when the type is not an integer type or cannot hold it.
    static Value integer(qint64 value, ValueType width);
    static Value extended(const Extended &value);
    /// A vaExtended holding the double exactly.
    static Value number(double value);
    static Value single(float value);
    /// A vaSingle of the given IEEE bits (kept exactly, NaN payloads included).
    static Value singleBits(quint32 bits);
    /// A vaCurrency of value x 10000 (12.34 is 123400).
    static Value currency(qint64 scaledValue);
    static Value date(double dayNumber);
    /// A vaDate of the given IEEE bits.
    static Value dateBits(quint64 bits);
    /// A string: single-byte (vaString up to 255 bytes, else vaLString) when
    /// Windows-1251 holds every character, otherwise vaWString.
    static Value string(const QString &text);
    /// A single-byte string of Windows-1251 bytes: vaString up to 255 bytes
    /// (unless longForm), vaLString beyond.
    static Value narrowString(const QByteArray &bytes, bool longForm = false);
    static Value wideString(const QString &text);
    /// A vaUTF8String of the given bytes (kept exactly, valid UTF-8 or not).
    static Value utf8String(const QByteArray &bytes);
    /// An identifier (enumeration value, component reference, event handler).
    static Value ident(const QString &name);
    static Value set(const QStringList &elements);
    static Value binary(const QByteArray &data);
    static Value list(const QList<Value> &items);
    static Value collection(const QList<CollectionItem> &items);
    ///@}

    ValueType type() const { return m_type; }
    bool isNull() const { return m_type == ValueType::Null; }
    bool isNil() const { return m_type == ValueType::Nil; }
    /// vaInt8, vaInt16, vaInt32 or vaInt64.
    bool isInteger() const;
    /// vaExtended, vaSingle, vaCurrency or vaDate.
    bool isFloat() const;
    /// vaString, vaLString, vaWString or vaUTF8String.
    bool isString() const;
    bool isBoolean() const { return m_type == ValueType::True || m_type == ValueType::False; }
    bool isIdent() const { return m_type == ValueType::Ident; }

    /// @name Typed reading
    /// Each returns nothing (or an empty value) when the value is of another kind.
    ///@{
    std::optional<qint64> toInteger() const;
    /// Integers, and floats of every kind (a currency as its value / 10000).
    std::optional<double> toDouble() const;
    std::optional<bool> toBool() const;
    /// The text of a string of any kind (single-byte strings decoded from
    /// Windows-1251), or the name of an identifier.
    QString toString() const;
    /// The identifier's name; for True, False, nil and Null their words.
    QString identifier() const;
    /// The elements of a set.
    QStringList setElements() const;
    /// The bytes of vaString, vaLString, vaUTF8String and vaBinary.
    QByteArray bytes() const;
    /// The ten bytes of a vaExtended.
    std::optional<Extended> toExtended() const;
    /// The raw payload integer: the value of integers, value x 10000 of a
    /// currency, the IEEE bits of a single or a date.
    qint64 rawInteger() const;
    /// Items of a list (empty for other values).
    const QList<Value> &listItems() const;
    QList<Value> &listItems();
    /// Items of a collection (empty for other values).
    const QList<CollectionItem> &collectionItems() const;
    QList<CollectionItem> &collectionItems();
    ///@}

    /// Same type byte and same payload.
    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

private:
    using Payload = std::variant<std::monostate, // Null, Nil, True, False
                                 qint64, // integers, currency, single and date bits
                                 Extended,
                                 QByteArray, // String, LString, Utf8String, Binary
                                 QString, // WString, Ident
                                 QStringList, // Set
                                 QList<Value>, // List
                                 QList<CollectionItem>>; // Collection

    Value(ValueType type, Payload payload);

    ValueType m_type = ValueType::Null;
    Payload m_payload;
};

/// One property assignment: the full dotted name as stored ("Font.Style",
/// "Items.Strings") and its value.
struct Property
{
    QString name;
    Value value;

    bool operator==(const Property &other) const
    {
        return name == other.name && value == other.value;
    }
};

/// The ordered properties of a component or a collection item. Names are
/// looked up without regard to ASCII case, as the component reader does.
class PropertyList
{
public:
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const Property &at(qsizetype i) const { return m_items.at(i); }
    Property &operator[](qsizetype i) { return m_items[i]; }
    QList<Property>::const_iterator begin() const { return m_items.cbegin(); }
    QList<Property>::const_iterator end() const { return m_items.cend(); }
    QList<Property>::iterator begin() { return m_items.begin(); }
    QList<Property>::iterator end() { return m_items.end(); }

    /// Position of the property of that dotted name, -1 when absent.
    qsizetype indexOf(QStringView name) const;
    bool contains(QStringView name) const { return indexOf(name) >= 0; }
    /// The value of the property, or null when absent.
    const Value *value(QStringView name) const;
    Value *value(QStringView name);
    /// Sets the property: replaces the value in place when present (keeping
    /// its position and spelling), else appends it at the end.
    void set(const QString &name, const Value &value);
    /// Inserts a property at a position (clamped to the list).
    void insert(qsizetype index, const Property &property);
    void append(const Property &property) { m_items.append(property); }
    void append(Property &&property) { m_items.append(std::move(property)); }
    /// Removes the property; false when it was absent.
    bool remove(QStringView name);
    void clear() { m_items.clear(); }

    /// @name Typed reading with a fallback for absent or differently typed values
    ///@{
    qint64 integer(QStringView name, qint64 fallback = 0) const;
    double number(QStringView name, double fallback = 0) const;
    bool boolean(QStringView name, bool fallback = false) const;
    QString string(QStringView name, const QString &fallback = {}) const;
    QString identifier(QStringView name, const QString &fallback = {}) const;
    QStringList elements(QStringView name) const;
    ///@}

    bool operator==(const PropertyList &other) const { return m_items == other.m_items; }
    bool operator!=(const PropertyList &other) const { return !(*this == other); }

private:
    QList<Property> m_items;
};

/// One item of a collection property: its properties and, rarely, an explicit
/// index written before it (text `item [n]`), kept with its integer width.
struct CollectionItem
{
    std::optional<Value> index;
    PropertyList properties;

    bool operator==(const CollectionItem &other) const
    {
        return index == other.index && properties == other.properties;
    }
};

} // namespace dfm
