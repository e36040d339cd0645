/*
 * Reads and writes the binary component stream. A stream is a four-byte signature and one root
 * component. Each component is an optional prefix byte, a class name, a component name, a property
 * list ended by a zero byte and a child list ended by a zero byte. BinaryReader walks a byte view
 * with a cursor and checks every read against the bytes left before touching memory. BinaryWriter
 * appends the same layout to a buffer. Both throw a Failure that readBinary and writeBinary turn
 * into an error result, and both track the current component so the error can name its place.
 * Depth counts components and nested values together, from 1 at the root, up to kMaxDepth.
 */
#include "core/dfm/binarystream.h"

#include "core/codec/cp1251.h"
#include "core/dfm/streamfailure.h"

#include <QtEndian>

namespace dfm {
namespace {

// The four bytes every stream starts with. readStream and hasBinarySignature compare against them
// with memcmp, and writeStream appends them first.
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};
// The first byte of a component: F0..FF is a prefix, anything lower the
// length of the class name.
constexpr int kPrefixMarker = 0xF0;

/// Text of a name as stored: ASCII is the common case and needs no table.
QString decodeName(const char *data, qsizetype size)
{
    // The Windows-1251 table is used only when some byte is 0x80 or above. For example, "Edit1"
    // has every byte below 0x80 and goes through fromLatin1, which gives the same characters as
    // the table for ASCII.
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return cp1251::decode(QByteArray(data, size));
    }
    return QString::fromLatin1(data, size);
}

using detail::describePlace;
using detail::Failure;

// ------------------------------------------------------------------ reader

class BinaryReader
{
public:
    // The view is not copied: the reader keeps a raw pointer into it, so the data must outlive the
    // reader.
    explicit BinaryReader(QByteArrayView data)
        : m_data(reinterpret_cast<const unsigned char *>(data.data()))
        , m_size(data.size())
    {}

    std::unique_ptr<Component> readStream()
    {
        // Input shorter than four bytes is reported the same way as a wrong signature. This error
        // carries no place, because no component has been read yet.
        if (m_size < 4 || memcmp(m_data, kSignature, 4) != 0)
            throw Failure {makeError(
                QStringLiteral(u"Неверный формат формы: в начале потока нет сигнатуры TPF0"))};
        m_pos = 4;
        auto root = readComponent(1);
        // The zero byte that ends the root's child list must be the last byte. For example, a
        // 100-byte stream whose root ends at offset 96 reports 4 extra bytes.
        if (m_pos != m_size)
            fail(m_pos,
                 QStringLiteral(u"после корневого компонента лишние данные (%1 байт)")
                     .arg(m_size - m_pos));
        return root;
    }

private:
    // The message carries the offset, plus the component and property being read at the moment of
    // the throw, taken from m_component and m_property.
    [[noreturn]] void fail(qsizetype offset, const QString &what) const
    {
        throw Failure {makeError(
            QStringLiteral(u"Ошибка чтения формы: %1 (смещение %2)").arg(what).arg(offset),
            describePlace(m_component, m_property))};
    }

    void need(qsizetype count, const QString &what) const
    {
        // The count is compared with the bytes remaining rather than comparing m_pos + count with
        // m_size, so a large count cannot overflow the sum.
        if (count > m_size - m_pos)
            fail(m_pos,
                 QStringLiteral(u"поток оборван: для %1 нужно %2 байт, осталось %3")
                     .arg(what)
                     .arg(count)
                     .arg(m_size - m_pos));
    }

    quint8 byte(const QString &what)
    {
        need(1, what);
        return m_data[m_pos++];
    }

    // Unlike byte(), peek does not advance the cursor. Callers use it to test for terminators and
    // the prefix marker before deciding what to read.
    quint8 peek(const QString &what) const
    {
        need(1, what);
        return m_data[m_pos];
    }

    template<typename T>
    T number(const QString &what)
    {
        need(sizeof(T), what);
        // qFromLittleEndian reads from an unaligned pointer and gives the same value whatever the
        // host byte order.
        const T v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += sizeof(T);
        return v;
    }

    /// A 4-byte length followed by that many units of unitSize bytes.
    qsizetype length(qsizetype unitSize, const QString &what)
    {
        const qsizetype at = m_pos;
        const quint32 n = number<quint32>(what);
        // The product is taken in 64 bits, so a length near 2^32 times a unit of 2 cannot wrap.
        // For example, n = 5 WString units needs 10 bytes left. The error offset is that of the
        // length field itself. This check keeps every allocation within the input size.
        if (qint64(n) * unitSize > m_size - m_pos)
            fail(at,
                 QStringLiteral(u"длина %1 (%2) больше оставшихся данных (%3 байт)")
                     .arg(what)
                     .arg(n)
                     .arg(m_size - m_pos));
        return static_cast<qsizetype>(n);
    }

