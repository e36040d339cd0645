/*
 * Turns a dataset into the byte layout described in datasetstream.h and back again.
 * saveDatasetToStream walks the stored fields and rows and feeds them to Writer, which appends
 * little-endian integers, texts and tagged values to one growing buffer that take() then hands
 * out. loadDatasetFromStream reads the same layout with Reader, whose every read first checks the
 * bytes left. It builds the field list and all rows in local lists and hands them to the dataset
 * only once the whole stream has been read and found exact. typeCode and metaTypeOf translate
 * between Qt types and the stream's type codes, one direction each.
 */
#include "core/sql/datasetstream.h"

#include "core/codec/cp1251.h"
#include "core/sql/dataset.h"

#include <QDateTime>
#include <QtEndian>

#include <cstring>
#include <limits>

using datasetstream::Tag;

namespace {

// Appends to one buffer in call order with no framing or checks, so the caller must write items in
// exactly the order the reader expects them.
class Writer
{
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v) { put(v); }
    void u32(quint32 v) { put(v); }
    void i32(qint32 v) { put(v); }
    void i64(qint64 v) { put(v); }
    void u64(quint64 v) { put(v); }

    // Chooses the narrow form whenever cp1251 can encode every character, and the tag tells the
    // reader what the count means: bytes for tag 4, UTF-16 units for tag 5. For example, "abc"
    // becomes tag 4, count 3 and three bytes, eight bytes in all.
    void text(const QString &s)
    {
        if (cp1251::canEncode(s)) {
            const QByteArray bytes = cp1251::encode(s);
            u8(quint8(Tag::Text));
            u32(quint32(bytes.size()));
            m_out.append(bytes);
        } else {
            u8(quint8(Tag::WideText));
            // QString::size counts UTF-16 code units, so a character outside the basic plane is
            // written as two units and read back as the same pair.
            u32(quint32(s.size()));
            for (const QChar ch : s)
                u16(ch.unicode());
        }
    }

    // Writes a tag byte and then its payload. Nullness is checked before the type, so a null
    // variant of any type becomes tag 0 with no payload.
    void value(const QVariant &v)
    {
        if (v.isNull()) {
            u8(quint8(Tag::Null));
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            u8(quint8(Tag::Boolean));
            u8(v.toBool() ? 1 : 0);
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            u8(quint8(Tag::Integer));
            i64(v.toLongLong());
            return;
        case QMetaType::ULongLong:
            // An unsigned value that would wrap as i64 is written as its decimal text instead and
            // reloads as a string; for example, 2^64−1 is stored as the text
            // "18446744073709551615".
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
                text(v.toString());
            } else {
                u8(quint8(Tag::Integer));
                i64(v.toLongLong());
            }
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            // A float is widened to double, and memcpy copies the exact bit pattern, so NaN,
            // infinities and signed zero reload unchanged.
            const double d = v.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            u8(quint8(Tag::Float));
            u64(bits);
            return;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // An invalid date-time has no Julian day to write, so it is stored as null and reloads
            // as null, not as an invalid date-time.
            if (!dt.isValid()) {
                u8(quint8(Tag::Null));
                return;
            }
            u8(quint8(Tag::DateTime));
            // Only the calendar day and the clock reading are stored; dt's time zone or offset is
            // not written.
            i64(dt.date().toJulianDay());
            u32(quint32(dt.time().msecsSinceStartOfDay()));
            return;
        }
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            if (!d.isValid()) {
                u8(quint8(Tag::Null));
                return;
            }
            u8(quint8(Tag::Date));
            i64(d.toJulianDay());
            return;
        }
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (!t.isValid()) {
                u8(quint8(Tag::Null));
                return;
            }
            u8(quint8(Tag::Time));
            u32(quint32(t.msecsSinceStartOfDay()));
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            u8(quint8(Tag::Bytes));
            u32(quint32(bytes.size()));
            m_out.append(bytes);
            return;
        }
        // Strings, chars and every other type fall back to their text form, so they reload as
        // QString.
        default:
            text(v.toString());
            return;
        }
    }

    // Moves the buffer out, which leaves the writer empty afterwards.
    QByteArray take() { return std::move(m_out); }
    void raw(QByteArrayView bytes) { m_out.append(bytes); }

private:
    // Goes through a byte array with qToLittleEndian, so the layout does not depend on the host's
    // byte order; for example, u16(0x0102) appends 0x02 and then 0x01.
    template<typename T>
    void put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        m_out.append(b, sizeof(T));
    }
    QByteArray m_out;
};

// Gives the code written for a field's type; unlisted types get 0, which metaTypeOf reads back as
// QString. Unlike value(), ULongLong always maps to Integer here, because a field declares one
// code for all of its rows.
Tag typeCode(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return Tag::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Tag::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Tag::Float;
    case QMetaType::QString:
    case QMetaType::QChar:
        return Tag::Text;
    case QMetaType::QDateTime:
        return Tag::DateTime;
    case QMetaType::QDate:
        return Tag::Date;
    case QMetaType::QTime:
        return Tag::Time;
    case QMetaType::QByteArray:
        return Tag::Bytes;
    default:
        return Tag::Null;
    }
}

