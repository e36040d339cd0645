/*
 * Builds and reads the values of a component stream, each a type byte plus a variant payload. The
 * factories pick the encoding the writer would choose, and the readers answer empty for values of
 * other kinds. Extended turns a double into the 80-bit x87 bytes by moving the sign across,
 * rebasing the exponent from bias 1023 to 16383 and setting the explicit integer bit; the way back
 * is left to extendedToDouble. PropertyList keeps properties in order, finds them by name with
 * case ignored, and adds typed getters with fallbacks on top of Value's readers.
 */
#include "core/dfm/value.h"

#include "core/codec/cp1251.h"
#include "core/dfm/decimalfloat.h"

#include <cstring>

namespace dfm {

QString valueTypeName(ValueType type)
{
    // The position in this list is the type byte, so the order must follow ValueType from 0x00 to
    // 0x14, and a new type needs its name appended at the end.
    static const QStringList kNames = {
        QStringLiteral("vaNull"),    QStringLiteral("vaList"),     QStringLiteral("vaInt8"),
        QStringLiteral("vaInt16"),   QStringLiteral("vaInt32"),    QStringLiteral("vaExtended"),
        QStringLiteral("vaString"),  QStringLiteral("vaIdent"),    QStringLiteral("vaFalse"),
        QStringLiteral("vaTrue"),    QStringLiteral("vaBinary"),   QStringLiteral("vaSet"),
        QStringLiteral("vaLString"), QStringLiteral("vaNil"),      QStringLiteral("vaCollection"),
        QStringLiteral("vaSingle"),  QStringLiteral("vaCurrency"), QStringLiteral("vaDate"),
        QStringLiteral("vaWString"), QStringLiteral("vaInt64"),    QStringLiteral("vaUTF8String")};
    const auto i = static_cast<quint8>(type);
    if (i < kNames.size())
        return kNames[i];
    // Bytes past the list come back as upper-case hex, for example 0x2a as "0x2A".
    return QStringLiteral("0x%1").arg(QString::number(i, 16).toUpper());
}

bool isKnownValueType(quint8 byte)
{
    // Type bytes run without gaps from 0, so one upper bound on the last known type, Utf8String
    // (0x14), is enough.
    return byte <= static_cast<quint8>(ValueType::Utf8String);
}

// ---------------------------------------------------------------- Extended

quint64 Extended::mantissa() const
{
    quint64 m = 0;
    // bytes[7] is the most significant byte: each step shifts in the next lower byte, ending with
    // bytes[0].
    for (int i = 7; i >= 0; --i)
        m = (m << 8) | bytes[static_cast<size_t>(i)];
    return m;
}

int Extended::biasedExponent() const
{
    // Bit 7 of bytes[9] is the sign, so it is masked off. The other 7 bits form the high part and
    // bytes[8] the low part, giving 0 .. 0x7FFF.
    return ((bytes[9] & 0x7F) << 8) | bytes[8];
}

bool Extended::isNegative() const
{
    return (bytes[9] & 0x80) != 0;
}

bool Extended::isFinite() const
{
    // The highest exponent marks infinities and NaNs whatever the mantissa. Every other exponent,
    // 0 included, counts as finite.
    return biasedExponent() != 0x7FFF;
}

Extended Extended::fromParts(bool negative, int biasedExponent, quint64 mantissa)
{
    Extended e;
    for (size_t i = 0; i < 8; ++i)
        e.bytes[i] = static_cast<quint8>(mantissa >> (8 * i));
    e.bytes[8] = static_cast<quint8>(biasedExponent & 0xFF);
    // Only 15 exponent bits are kept, so a larger biasedExponent loses its high bits instead of
    // reaching the sign bit.
    e.bytes[9] = static_cast<quint8>(((biasedExponent >> 8) & 0x7F) | (negative ? 0x80 : 0));
    return e;
}

Extended Extended::fromDouble(double value)
{
    quint64 bits;
    // The bits are copied out with memcpy so the sign (bit 63), the 11-bit exponent and the 52-bit
    // fraction can be taken apart.
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    quint64 fraction = bits & ((quint64(1) << 52) - 1);
    // Shifting by 11 moves the 52 fraction bits up under bit 63, which is set because the extended
    // format keeps the integer bit explicit even for infinities and NaNs.
    if (exponent == 0x7FF) {
        // Infinity keeps a zero fraction; a NaN keeps its payload (quiet bit included).
        return fromParts(negative, 0x7FFF, (quint64(1) << 63) | (fraction << 11));
    }
    if (exponent == 0) {
        // Zero keeps its sign: -0.0 becomes exponent 0 and mantissa 0 with the sign bit set.
        if (fraction == 0)
            return fromParts(negative, 0, 0);
        // Subnormal double: normalise (extended has the range for it).
        int shift = 0;
        // Shifts until the top set bit reaches bit 52, where a normal double has its implicit one.
        // For example the smallest subnormal (fraction 1) needs shift 52, which gives exponent 1 -
        // 1023 - 52 + 16383 = 15309 and mantissa 1 << 63.
        while ((fraction & (quint64(1) << 52)) == 0) {
            fraction <<= 1;
            ++shift;
        }
        return fromParts(negative, 1 - 1023 - shift + 16383, fraction << 11);
    }
    // A normal double gets its implicit one made explicit at bit 52, moved up to bit 63, and its
    // exponent rebased. For example 1.0 (exponent 1023, fraction 0) gives exponent 16383 and
    // mantissa 0x8000000000000000.
    return fromParts(negative, exponent - 1023 + 16383, ((quint64(1) << 52) | fraction) << 11);
}

double Extended::toDouble() const
{
    return extendedToDouble(*this);
}

// ---------------------------------------------------------------- Value

Value::Value() = default;
// These members are defined out of line, where CollectionItem is complete, because the payload
// variant holds QList<CollectionItem> and the header only declares it.
Value::~Value() = default;
Value::Value(const Value &other) = default;
Value::Value(Value &&other) noexcept = default;
Value &Value::operator=(const Value &other) = default;
Value &Value::operator=(Value &&other) noexcept = default;

Value::Value(ValueType type, Payload payload)
    : m_type(type)
    , m_payload(std::move(payload))
{}

Value Value::null()
{
    return Value();
}

Value Value::nil()
{
    // Nil, True and False carry an empty (monostate) payload, so the type byte is all they hold.
    return Value(ValueType::Nil, {});
}

Value Value::boolean(bool value)
{
    return Value(value ? ValueType::True : ValueType::False, {});
}

Value Value::integer(qint64 value)
{
    ValueType t = ValueType::Int64;
    // Picks the narrowest width. For example 100 becomes Int8, 300 and -129 become Int16, 40000
    // becomes Int32 and 2^31 becomes Int64.
    if (value >= -128 && value <= 127)
        t = ValueType::Int8;
    else if (value >= -32768 && value <= 32767)
        t = ValueType::Int16;
    else if (value >= -2147483648LL && value <= 2147483647LL)
        t = ValueType::Int32;
    return Value(t, value);
}

Value Value::integer(qint64 value, ValueType width)
{
    bool fits = false;
    switch (width) {
    case ValueType::Int8:
        fits = value >= -128 && value <= 127;
        break;
    case ValueType::Int16:
        fits = value >= -32768 && value <= 32767;
        break;
    case ValueType::Int32:
        fits = value >= -2147483648LL && value <= 2147483647LL;
        break;
    case ValueType::Int64:
        fits = true;
        break;
    default:
        break;
    }
    // A width that is not an integer type, or is too narrow, falls back to the narrowest fit. For
    // example integer(300, Int8) gives an Int16.
    return fits ? Value(width, value) : integer(value);
}

Value Value::extended(const Extended &value)
{
    return Value(ValueType::Extended, value);
}

Value Value::number(double value)
{
    return extended(Extended::fromDouble(value));
}

Value Value::single(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The float's bits go in unchanged, so NaN payloads and the sign of zero survive.
    return singleBits(bits);
}

Value Value::singleBits(quint32 bits)
{
    return Value(ValueType::Single, static_cast<qint64>(bits));
}

Value Value::currency(qint64 scaledValue)
{
    return Value(ValueType::Currency, scaledValue);
}

Value Value::date(double dayNumber)
{
    quint64 bits;
    std::memcpy(&bits, &dayNumber, sizeof bits);
    return dateBits(bits);
}

Value Value::dateBits(quint64 bits)
{
    return Value(ValueType::Date, static_cast<qint64>(bits));
}

Value Value::string(const QString &text)
{
    // Text that Windows-1251 can hold goes single-byte and picks String or LString by byte length.
    // Any character outside that code page makes the whole string a vaWString.
    if (cp1251::canEncode(text))
        return narrowString(cp1251::encode(text));
    return wideString(text);
}

Value Value::narrowString(const QByteArray &bytes, bool longForm)
{
    // vaString has a 1-byte length. So 255 bytes stay vaString and 256 bytes become vaLString,
    // while longForm forces vaLString even for short strings.
    const bool isLong = longForm || bytes.size() > 255;
    return Value(isLong ? ValueType::LString : ValueType::String, bytes);
}

Value Value::wideString(const QString &text)
{
    return Value(ValueType::WString, text);
}

Value Value::utf8String(const QByteArray &bytes)
{
    return Value(ValueType::Utf8String, bytes);
}

Value Value::ident(const QString &name)
{
    return Value(ValueType::Ident, name);
}

Value Value::set(const QStringList &elements)
{
    return Value(ValueType::Set, elements);
}

Value Value::binary(const QByteArray &data)
{
    return Value(ValueType::Binary, data);
}

Value Value::list(const QList<Value> &items)
{
    return Value(ValueType::List, items);
}

Value Value::collection(const QList<CollectionItem> &items)
{
    return Value(ValueType::Collection, items);
}

bool Value::isInteger() const
{
    switch (m_type) {
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32:
    case ValueType::Int64:
        return true;
    default:
        return false;
    }
}

bool Value::isFloat() const
{
    switch (m_type) {
    case ValueType::Extended:
    case ValueType::Single:
    case ValueType::Currency:
    case ValueType::Date:
        return true;
    default:
        return false;
    }
}

bool Value::isString() const
{
    switch (m_type) {
    case ValueType::String:
    case ValueType::LString:
    case ValueType::WString:
    case ValueType::Utf8String:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> Value::toInteger() const
{
    if (!isInteger())
        return std::nullopt;
    // Every integer type was built with a qint64 payload, so std::get finds it.
    return std::get<qint64>(m_payload);
}

std::optional<double> Value::toDouble() const
{
    if (isInteger())
        return static_cast<double>(std::get<qint64>(m_payload));
    switch (m_type) {
    case ValueType::Extended:
        return std::get<Extended>(m_payload).toDouble();
    case ValueType::Single: {
        // The single's bits sit in the low 32 bits of the payload. They are read back as a float
        // and widened, which is exact.
        const auto bits = static_cast<quint32>(std::get<qint64>(m_payload));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    case ValueType::Currency:
        // A currency payload of 123400 reads as 12.34.
        return static_cast<double>(std::get<qint64>(m_payload)) / 10000.0;
    case ValueType::Date: {
        const auto bits = static_cast<quint64>(std::get<qint64>(m_payload));
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> Value::toBool() const
{
    if (m_type == ValueType::True)
        return true;
    if (m_type == ValueType::False)
        return false;
    return std::nullopt;
}

QString Value::toString() const
{
    switch (m_type) {
    case ValueType::String:
    case ValueType::LString:
        return cp1251::decode(std::get<QByteArray>(m_payload));
    case ValueType::Utf8String:
        return QString::fromUtf8(std::get<QByteArray>(m_payload));
    case ValueType::WString:
    case ValueType::Ident:
        return std::get<QString>(m_payload);
    default:
        // Integers, floats, sets, lists and the word-valued types all give an empty string here.
        return QString();
    }
}

QString Value::identifier() const
{
    // Also gives words for True, False, nil and Null, which toString() leaves empty.
    switch (m_type) {
    case ValueType::Ident:
        return std::get<QString>(m_payload);
    case ValueType::True:
        return QStringLiteral("True");
    case ValueType::False:
        return QStringLiteral("False");
    case ValueType::Nil:
        return QStringLiteral("nil");
    case ValueType::Null:
        return QStringLiteral("Null");
    default:
        return QString();
    }
}

QStringList Value::setElements() const
{
    if (m_type != ValueType::Set)
        return {};
    return std::get<QStringList>(m_payload);
}

QByteArray Value::bytes() const
{
    // Any QByteArray payload answers, so this covers vaString, vaLString, vaUTF8String and
    // vaBinary alike.
    if (const auto *b = std::get_if<QByteArray>(&m_payload))
        return *b;
    return QByteArray();
}

std::optional<Extended> Value::toExtended() const
{
    if (const auto *e = std::get_if<Extended>(&m_payload))
        return *e;
    return std::nullopt;
}

qint64 Value::rawInteger() const
{
    if (const auto *i = std::get_if<qint64>(&m_payload))
        return *i;
    // Gives 0 for every payload that is not a qint64, so a 0 here can also mean the value is of
    // another kind.
    return 0;
}

const QList<Value> &Value::listItems() const
{
    // A static empty list lets the reference stay valid after the call returns.
    static const QList<Value> kEmpty;
    if (const auto *l = std::get_if<QList<Value>>(&m_payload))
        return *l;
    return kEmpty;
}

QList<Value> &Value::listItems()
{
    // The non-const accessor turns a value of any other type into an empty list and drops its
    // payload, so callers can fill a list in place. The const accessor leaves the value alone.
    if (m_type != ValueType::List) {
        m_type = ValueType::List;
        m_payload = QList<Value>();
    }
    return std::get<QList<Value>>(m_payload);
}

const QList<CollectionItem> &Value::collectionItems() const
{
    static const QList<CollectionItem> kEmpty;
    if (const auto *l = std::get_if<QList<CollectionItem>>(&m_payload))
        return *l;
    return kEmpty;
}

QList<CollectionItem> &Value::collectionItems()
{
    // Like the list accessor, this replaces a value of any other type with an empty collection
    // before returning it.
    if (m_type != ValueType::Collection) {
        m_type = ValueType::Collection;
        m_payload = QList<CollectionItem>();
    }
    return std::get<QList<CollectionItem>>(m_payload);
}

bool Value::operator==(const Value &other) const
{
    // Types are compared first, so Int8 5 and Int16 5 differ. Floats are compared by their stored
    // bits, so a NaN equals the same NaN bits, and 0.0 differs from -0.0.
    return m_type == other.m_type && m_payload == other.m_payload;
}

// ---------------------------------------------------------------- PropertyList

qsizetype PropertyList::indexOf(QStringView name) const
{
    // A linear scan with case ignored. If a name appears twice, the first wins, and value, set and
    // remove all act on that one.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (QStringView(m_items[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const Value *PropertyList::value(QStringView name) const
{
    const qsizetype i = indexOf(name);
    return i < 0 ? nullptr : &m_items[i].value;
}

Value *PropertyList::value(QStringView name)
{
    const qsizetype i = indexOf(name);
    return i < 0 ? nullptr : &m_items[i].value;
}

void PropertyList::set(const QString &name, const Value &value)
{
    const qsizetype i = indexOf(name);
    // Replacing in place keeps the stored spelling: set("font.name", v) on an existing "Font.Name"
    // leaves "Font.Name".
    if (i >= 0)
        m_items[i].value = value;
    else
        m_items.append(Property {name, value});
}

void PropertyList::insert(qsizetype index, const Property &property)
{
    // The index is clamped: -3 inserts at the front, and any index past the end appends.
    m_items.insert(qBound<qsizetype>(0, index, m_items.size()), property);
}

bool PropertyList::remove(QStringView name)
{
    const qsizetype i = indexOf(name);
    if (i < 0)
        return false;
    // Only the first property of that name goes, so a duplicate further on stays.
    m_items.removeAt(i);
    return true;
}

qint64 PropertyList::integer(QStringView name, qint64 fallback) const
{
    const Value *v = value(name);
    // A float-valued property gives the fallback rather than a truncated number, since toInteger
    // accepts only integer types.
    return v ? v->toInteger().value_or(fallback) : fallback;
}

double PropertyList::number(QStringView name, double fallback) const
{
    const Value *v = value(name);
    // Integers and every kind of float convert; other kinds give the fallback.
    return v ? v->toDouble().value_or(fallback) : fallback;
}

bool PropertyList::boolean(QStringView name, bool fallback) const
{
    const Value *v = value(name);
    return v ? v->toBool().value_or(fallback) : fallback;
}

QString PropertyList::string(QStringView name, const QString &fallback) const
{
    const Value *v = value(name);
    // Requires a string type, so an identifier gives the fallback even though toString() would
    // return its name.
    return v && v->isString() ? v->toString() : fallback;
}

QString PropertyList::identifier(QStringView name, const QString &fallback) const
{
    const Value *v = value(name);
    // Requires vaIdent, so True, False, nil and Null give the fallback although identifier() has
    // words for them.
    return v && v->isIdent() ? v->identifier() : fallback;
}

QStringList PropertyList::elements(QStringView name) const
{
    const Value *v = value(name);
    // Values that are not sets yield an empty list through setElements.
    return v ? v->setElements() : QStringList();
}

} // namespace dfm