    // Does no bounds check of its own. Every caller runs length() or need() first.
    QByteArray bytes(qsizetype n)
    {
        QByteArray b(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return b;
    }

    // A one-byte length followed by that many bytes, so at most 255 bytes. A length byte of 0
    // gives an empty string, which callers use as a terminator.
    QString shortString(const QString &what)
    {
        const quint8 n = byte(what);
        need(n, what);
        QString s = decodeName(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

    void checkDepth(int depth, qsizetype at) const
    {
        if (depth > kMaxDepth)
            fail(at, QStringLiteral(u"вложенность глубже %1 уровней").arg(kMaxDepth));
    }

    // Depth is checked before any byte is consumed, so a too-deep component is reported at its own
    // start offset.
    std::unique_ptr<Component> readComponent(int depth)
    {
        const qsizetype start = m_pos;
        checkDepth(depth, start);
        auto c = std::make_unique<Component>();
        const quint8 first = peek(QStringLiteral(u"заголовка компонента"));
        // A first byte from F0 to FF is a prefix. Its low four bits are the flags and the high
        // nibble is dropped. When the ChildPos bit is set, a tagged integer comes before the class
        // name.
        if (first >= kPrefixMarker) {
            ++m_pos;
            c->setPrefixFlags(first & 0x0F);
            if (first & Component::ChildPos)
                c->setChildPositionValue(readInteger(QStringLiteral(u"позиции компонента")));
        }
        const qsizetype classAt = m_pos;
        c->setClassName(shortString(QStringLiteral(u"имени класса")));
        // An empty class name is refused here just as the writer refuses it, so every tree this
        // reader accepts can be written back.
        if (c->className().isEmpty())
            fail(classAt, QStringLiteral(u"имя класса не может быть пустым"));
        c->setName(shortString(QStringLiteral(u"имени компонента")));

        // The enclosing component is saved and restored around this body, so once a nested child
        // returns, errors again name this component.
        const Component *outer = m_component;
        m_component = c.get();
        PropertyList &props = c->properties();
        // A property name can never be empty, because its length byte 0 is the zero that ends the
        // list.
        while (peek(QStringLiteral(u"имени свойства")) != 0) {
            Property p;
            p.name = shortString(QStringLiteral(u"имени свойства"));
            // m_property points at the local name only while its value is read. It is cleared
            // before p is moved into the list.
            m_property = &p.name;
            p.value = readValue(depth + 1);
            m_property = nullptr;
            props.append(std::move(p));
        }
        // Skips the zero that ends the property list; the peek has already shown it is there.
        ++m_pos;
        while (peek(QStringLiteral(u"конца списка компонентов")) != 0)
            c->addChild(readComponent(depth + 1));
        // Skips the zero that ends the child list, which also ends this component.
        ++m_pos;
        m_component = outer;
        return c;
    }

    /// An integer value (child position, collection item index).
    Value readInteger(const QString &what)
    {
        const qsizetype at = m_pos;
        const auto t = static_cast<ValueType>(byte(what));
        switch (t) {
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            return integerPayload(t);
        default:
            fail(at,
                 QStringLiteral(u"для %1 ожидалось целое число, а стоит тип %2")
                     .arg(what, valueTypeName(t)));
        }
    }

    // The tag decides how many bytes follow, and the Value keeps the tag so the writer emits the
    // same width again. For example, Int8 byte 0xFF becomes -1 and is written back as 0xFF.
    Value integerPayload(ValueType t)
    {
        const QString what = valueTypeName(t);
        switch (t) {
        case ValueType::Int8:
            return Value::integer(static_cast<qint8>(byte(what)), t);
        case ValueType::Int16:
            return Value::integer(number<qint16>(what), t);
        case ValueType::Int32:
            return Value::integer(number<qint32>(what), t);
        // Only Int64 reaches this branch: both callers pass integer tags only.
        default:
            return Value::integer(number<qint64>(what), t);
        }
    }

    Value readValue(int depth)
    {
        const qsizetype at = m_pos;
        checkDepth(depth, at);
        const quint8 tag = byte(QStringLiteral(u"типа значения"));
        // The tag is checked against the known set before the cast, so the switch below sees only
        // valid enumerators.
        if (!isKnownValueType(tag))
            fail(at,
                 QStringLiteral(u"неизвестный тип значения 0x%1")
                     .arg(QString::number(tag, 16).toUpper()));
        const auto type = static_cast<ValueType>(tag);
        const QString what = valueTypeName(type);
        switch (type) {
        case ValueType::Null:
            return Value::null();
        case ValueType::List: {
            QList<Value> items;
            // Each list item is a full tagged value one level deeper. The zero tag ends the list.
            while (peek(QStringLiteral(u"конца списка")) != 0)
                items.append(readValue(depth + 1));
            ++m_pos;
            return Value::list(items);
        }
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            return integerPayload(type);
        case ValueType::Extended: {
            // The ten bytes are kept exactly as stored and are not converted to a host floating
            // type, so writing them back reproduces them.
            need(10, what);
            Extended e;
            memcpy(e.bytes.data(), m_data + m_pos, 10);
            m_pos += 10;
            return Value::extended(e);
        }
        // A one-byte length, so at most 255 bytes. The bytes stay raw; the true flag passed for
        // LString tells the two narrow kinds apart.
        case ValueType::String: {
            const quint8 n = byte(what);
            need(n, what);
            return Value::narrowString(bytes(n));
        }
        case ValueType::LString:
            // LString, Utf8String and Binary share one layout: a four-byte length, checked by
            // length(), then that many bytes.
            return Value::narrowString(bytes(length(1, what)), true);
        case ValueType::Utf8String:
            return Value::utf8String(bytes(length(1, what)));
        case ValueType::Binary:
            return Value::binary(bytes(length(1, what)));
        case ValueType::WString: {
            // The length counts 16-bit units, hence a unit size of 2. Each unit is copied
            // little-endian into the string as it stands, so surrogates pass through unchanged.
            const qsizetype n = length(2, what);
            QString s(n, Qt::Uninitialized);
            char16_t *dst = reinterpret_cast<char16_t *>(s.data());
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = qFromLittleEndian<quint16>(m_data + m_pos + 2 * i);
            m_pos += 2 * n;
            return Value::wideString(s);
        }
        case ValueType::Ident:
            return Value::ident(shortString(what));
        case ValueType::False:
            return Value::boolean(false);
        case ValueType::True:
            return Value::boolean(true);
        case ValueType::Nil:
            return Value::nil();
        // Elements are read until an empty one: its zero length byte is the terminator, so a set
        // element cannot be empty.
        case ValueType::Set: {
            QStringList elements;
            for (;;) {
                QString e = shortString(QStringLiteral(u"элемента множества"));
                if (e.isEmpty())
                    break;
                elements.append(e);
            }
            return Value::set(elements);
        }
        case ValueType::Collection: {
            QList<CollectionItem> items;
            // Each item may begin with an integer index, found by looking at its tag without
            // consuming it. A List tag must come next, then properties until a zero byte. A final
            // zero ends the whole collection.
            while (peek(QStringLiteral(u"конца коллекции")) != 0) {
                CollectionItem item;
                // The peek just above has already shown that a byte exists at m_pos.
                const quint8 next = m_data[m_pos];
                if (next == quint8(ValueType::Int8) || next == quint8(ValueType::Int16)
                    || next == quint8(ValueType::Int32) || next == quint8(ValueType::Int64))
                    item.index = readInteger(QStringLiteral(u"номера элемента коллекции"));
                const qsizetype itemAt = m_pos;
                if (byte(QStringLiteral(u"элемента коллекции")) != quint8(ValueType::List))
                    fail(itemAt, QStringLiteral(u"ожидался элемент коллекции (vaList)"));
                // The enclosing property is kept so that, after the item's own properties, errors
                // name the collection's property again.
                const QString *outer = m_property;
                while (peek(QStringLiteral(u"конца элемента коллекции")) != 0) {
                    Property p;
                    p.name = shortString(QStringLiteral(u"имени свойства"));
                    m_property = &p.name;
                    p.value = readValue(depth + 1);
                    item.properties.append(std::move(p));
                }
                m_property = outer;
                ++m_pos;
                items.append(std::move(item));
            }
            ++m_pos;
            return Value::collection(items);
        }
        case ValueType::Single:
            // Single, Currency and Date keep their 4, 8 and 8 stored bytes as bit patterns, with
            // no conversion.
            return Value::singleBits(number<quint32>(what));
        case ValueType::Currency:
            return Value::currency(number<qint64>(what));
        case ValueType::Date:
            return Value::dateBits(number<quint64>(what));
        }
        // Reached only if a tag passes isKnownValueType but has no case in the switch.
        fail(at, QStringLiteral(u"неизвестный тип значения"));
    }

    const unsigned char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    const Component *m_component = nullptr;
    const QString *m_property = nullptr;
};

// ------------------------------------------------------------------ writer

class BinaryWriter
{
public:
    // Moves the buffer out, leaving the writer's buffer empty.
    QByteArray take() { return std::move(m_out); }

    // Mirrors readStream: the signature, then the root at depth 1, so depth limits match on both
    // sides.
    void writeStream(const Component &root)
    {
        m_out.append(kSignature, 4);
        writeComponent(root, 1);
    }

private:
    // Writer errors name only the component; unlike the reader, the writer tracks no property.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Failure {makeError(QStringLiteral(u"Форму нельзя записать: %1").arg(what),
                                 describePlace(m_component, nullptr))};
    }