// Inverse of typeCode for the codes the loader accepts. Integer reloads as LongLong whatever width
// was saved, and codes 0 and 4 both reload as QString.
QMetaType metaTypeOf(Tag code)
{
    switch (code) {
    case Tag::Boolean:
        return QMetaType(QMetaType::Bool);
    case Tag::Integer:
        return QMetaType(QMetaType::LongLong);
    case Tag::Float:
        return QMetaType(QMetaType::Double);
    case Tag::DateTime:
        return QMetaType(QMetaType::QDateTime);
    case Tag::Date:
        return QMetaType(QMetaType::QDate);
    case Tag::Time:
        return QMetaType(QMetaType::QTime);
    case Tag::Bytes:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// Milliseconds in one day. A stored time at or past this cannot come from msecsSinceStartOfDay, so
// the reader treats it as damage.
constexpr qint64 kMsecsPerDay = 86400000;

/// A bounds-checked reader; every read fails past the end.
class Reader
{
public:
    explicit Reader(QByteArrayView data)
        : m_data(data)
    {}
    qsizetype left() const { return m_data.size() - m_pos; }
    qsizetype pos() const { return m_pos; }

    bool u8(quint8 &v) { return get(v); }
    bool u16(quint16 &v) { return get(v); }
    bool u32(quint32 &v) { return get(v); }
    bool i32(qint32 &v) { return get(v); }
    bool i64(qint64 &v) { return get(v); }
    bool u64(quint64 &v) { return get(v); }
    // Hands out a view into the stream without copying. A negative count, or one past the end,
    // fails and leaves the position unchanged.
    bool bytes(qint64 n, QByteArrayView &out)
    {
        if (n < 0 || n > left())
            return false;
        out = m_data.sliced(m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return true;
    }

    /// A text item (tag 4 or 5 and its payload) or a value after its tag.
    bool textOf(Tag tag, QString &s)
    {
        quint32 n = 0;
        if (!u32(n))
            return false;
        QByteArrayView b;
        if (tag == Tag::Text) {
            if (!bytes(n, b))
                return false;
            s = cp1251::decode(b.toByteArray());
            return true;
        }
        // A wide text's count is in units, so its byte length is twice that. Computing it in
        // qint64 keeps a count near 2^32 from wrapping before bytes() compares it with what is
        // left.
        if (!bytes(qint64(n) * 2, b))
            return false;
        // All the bytes are known to be present here, so the string is sized once and filled unit
        // by unit.
        s.resize(qsizetype(n));
        for (quint32 i = 0; i < n; ++i)
            s[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(b.data() + 2 * qsizetype(i)));
        return true;
    }

    // Reads a standalone text item, such as a field name. Any tag other than 4 or 5 fails, because
    // no other value may stand there.
    bool text(QString &s)
    {
        quint8 tag = 0;
        if (!u8(tag) || (tag != quint8(Tag::Text) && tag != quint8(Tag::WideText)))
            return false;
        return textOf(Tag(tag), s);
    }

    // Reads one tag and its payload. Each branch rejects what the writer could not have produced,
    // and a tag above 9 falls out of the switch and returns false.
    bool value(QVariant &v)
    {
        quint8 tag = 0;
        if (!u8(tag))
            return false;
        switch (Tag(tag)) {
        case Tag::Null:
            v = QVariant();
            return true;
        case Tag::Boolean: {
            quint8 b = 0;
            // A boolean byte other than 0 or 1 counts as damage, not as true.
            if (!u8(b) || b > 1)
                return false;
            v = bool(b);
            return true;
        }
        case Tag::Integer: {
            qint64 n = 0;
            if (!i64(n))
                return false;
            v = n;
            return true;
        }
        case Tag::Float: {
            quint64 bits = 0;
            if (!u64(bits))
                return false;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            v = d;
            return true;
        }
        case Tag::Text:
        case Tag::WideText: {
            QString s;
            if (!textOf(Tag(tag), s))
                return false;
            v = s;
            return true;
        }
        case Tag::DateTime: {
            qint64 day = 0;
            quint32 ms = 0;
            // ms is checked to be below one day before the int cast, so fromMSecsSinceStartOfDay
            // always gets a valid time; the day must also give a valid QDate.
            if (!i64(day) || !u32(ms) || ms >= kMsecsPerDay)
                return false;
            const QDate d = QDate::fromJulianDay(day);
            if (!d.isValid())
                return false;
            v = QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
            return true;
        }
        case Tag::Date: {
            qint64 day = 0;
            if (!i64(day))
                return false;
            const QDate d = QDate::fromJulianDay(day);
            if (!d.isValid())
                return false;
            v = d;
            return true;
        }
        case Tag::Time: {
            quint32 ms = 0;
            if (!u32(ms) || ms >= kMsecsPerDay)
                return false;
            v = QTime::fromMSecsSinceStartOfDay(int(ms));
            return true;
        }
        case Tag::Bytes: {
            quint32 n = 0;
            QByteArrayView b;
            if (!u32(n) || !bytes(n, b))
                return false;
            v = b.toByteArray();
            return true;
        }
        }
        return false;
    }

private:
    template<typename T>
    bool get(T &v)
    {
        // Fails without moving when fewer than sizeof(T) bytes remain, so a failed read never
        // consumes part of a value.
        if (left() < qsizetype(sizeof(T)))
            return false;
        v = qFromLittleEndian<T>(m_data.data() + m_pos);
        m_pos += qsizetype(sizeof(T));
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Every load failure carries the same main message, and detail says where the stream broke.
Error damaged(const QString &detail)
{
    return makeError(QStringLiteral(u"Снимок записи повреждён"), detail);
}

} // namespace

// Writes only non-calculated fields. columns keeps their dataset indexes, so the row loop reads
// values by each field's original index. For example, fields a, calc, b give columns 0 and 2 and a
// stream with two fields.
QByteArray saveDatasetToStream(const Dataset &dataset)
{
    QList<int> columns;
    for (int i = 0; i < dataset.fields().size(); ++i) {
        if (!dataset.fields()[i].calculated)
            columns << i;
    }
    Writer w;
    w.raw(QByteArrayView(datasetstream::kSignature, 4));
    w.u16(datasetstream::kVersion);
    w.u16(quint16(columns.size()));
    for (int c : std::as_const(columns)) {
        const DatasetField &f = dataset.fields()[c];
        w.text(f.name);
        w.u8(quint8(typeCode(f.type)));
        // Any negative size is normalised to -1.
        w.i32(f.size < 0 ? -1 : f.size);
    }
    const int rows = dataset.recordCount();
    w.u32(quint32(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c : std::as_const(columns))
            w.value(dataset.value(r, c));
    }
    return w.take();
}

// Closes the dataset first, so every early return leaves it closed. Nothing reaches the dataset
// until the final loadRows.
Status loadDatasetFromStream(QByteArrayView stream, Dataset &dataset)
{
    dataset.close();
    Reader r(stream);
    QByteArrayView signature;
    if (!r.bytes(4, signature) || signature != QByteArrayView(datasetstream::kSignature, 4))
        return damaged(QStringLiteral("no dataset stream signature"));
    quint16 version = 0;
    if (!r.u16(version) || version != datasetstream::kVersion)
        return damaged(QStringLiteral("unknown dataset stream version %1").arg(version));
    quint16 fieldCount = 0;
    if (!r.u16(fieldCount))
        return damaged(QStringLiteral("stream ends in its header"));
    QList<DatasetField> fields;
    fields.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        DatasetField f;
        quint8 type = 0;
        qint32 size = 0;
        if (!r.text(f.name) || !r.u8(type) || !r.i32(size))
            return damaged(QStringLiteral("field %1 is cut short or damaged").arg(i + 1));
        // A field type must be one of the codes typeCode produces. 5 is only ever a value tag, and
        // any code above 9 is unknown.
        if (type > quint8(Tag::Bytes) || type == quint8(Tag::WideText))
            return damaged(QStringLiteral("field %1 has unknown type %2").arg(i + 1).arg(type));
        f.type = metaTypeOf(Tag(type));
        f.size = size < 0 ? -1 : size;
        fields.append(f);
    }
    quint32 rowCount = 0;
    if (!r.u32(rowCount))
        return damaged(QStringLiteral("stream ends before its row count"));
    // Every value takes at least its tag byte: a count beyond that is damage,
    // and checking it first keeps a damaged count from reserving memory.
    if (fieldCount > 0 && qint64(rowCount) * fieldCount > r.left())
        return damaged(QStringLiteral("row count %1 exceeds the stream").arg(rowCount));
    // With no fields, rows take no bytes at all, so the check above cannot bound their count; any
    // rows at all are then damage.
    if (fieldCount == 0 && rowCount > 0)
        return damaged(QStringLiteral("rows without fields"));
    QList<QVariantList> rows;
    rows.reserve(qsizetype(rowCount));
    for (quint32 row = 0; row < rowCount; ++row) {
        QVariantList values;
        values.reserve(fieldCount);
        for (int c = 0; c < fieldCount; ++c) {
            QVariant v;
            if (!r.value(v))
                return damaged(QStringLiteral("value %1 of row %2 is cut short or damaged")
                                   .arg(c + 1)
                                   .arg(row + 1));
            values.append(v);
        }
        rows.append(values);
    }
    // The stream must end exactly after the last value; leftover bytes mean the counts disagree
    // with the data.
    if (r.left() != 0)
        return damaged(QStringLiteral("%1 bytes after the last row").arg(r.left()));
    // Fields and rows reach the dataset in one call, and only after every check has passed.
    dataset.loadRows(fields, std::move(rows));
    return {};
}