    void checkDepth(int depth) const
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral(u"вложенность глубже %1 уровней").arg(kMaxDepth));
    }

    // The checks run in this order: emptiness, then Windows-1251 coverage, then encoded length.
    // The encoding uses one byte per character, so a 256-character name fails the 255-byte check.
    void shortString(const QString &text, bool allowEmpty, const QString &what)
    {
        if (text.isEmpty() && !allowEmpty)
            fail(QStringLiteral(u"%1 не может быть пустым").arg(what));
        if (!cp1251::canEncode(text))
            fail(QStringLiteral(u"%1 «%2» содержит символы вне кодовой страницы 1251")
                     .arg(what, text));
        const QByteArray b = cp1251::encode(text);
        if (b.size() > 255)
            fail(QStringLiteral(u"%1 «%2» длиннее 255 байт").arg(what, text));
        m_out.append(static_cast<char>(b.size()));
        m_out.append(b);
    }

    template<typename T>
    void number(T v)
    {
        // The bytes are put in a local buffer in little-endian order and then appended.
        char buf[sizeof(T)];
        qToLittleEndian<T>(v, buf);
        m_out.append(buf, sizeof(T));
    }

    void tag(ValueType t) { m_out.append(static_cast<char>(t)); }

    void lengthPrefixed(const QByteArray &b)
    {
        number<quint32>(static_cast<quint32>(b.size()));
        m_out.append(b);
    }

    void writeComponent(const Component &c, int depth)
    {
        checkDepth(depth);
        const Component *outer = m_component;
        m_component = &c;
        // prefixFlags includes ChildPos whenever a position is stored. The position is written as
        // a full tagged value, which must be an integer for readInteger to take it back.
        if (const quint8 flags = c.prefixFlags()) {
            m_out.append(static_cast<char>(0xF0 | flags));
            if (const auto &pos = c.childPosition()) {
                if (!pos->isInteger())
                    fail(QStringLiteral(u"позиция компонента не целое число"));
                writeValue(*pos, depth);
            }
        }
        // A reader takes a first byte of F0..FF for the prefix, so without one
        // the class name's length byte must stay below F0.
        if (!c.prefixFlags() && cp1251::encode(c.className()).size() >= kPrefixMarker)
            fail(QStringLiteral(u"имя класса «%1» длиннее %2 байт: в двоичной форме такая длина "
                                u"читается как префикс компонента")
                     .arg(c.className())
                     .arg(kPrefixMarker - 1));
        // The class name must not be empty, while the component name on the next line may be.
        shortString(c.className(), false, QStringLiteral(u"имя класса"));
        shortString(c.name(), true, QStringLiteral(u"имя компонента"));
        // The property values go one level deeper than the component, matching readComponent.
        writeProperties(c.properties(), depth);
        for (int i = 0; i < c.childCount(); ++i)
            writeComponent(*c.childAt(i), depth + 1);
        // Ends the child list; writeProperties writes the zero that ends the property list.
        m_out.append('\0');
        m_component = outer;
    }

    // Serves both component properties and collection items, since both are name/value pairs ended
    // by a zero.
    void writeProperties(const PropertyList &props, int depth)
    {
        for (const Property &p : props) {
            shortString(p.name, false, QStringLiteral(u"имя свойства"));
            writeValue(p.value, depth + 1);
        }
        m_out.append('\0');
    }

    void writeValue(const Value &v, int depth)
    {
        // The tag is written first for every type, and the payload follows.
        checkDepth(depth);
        const ValueType t = v.type();
        tag(t);
        switch (t) {
        case ValueType::Null:
        case ValueType::False:
        case ValueType::True:
        case ValueType::Nil:
            return;
        case ValueType::List:
            for (const Value &item : v.listItems()) {
                // A Null item writes tag 0, the same byte as the list terminator, so the reader
                // would end the list early.
                if (item.isNull())
                    fail(QStringLiteral(u"значение Null не может быть элементом списка"));
                writeValue(item, depth + 1);
            }
            m_out.append('\0');
            return;
        case ValueType::Int8:
            // Integer kinds are held in one 64-bit raw value; each narrower tag writes only its
            // own width.
            m_out.append(static_cast<char>(static_cast<qint8>(v.rawInteger())));
            return;
        case ValueType::Int16:
            number<qint16>(static_cast<qint16>(v.rawInteger()));
            return;
        case ValueType::Int32:
            number<qint32>(static_cast<qint32>(v.rawInteger()));
            return;
        case ValueType::Int64:
        case ValueType::Currency:
            number<qint64>(v.rawInteger());
            return;
        // Date and Single write back the bit patterns the reader stored through dateBits and
        // singleBits.
        case ValueType::Date:
            number<quint64>(static_cast<quint64>(v.rawInteger()));
            return;
        case ValueType::Single:
            number<quint32>(static_cast<quint32>(v.rawInteger()));
            return;
        case ValueType::Extended: {
            const Extended e = *v.toExtended();
            m_out.append(reinterpret_cast<const char *>(e.bytes.data()), 10);
            return;
        }
        case ValueType::String: {
            const QByteArray b = v.bytes();
            // A vaString has a one-byte length, so more than 255 bytes cannot be expressed.
            if (b.size() > 255)
                fail(QStringLiteral(u"строка vaString длиннее 255 байт"));
            m_out.append(static_cast<char>(b.size()));
            m_out.append(b);
            return;
        }
        case ValueType::LString:
        case ValueType::Utf8String:
        case ValueType::Binary:
            lengthPrefixed(v.bytes());
            return;
        case ValueType::WString: {
            // The count is in UTF-16 units, the same unit the reader counts.
            const QString s = v.toString();
            number<quint32>(static_cast<quint32>(s.size()));
            for (QChar ch : s)
                number<quint16>(ch.unicode());
            return;
        }
        case ValueType::Ident:
            // An identifier may be empty here, unlike a set element below, whose empty form would
            // read as the end of the set.
            shortString(v.identifier(), true, QStringLiteral(u"идентификатор"));
            return;
        case ValueType::Set:
            for (const QString &e : v.setElements())
                shortString(e, false, QStringLiteral(u"элемент множества"));
            m_out.append('\0');
            return;
        case ValueType::Collection:
            for (const CollectionItem &item : v.collectionItems()) {
                // The optional index is written as a tagged integer, then a List tag and the
                // properties, in the order the reader expects.
                if (item.index) {
                    if (!item.index->isInteger())
                        fail(QStringLiteral(u"номер элемента коллекции не целое число"));
                    writeValue(*item.index, depth + 1);
                }
                tag(ValueType::List);
                writeProperties(item.properties, depth + 1);
            }
            m_out.append('\0');
            return;
        }
        // Reached only for a type with no case in the switch.
        fail(QStringLiteral(u"неизвестный тип значения"));
    }

    QByteArray m_out;
    const Component *m_component = nullptr;
};

} // namespace

// Checks the signature only and parses nothing further.
bool hasBinarySignature(QByteArrayView data)
{
    return data.size() >= 4 && memcmp(data.data(), kSignature, 4) == 0;
}

// A Failure thrown anywhere inside the reader is caught here. Stack unwinding frees any partly
// built tree through its unique_ptr owners.
Result<std::unique_ptr<Component>> readBinary(QByteArrayView data)
{
    try {
        BinaryReader reader(data);
        return reader.readStream();
    } catch (const Failure &f) {
        return f.error;
    }
}

// When a Failure is thrown, the partly written buffer is discarded and only the error is returned.
Result<QByteArray> writeBinary(const Component &root)
{
    try {
        BinaryWriter writer;
        writer.writeStream(root);
        return writer.take();
    } catch (const Failure &f) {
        return f.error;
    }
}

} // namespace dfm
