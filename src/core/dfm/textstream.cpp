/*
 * Converts a component tree to and from the text form of a form description, and chains that with
 * the binary reader and writer. TextWriter walks a Component recursively, appending
 * CRLF-terminated lines indented two spaces per nesting level. Lexer cuts raw bytes into tokens,
 * and TextReader is a recursive-descent parser that keeps one lookahead token and builds the
 * Component tree from it. All three report errors by throwing detail::Failure. Only writeText and
 * readText catch it, so no partial result ever escapes them.
 */
#include "core/dfm/textstream.h"

#include "core/codec/cp1251.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/decimalfloat.h"
#include "core/dfm/streamfailure.h"

namespace dfm {
namespace {

using detail::Failure;

// ASCII only: bytes above 127 never start or continue an identifier, so a name with Cyrillic
// letters cannot be written or read as a symbol.
bool isIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// A name the text form can carry: identifiers joined by dots when dotted.
bool isIdentifier(const QString &name, bool dotted)
{
    if (name.isEmpty())
        return false;
    // atStart is true at the beginning of each dot-separated segment. A dot is accepted only when
    // dotted is set and the segment already has a character. So "Font.Name" passes, while ".A",
    // "A..B" and "Font." fail; the last one fails because the return below sees atStart still
    // true.
    bool atStart = true;
    for (QChar ch : name) {
        const char16_t u = ch.unicode();
        if (u == '.' && dotted && !atStart) {
            atStart = true;
            continue;
        }
        // Rejecting code units of 0x80 and above before the narrowing cast keeps the cast
        // lossless. It also lets the writer's later toLatin1 reproduce the name exactly.
        if (u >= 0x80)
            return false;
        const char c = static_cast<char>(u);
        if (atStart ? !isIdentStart(c) : !isIdentChar(c))
            return false;
        atStart = false;
    }
    return !atStart;
}

// Case-insensitive, so "OBJECT", "Inherited" and "End" all count as keywords, just as the reader
// treats them.
bool isKeyword(QByteArrayView word, const char *keyword)
{
    return word.compare(QByteArrayView(keyword), Qt::CaseInsensitive) == 0;
}

// These words open a component block. The reader uses them to tell a child from a property, and
// the writer refuses property names that begin with them.
bool startsBlock(QByteArrayView word)
{
    return isKeyword(word, "object") || isKeyword(word, "inherited") || isKeyword(word, "inline");
}

// ------------------------------------------------------------------ writer

class TextWriter
{
public:
    // Moves the buffer out, leaving the writer empty; it is called once, after the root has been
    // written.
    QByteArray take() { return std::move(m_out); }

    // The root is written at depth 1, each child at depth + 1, and property values one level
    // deeper than their component. m_component is swapped in and restored, so an error's detail
    // names the innermost component being written.
    void writeObject(const Component &c, int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral(u"вложенность глубже %1 уровней").arg(kMaxDepth));
        const Component *outer = m_component;
        m_component = &c;
        indent();
        // inherited is tested before inline, so a component with both flags set is written as
        // "inherited".
        if (c.isInherited())
            m_out.append("inherited ");
        else if (c.isInline())
            m_out.append("inline ");
        else
            m_out.append("object ");
        // An unnamed component is written as "object TClass" with no "Name: " part; the reader
        // accepts both shapes.
        if (!c.name().isEmpty()) {
            name(c.name(), false, QStringLiteral(u"имя компонента"));
            m_out.append(": ");
        }
        name(c.className(), false, QStringLiteral(u"имя класса"));
        // The optional position is written as " [n]", which the reader reads back as an integer
        // token into setChildPosition.
        if (const auto &pos = c.childPosition()) {
            m_out.append(" [");
            m_out.append(QByteArray::number(pos->rawInteger()));
            m_out.append(']');
        }
        m_out.append("\r\n");
        // Properties and children are indented one level deeper than the component line. The
        // closing "end" goes back to the component's own indent.
        ++m_level;
        // Properties are written before children because the reader rejects a property that
        // follows a nested component.
        for (const Property &p : c.properties())
            writeProperty(p, depth);
        for (int i = 0; i < c.childCount(); ++i)
            writeObject(*c.childAt(i), depth + 1);
        --m_level;
        indent();
        m_out.append("end\r\n");
        m_component = outer;
    }

private:
    // Combines the reason with the current component and property, so errors raised deep inside a
    // value still say where they occurred.
    [[noreturn]] void fail(const QString &what) const
    {
        throw Failure {
            makeError(QStringLiteral(u"Форму нельзя записать в текстовом виде: %1").arg(what),
                      detail::describePlace(m_component, m_property))};
    }

    // Two spaces per level; m_level counts nesting in the output, not the depth limit.
    void indent() { m_out.append(QByteArray(m_level * 2, ' ')); }

    void newLine()
    {
        m_out.append("\r\n");
        indent();
    }

    // Validates before appending. toLatin1 is exact here because isIdentifier admits only ASCII.
    void name(const QString &text, bool dotted, const QString &what)
    {
        if (!isIdentifier(text, dotted))
            fail(QStringLiteral(u"%1 «%2» не является идентификатором").arg(what, text));
        m_out.append(text.toLatin1());
    }

    // m_property points at the name for the duration of the value, so a failure inside the value
    // reports this property. It is restored afterwards for the enclosing context.
    void writeProperty(const Property &p, int depth)
    {
        const QString *outer = m_property;
        m_property = &p.name;
        indent();
        name(p.name, true, QStringLiteral(u"имя свойства"));
        // Only the first dot-separated segment matters. The reader decides child, end or property
        // from the first symbol alone, so "object.X" or "End" would be misread.
        const QStringView first = QStringView(p.name).left(p.name.indexOf(QLatin1Char('.')));
        if (startsBlock(first.toLatin1()) || first.compare(u"end", Qt::CaseInsensitive) == 0)
            fail(QStringLiteral(u"имя свойства «%1» совпадает с ключевым словом").arg(p.name));
        m_out.append(" = ");
        writeValue(p.value, depth + 1);
        m_out.append("\r\n");
        m_property = outer;
    }

    /// Quoted runs and #N codes, cut into 64-character pieces.
    template<typename Unit, typename IsRaw, typename PutRaw>
    void writeString(const Unit *units, qsizetype length, IsRaw isRaw, PutRaw putRaw)
    {
        // The limit counts source units, not output bytes. A #N code counts as one unit, so a line
        // of codes can be longer than 64 characters.
        constexpr qsizetype kLineLength = 64;
        // The empty string has no pieces, so it is written as the literal '' that the lexer reads
        // back as an empty string token.
        if (length == 0) {
            m_out.append("''");
            return;
        }
        // Continuation lines sit one level deeper than the property. A string longer than 64 units
        // starts on its own line, so every piece begins at the same indent.
        ++m_level;
        if (length > kLineLength)
            newLine();
        qsizetype i = 0;
        // k is the index of the first unit on the current output line. The line is broken once 64
        // units have been emitted since k.
        qsizetype k = 0;
        do {
            bool lineBreak = false;
            // Printable units are grouped into one quoted run. The quote character itself is never
            // raw, so it goes out as #39 instead of being doubled; for example it's becomes
            // 'it'#39's'.
            if (isRaw(units[i])) {
                const qsizetype j = i;
                // A do-while consumes at least one unit. The run also stops at the line limit, so
                // a 100-character plain string becomes a newline, a 64-character piece, " +", a
                // newline, and a 36-character piece.
                do
                    ++i;
                while (i < length && isRaw(units[i]) && i - k < kLineLength);
                lineBreak = i - k >= kLineLength;
                m_out.append('\'');
                for (qsizetype n = j; n < i; ++n)
                    putRaw(units[n]);
                m_out.append('\'');
            } else {
                m_out.append('#');
                m_out.append(QByteArray::number(static_cast<uint>(units[i])));
                ++i;
                lineBreak = i - k >= kLineLength;
            }
            // " +" is added only when more units remain. The final piece is therefore never
            // followed by a dangling plus, which the reader would reject.
            if (lineBreak && i < length) {
                m_out.append(" +");
                newLine();
                k = i;
            }
        } while (i < length);
        --m_level;
    }

    // Bytes from 0x20 upward, except the quote, are copied raw, including bytes above 127. Control
    // bytes and the quote become #N with their byte value, 0 to 255.
    void writeNarrow(const QByteArray &bytes)
    {
        writeString(
            reinterpret_cast<const unsigned char *>(bytes.constData()),
            bytes.size(),
            [](unsigned char c) { return c >= ' ' && c != '\''; },
            [this](unsigned char c) { m_out.append(static_cast<char>(c)); });
    }

    // Only printable ASCII is quoted, which also makes the cast in putRaw exact. Every unit above
    // 127 becomes #N with its UTF-16 code unit, so a surrogate pair is written as two codes.
    void writeWide(const QString &text)
    {
        writeString(
            reinterpret_cast<const char16_t *>(text.constData()),
            text.size(),
            [](char16_t c) { return c >= ' ' && c != '\'' && c <= 127; },
            [this](char16_t c) { m_out.append(static_cast<char>(c)); });
    }

    // An empty formatted text is taken to mean infinity or NaN, which have no literal. Writing
    // nothing would leave "Prop = " unreadable.
    void writeFloat(const QByteArray &text, const char *suffix)
    {
        if (text.isEmpty())
            fail(QStringLiteral(u"бесконечность или NaN не имеют текстовой записи"));
        m_out.append(text);
        m_out.append(suffix);
    }

    void writeValue(const Value &v, int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral(u"вложенность глубже %1 уровней").arg(kMaxDepth));
        switch (v.type()) {
        case ValueType::Null:
            m_out.append("Null");
            return;
        case ValueType::Nil:
            m_out.append("nil");
            return;
        case ValueType::True:
            m_out.append("True");
            return;
        case ValueType::False:
            m_out.append("False");
            return;
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            m_out.append(QByteArray::number(v.rawInteger()));
            return;
        case ValueType::Extended: {
            // A literal of digits alone reads back as an integer value, so a
            // whole number keeps its kind with a decimal point ("100.0"), as
            // the classic reader tells floats from integers.
            const Extended e = *v.toExtended();
            QByteArray text = formatExtended(e);
            // Negative zero is formatted as "0" and gets its sign back here, so the step below
            // turns it into "-0.0".
            if (text == "0" && e.isNegative())
                text = "-0"; // the reader keeps the sign of "-0.0"
            // "100" becomes "100.0", while "1.5" and "1E300" are left alone. An empty text is left
            // empty so that writeFloat reports it.
            if (!text.isEmpty() && !text.contains('.') && !text.contains('E'))
                text += ".0";
            writeFloat(text, "");
            return;
        }
        case ValueType::Single:
            // Single, Currency and Date values keep their raw bits or integer in rawInteger. Each
            // is formatted and given the suffix that the reader's floatValue switches on.
            writeFloat(formatSingleBits(static_cast<quint32>(v.rawInteger())), "s");
            return;
        case ValueType::Currency:
            writeFloat(formatIntegerGeneral(v.rawInteger()), "c");
            return;
        case ValueType::Date:
            writeFloat(formatDoubleBits(static_cast<quint64>(v.rawInteger())), "d");
            return;
        case ValueType::String:
        case ValueType::LString:
            writeNarrow(v.bytes());
            return;
        case ValueType::WString:
            writeWide(v.toString());
            return;
        // The UTF-8 bytes must survive a decode and re-encode unchanged. Otherwise invalid
        // sequences would be silently replaced in the text. The text form carries no UTF-8 mark,
        // so the value is written as an ordinary wide string.
        case ValueType::Utf8String: {
            const QString text = v.toString();
            if (text.toUtf8() != v.bytes())
                fail(QStringLiteral(u"строка vaUTF8String содержит неверные байты UTF-8"));
            writeWide(text);
            return;
        }
        // Identifier values may be dotted, such as component references, unlike set elements.
        case ValueType::Ident:
            name(v.identifier(), true, QStringLiteral(u"идентификатор"));
            return;
        // Elements are plain identifiers separated by ", ". An empty set is written as "[]", which
        // the reader accepts.
        case ValueType::Set: {
            m_out.append('[');
            const QStringList elements = v.setElements();
            for (qsizetype i = 0; i < elements.size(); ++i) {
                if (i)
                    m_out.append(", ");
                name(elements[i], false, QStringLiteral(u"элемент множества"));
            }
            m_out.append(']');
            return;
        }
        // Each item goes on its own line one level deeper, with no separators. The closing
        // parenthesis follows the last item directly, and an empty list is "()".
        case ValueType::List:
            m_out.append('(');
            ++m_level;
            for (const Value &item : v.listItems()) {
                newLine();
                writeValue(item, depth + 1);
            }
            --m_level;
            m_out.append(')');
            return;
        // Each line holds up to 32 bytes, which is 64 uppercase hex digits. Under 32 bytes the
        // data stays on the brace line, for example 10 bytes as "{0A1B...}". At 32 or more bytes
        // every chunk gets its own line.
        case ValueType::Binary: {
            constexpr qsizetype kBytesPerLine = 32;
            const QByteArray data = v.bytes();
            const bool multiLine = data.size() >= kBytesPerLine;
            m_out.append('{');
            ++m_level;
            for (qsizetype i = 0; i < data.size(); i += kBytesPerLine) {
                if (multiLine)
                    newLine();
                m_out.append(data.mid(i, kBytesPerLine).toHex().toUpper());
            }
            --m_level;
            m_out.append('}');
            return;
        }
        // Each item is written as "item", an optional " [n]", its properties one level deeper, and
        // "end". This matches the reader's '<' branch.
        case ValueType::Collection:
            m_out.append('<');
            ++m_level;
            for (const CollectionItem &item : v.collectionItems()) {
                newLine();
                m_out.append("item");
                if (item.index) {
                    m_out.append(" [");
                    m_out.append(QByteArray::number(item.index->rawInteger()));
                    m_out.append(']');
                }
                m_out.append("\r\n");
                ++m_level;
                for (const Property &p : item.properties)
                    writeProperty(p, depth + 1);
                --m_level;
                indent();
                m_out.append("end");
            }
            --m_level;
            m_out.append('>');
            return;
        }
        // Every listed case returns, so only a type outside the switch reaches this failure.
        fail(QStringLiteral(u"неизвестный тип значения"));
    }

    // CRLF-terminated output text, built by appending in document order.
    QByteArray m_out;
    int m_level = 0;
    // m_component and m_property point into the tree being written, for error details only. They
    // are null before the root starts and outside any property.
    const Component *m_component = nullptr;
    const QString *m_property = nullptr;
};

// ------------------------------------------------------------------ lexer

struct Token
{
    // End is produced at end of input and again on every later call. Char covers the single
    // punctuation bytes that the lexer recognises.
    enum Kind { End, Symbol, String, Integer, Float, Char };
    Kind kind = End;
    QByteArray text; // Symbol: the name; Float: the literal without suffix
    char ch = 0; // Char: the character; Float: the suffix (0, s, c, d)
    qint64 integer = 0; // Integer
    QByteArray narrow; // String: the bytes of a single-byte string
    QString wide; // String: the characters, quoted bytes read as Windows-1251
    bool isWide = false; // String: some #N above 127
    // line and column are 1-based and mark the token's first byte. The parser uses them for errors
    // about the current token.
    int line = 1;
    qsizetype column = 1;
};

// Holds only a pointer and size into the caller's bytes, so the text must outlive the lexer.
// Positions are byte offsets.
class Lexer
{
public:
    explicit Lexer(QByteArrayView text)
        : m_data(text.data())
        , m_size(text.size())
    {
        // A UTF-8 byte-order mark is skipped. m_lineStart moves with it, so the first token still
        // reports column 1.
        if (m_size >= 3 && memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
            m_pos = m_lineStart = 3;
    }

    // Takes an explicit position so the parser can report at a token's start rather than at the
    // lexer's current byte.
    [[noreturn]] void fail(int line, qsizetype column, const QString &what) const
    {
        throw Failure {
            makeError(QStringLiteral(u"Ошибка в тексте формы: %1 (строка %2, позиция %3)")
                          .arg(what)
                          .arg(line)
                          .arg(column))};
    }

    [[noreturn]] void failHere(const QString &what) const
    {
        fail(m_line, m_pos - m_lineStart + 1, what);
    }

    // The position is recorded after blanks but before consuming, so the token reports where it
    // begins. A '-' always starts a number, so a minus must be followed by a digit.
    Token next()
    {
        skipBlanks();
        Token t;
        t.line = m_line;
        t.column = m_pos - m_lineStart + 1;
        if (m_pos >= m_size)
            return t;
        const char c = m_data[m_pos];
        if (isIdentStart(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_size && isIdentChar(m_data[m_pos]))
                ++m_pos;
            t.kind = Token::Symbol;
            t.text = QByteArray(m_data + start, m_pos - start);
        } else if (isDigit(c) || c == '-') {
            number(t);
        } else if (c == '$') {
            hexNumber(t);
        } else if (c == '\'' || c == '#') {
            string(t);
        } else if (QByteArrayView("=:.,[]()<>{}+").contains(c)) {
            t.kind = Token::Char;
            t.ch = c;
            ++m_pos;
        } else {
            // Printable bytes are shown decoded as Windows-1251; control bytes, DEL and NUL are
            // shown by code.
            const auto b = static_cast<unsigned char>(c);
            failHere(b >= 0x20 && b != 0x7F
                         ? QStringLiteral(u"недопустимый символ «%1»").arg(cp1251::toChar(b))
                         : QStringLiteral(u"недопустимый символ с кодом %1").arg(b));
        }
        return t;
    }

    /// The bytes of hex data after a `{`, up to and including the `}`.
    QByteArray hexData()
    {
        QByteArray out;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_size)
                failHere(QStringLiteral(u"двоичные данные не закрыты «}»"));
            if (m_data[m_pos] == '}') {
                ++m_pos;
                return out;
            }
            const int hi = hexDigit(m_data[m_pos]);
            if (hi < 0)
                failHere(QStringLiteral(u"недопустимый символ в двоичных данных"));
            if (m_pos + 1 >= m_size || hexDigit(m_data[m_pos + 1]) < 0) {
                // Steps past the lone digit, so the reported column points at the byte that should
                // have been its partner.
                ++m_pos;
                failHere(QStringLiteral(u"нечётное число шестнадцатеричных цифр"));
            }
            out.append(static_cast<char>(hi * 16 + hexDigit(m_data[m_pos + 1])));
            m_pos += 2;
        }
    }

private:
    // Returns -1 for a non-hex byte, which callers use as the stop or failure signal.
    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A CR directly followed by LF is skipped as a plain blank, and the LF then ends the line, so
    // CRLF counts as one line. A lone CR or a lone LF also ends a line. Every other byte from 1 to
    // 32 is blank, but NUL is not.
    void skipBlanks()
    {
        while (m_pos < m_size) {
            const auto c = static_cast<unsigned char>(m_data[m_pos]);
            if (c == '\n' || (c == '\r' && (m_pos + 1 >= m_size || m_data[m_pos + 1] != '\n'))) {
                ++m_pos;
                ++m_line;
                m_lineStart = m_pos;
            } else if (c >= 1 && c <= ' ') {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // Grammar: an optional '-', digits, an optional '.' with optional digits ("1." is a float), an
    // optional exponent with a sign, then an optional s/c/d suffix in any case. A suffix makes
    // even "5c" a float. The literal kept for parsing excludes the suffix.
    void number(Token &t)
    {
        const qsizetype start = m_pos;
        if (m_data[m_pos] == '-')
            ++m_pos;
        if (m_pos >= m_size || !isDigit(m_data[m_pos]))
            failHere(QStringLiteral(u"после «-» ожидалась цифра"));
        while (m_pos < m_size && isDigit(m_data[m_pos]))
            ++m_pos;
        bool isFloat = false;
        if (m_pos < m_size && m_data[m_pos] == '.') {
            isFloat = true;
            ++m_pos;
            while (m_pos < m_size && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_size && (m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
            isFloat = true;
            ++m_pos;
            if (m_pos < m_size && (m_data[m_pos] == '+' || m_data[m_pos] == '-'))
                ++m_pos;
            if (m_pos >= m_size || !isDigit(m_data[m_pos]))
                failHere(QStringLiteral(u"в показателе степени числа нет цифр"));
            while (m_pos < m_size && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        const QByteArray literal(m_data + start, m_pos - start);
        if (m_pos < m_size && QByteArrayView("sScCdD").contains(m_data[m_pos])) {
            isFloat = true;
            // OR-ing with 0x20 lowercases the ASCII suffix letter, so floatValue only needs to
            // test 's', 'c' and 'd'.
            t.ch = static_cast<char>(m_data[m_pos] | 0x20);
            ++m_pos;
        }
        // Rejects numbers glued to letters, digits or another dot, such as "12ab" or "1.2.3",
        // instead of splitting them into two tokens.
        if (m_pos < m_size && (isIdentChar(m_data[m_pos]) || m_data[m_pos] == '.'))
            failHere(QStringLiteral(u"неверная запись числа"));
        if (isFloat) {
            t.kind = Token::Float;
            t.text = literal;
            return;
        }
        t.kind = Token::Integer;
        const bool negative = literal.startsWith('-');
        quint64 magnitude = 0;
        for (qsizetype i = negative ? 1 : 0; i < literal.size(); ++i) {
            const auto d = static_cast<quint64>(literal[i] - '0');
            // Checks that magnitude * 10 + d still fits in 64 unsigned bits before computing it.
            // Wrap-around can therefore never happen.
            if (magnitude > (~quint64(0) - d) / 10)
                fail(t.line, t.column, QStringLiteral(u"целое число вне допустимого диапазона"));
            magnitude = magnitude * 10 + d;
        }
        // The negative limit is one larger, so "-9223372036854775808" is accepted. The positive
        // maximum is 9223372036854775807.
        const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
        if (magnitude > limit)
            fail(t.line, t.column, QStringLiteral(u"целое число вне допустимого диапазона"));
        // Negating in unsigned arithmetic and then casting gives two's complement. A magnitude of
        // 2^63 yields the minimum qint64 without signed overflow.
        t.integer = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
    }

    // Up to 16 digits fill all 64 bits, and the bits are taken as signed. So "$FFFFFFFFFFFFFFFF"
    // reads as -1. A '-' before '$' fails in number, because '$' is not a digit.
    void hexNumber(Token &t)
    {
        ++m_pos;
        quint64 value = 0;
        int digits = 0;
        while (m_pos < m_size && hexDigit(m_data[m_pos]) >= 0) {
            if (++digits > 16)
                failHere(QStringLiteral(u"шестнадцатеричное число длиннее 16 цифр"));
            value = (value << 4) | static_cast<quint64>(hexDigit(m_data[m_pos]));
            ++m_pos;
        }
        if (digits == 0 || (m_pos < m_size && isIdentChar(m_data[m_pos])))
            failHere(QStringLiteral(u"неверная запись шестнадцатеричного числа"));
        t.kind = Token::Integer;
        t.integer = static_cast<qint64>(value);
    }

    // Quoted runs and #N codes that touch each other form one token, for example 'a'#13#10'b'. Any
    // blank ends the token. Joining across lines needs '+', which stringValue handles.
    void string(Token &t)
    {
        t.kind = Token::String;
        while (m_pos < m_size && (m_data[m_pos] == '\'' || m_data[m_pos] == '#')) {
            if (m_data[m_pos] == '\'') {
                const qsizetype open = m_pos - m_lineStart + 1;
                ++m_pos;
                for (;;) {
                    // A quoted run cannot cross a line break. The error points back at the opening
                    // quote rather than at the break.
                    if (m_pos >= m_size || m_data[m_pos] == '\r' || m_data[m_pos] == '\n')
                        fail(m_line,
                             open,
                             QStringLiteral(u"строка не закрыта кавычкой до конца строки"));
                    const char c = m_data[m_pos++];
                    if (c == '\'') {
                        // A doubled quote inside a run stands for one quote character. A single
                        // quote closes the run.
                        if (m_pos < m_size && m_data[m_pos] == '\'') {
                            ++m_pos;
                        } else {
                            break;
                        }
                    }
                    t.narrow.append(c);
                    // Each quoted byte is stored both raw and decoded as Windows-1251. Quoted
                    // bytes above 127 do not set isWide.
                    t.wide.append(cp1251::toChar(static_cast<unsigned char>(c)));
                }
            } else {
                ++m_pos;
                if (m_pos >= m_size || !isDigit(m_data[m_pos]))
                    failHere(QStringLiteral(u"после «#» ожидался код символа"));
                quint32 code = 0;
                while (m_pos < m_size && isDigit(m_data[m_pos])) {
                    code = code * 10 + static_cast<quint32>(m_data[m_pos] - '0');
                    // Checked after each digit, so the value never exceeds 655359 before failing;
                    // "#65536" is rejected at its last digit.
                    if (code > 0xFFFF)
                        failHere(QStringLiteral(u"код символа больше 65535"));
                    ++m_pos;
                }
                if (code > 127)
                    t.isWide = true;
                // Codes above 255 become '?' in the narrow form. Such codes also set isWide, so
                // the wide form is the one that gets used.
                t.narrow.append(static_cast<char>(code <= 255 ? code : '?'));
                t.wide.append(QChar(static_cast<char16_t>(code)));
            }
        }
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    int m_line = 1;
    // Offset of the current line's first byte, used to turn m_pos into a 1-based column.
    qsizetype m_lineStart = 0;
};

// ------------------------------------------------------------------ parser

class TextReader
{
public:
    // The parser starts with an End token in m_tok. readStream must advance first to load the real
    // first token.
    explicit TextReader(QByteArrayView text)
        : m_lexer(text)
    {}

    // The text must hold exactly one root block. Empty text and anything after the root's "end"
    // are both errors.
    std::unique_ptr<Component> readStream()
    {
        advance();
        if (m_tok.kind == Token::End)
            fail(QStringLiteral(u"текст пуст, ожидалось object"));
        auto root = readObject(1);
        if (m_tok.kind != Token::End)
            fail(QStringLiteral(u"после завершающего end лишний текст"));
        return root;
    }

private:
    // Reports at the current lookahead token's position.
    [[noreturn]] void fail(const QString &what) const
    {
        m_lexer.fail(m_tok.line, m_tok.column, what);
    }

    void advance() { m_tok = m_lexer.next(); }

    // Tests the lookahead without consuming it. expectChar and expectSymbol are the consuming
    // forms.
    bool isChar(char c) const { return m_tok.kind == Token::Char && m_tok.ch == c; }
    bool isSymbol(const char *word) const
    {
        return m_tok.kind == Token::Symbol && isKeyword(m_tok.text, word);
    }

    void expectChar(char c)
    {
        if (!isChar(c))
            fail(QStringLiteral(u"ожидалось «%1»").arg(QLatin1Char(c)));
        advance();
    }

    QString expectSymbol(const QString &what)
    {
        if (m_tok.kind != Token::Symbol)
            fail(QStringLiteral(u"ожидалось %1").arg(what));
        // Symbols consist of ASCII identifier bytes, so the Latin-1 conversion is exact.
        QString s = QString::fromLatin1(m_tok.text);
        advance();
        return s;
    }

    /// Identifiers joined by dots (property names, component references).
    QString dottedName(const QString &what)
    {
        QString name = expectSymbol(what);
        while (isChar('.')) {
            advance();
            name += QLatin1Char('.') + expectSymbol(what);
        }
        if (name.size() > 255)
            fail(QStringLiteral(u"%1 длиннее 255 символов").arg(what));
        return name;
    }

    // Depth follows the writer's numbering: the root is 1, a property value is one deeper than its
    // component, and nested values add one each.
    void checkDepth(int depth) const
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral(u"вложенность глубже %1 уровней").arg(kMaxDepth));
    }

    // Expects the opening keyword in m_tok. "object" sets neither flag, "inherited" and "inline"
    // set their own. Returns with m_tok on the token after the block's "end".
    std::unique_ptr<Component> readObject(int depth)
    {
        checkDepth(depth);
        if (m_tok.kind != Token::Symbol || !startsBlock(m_tok.text))
            fail(QStringLiteral(u"ожидалось object, inherited или inline"));
        auto c = std::make_unique<Component>();
        c->setInherited(isKeyword(m_tok.text, "inherited"));
        c->setInline(isKeyword(m_tok.text, "inline"));
        advance();
        const QString first = expectSymbol(QStringLiteral(u"имя компонента или класса"));
        // A colon after the first symbol makes it the component name. Without a colon it is the
        // class name and the component stays unnamed.
        if (isChar(':')) {
            advance();
            c->setName(first);
            c->setClassName(expectSymbol(QStringLiteral(u"имя класса")));
        } else {
            c->setClassName(first);
        }
        if (c->name().size() > 255 || c->className().size() > 255)
            fail(QStringLiteral(u"имя длиннее 255 символов"));
        if (isChar('[')) {
            advance();
            if (m_tok.kind != Token::Integer)
                fail(QStringLiteral(u"ожидалась позиция компонента (целое число)"));
            c->setChildPosition(m_tok.integer);
            advance();
            expectChar(']');
        }
        bool childrenStarted = false;
        for (;;) {
            if (m_tok.kind != Token::Symbol)
                fail(QStringLiteral(u"ожидалось свойство, вложенный компонент или end"));
            // "end" is tested before startsBlock, and any symbol that is neither is read as a
            // property name.
            if (isSymbol("end")) {
                advance();
                return c;
            }
            if (startsBlock(m_tok.text)) {
                childrenStarted = true;
                c->addChild(readObject(depth + 1));
                continue;
            }
            // Once a nested component has appeared, only more components or "end" may follow. This
            // matches the order the writer emits.
            if (childrenStarted)
                fail(QStringLiteral(u"свойство после вложенных компонентов"));
            readProperty(c->properties(), depth);
        }
    }

    void readProperty(PropertyList &list, int depth)
    {
        Property p;
        p.name = dottedName(QStringLiteral(u"имя свойства"));
        expectChar('=');
        p.value = readValue(depth + 1);
        list.append(std::move(p));
    }

    // Each branch consumes the whole value and leaves m_tok on the following token, which callers
    // such as the list loop rely on.
    Value readValue(int depth)
    {
        checkDepth(depth);
        switch (m_tok.kind) {
        case Token::Integer: {
            const Value v = Value::integer(m_tok.integer);
            advance();
            return v;
        }
        case Token::Float: {
            const Value v = floatValue();
            advance();
            return v;
        }
        case Token::String:
            return stringValue();
        case Token::Symbol: {
            const QString name = dottedName(QStringLiteral(u"идентификатор"));
            // Checked against the whole dotted name, case-insensitively. "true" is a boolean,
            // while "True.X" stays an identifier.
            if (name.compare(u"True", Qt::CaseInsensitive) == 0)
                return Value::boolean(true);
            if (name.compare(u"False", Qt::CaseInsensitive) == 0)
                return Value::boolean(false);
            if (name.compare(u"nil", Qt::CaseInsensitive) == 0)
                return Value::nil();
            if (name.compare(u"Null", Qt::CaseInsensitive) == 0)
                return Value::null();
            return Value::ident(name);
        }
        case Token::Char:
            break;
        case Token::End:
            fail(QStringLiteral(u"текст оборван, ожидалось значение свойства"));
        }
        switch (m_tok.ch) {
        case '[': {
            advance();
            QStringList elements;
            // "[]" is an empty set. Elements are plain symbols separated by commas, so a trailing
            // comma fails when expectSymbol meets ']'.
            if (!isChar(']')) {
                for (;;) {
                    elements.append(expectSymbol(QStringLiteral(u"элемент множества")));
                    if (isChar(']'))
                        break;
                    expectChar(',');
                }
            }
            advance();
            return Value::set(elements);
        }
        case '(': {
            advance();
            QList<Value> items;
            while (!isChar(')')) {
                // The item's start is saved before reading. A Null item is then reported where it
                // begins, not after it.
                const int line = m_tok.line;
                const qsizetype column = m_tok.column;
                Value item = readValue(depth + 1);
                if (item.isNull())
                    m_lexer.fail(
                        line, column, QStringLiteral(u"Null не может быть элементом списка"));
                items.append(std::move(item));
            }
            advance();
            return Value::list(items);
        }
        case '{': {
            // There must be no advance before this call. Hex pairs such as "0A" or "FF" would
            // otherwise be lexed as numbers or symbols. The advance after it loads the token
            // following '}'.
            const QByteArray data = m_lexer.hexData();
            advance();
            return Value::binary(data);
        }
        case '<': {
            advance();
            QList<CollectionItem> items;
            while (!isChar('>')) {
                if (!isSymbol("item"))
                    fail(QStringLiteral(u"ожидалось item или «>»"));
                advance();
                CollectionItem item;
                if (isChar('[')) {
                    advance();
                    if (m_tok.kind != Token::Integer)
                        fail(QStringLiteral(u"ожидался номер элемента (целое число)"));
                    item.index = Value::integer(m_tok.integer);
                    advance();
                    expectChar(']');
                }
                // Reaching the end of input inside an item fails here, because the End token is
                // not a symbol.
                while (!isSymbol("end")) {
                    if (m_tok.kind != Token::Symbol)
                        fail(QStringLiteral(u"ожидалось свойство элемента или end"));
                    readProperty(item.properties, depth);
                }
                advance();
                items.append(std::move(item));
            }
            advance();
            return Value::collection(items);
        }
        default:
            fail(QStringLiteral(u"ожидалось значение свойства"));
        }
    }

    // The literal is parsed without its suffix. The suffix then chooses the target: s gives single
    // bits, c goes through decimalToInteger, d gives double bits, and none gives extended. An
    // empty conversion result is reported as out of range.
    Value floatValue() const
    {
        const auto number = parseDecimal(m_tok.text);
        if (!number)
            fail(QStringLiteral(u"неверная запись числа"));
        const QString outOfRange = QStringLiteral(u"число вне допустимого диапазона");
        switch (m_tok.ch) {
        case 's': {
            const auto bits = decimalToSingleBits(*number);
            if (!bits)
                fail(outOfRange);
            return Value::singleBits(*bits);
        }
        case 'c': {
            const auto scaled = decimalToInteger(*number);
            if (!scaled)
                fail(outOfRange);
            return Value::currency(*scaled);
        }
        case 'd': {
            const auto bits = decimalToDoubleBits(*number);
            if (!bits)
                fail(outOfRange);
            return Value::dateBits(*bits);
        }
        default: {
            const auto e = decimalToExtended(*number);
            if (!e)
                fail(outOfRange);
            return Value::extended(*e);
        }
        }
    }

    /// String tokens joined by `+`; wide when any of them is.
    Value stringValue()
    {
        // Narrow and wide forms are built side by side. A single token with any code above 127
        // makes the whole value wide, for example 'abc' + #1049.
        QByteArray narrow = m_tok.narrow;
        QString wide = m_tok.wide;
        bool isWide = m_tok.isWide;
        advance();
        // The '+' may be followed by a line break. This reads back the pieces that writeString
        // splits with " +".
        while (isChar('+')) {
            advance();
            if (m_tok.kind != Token::String)
                fail(QStringLiteral(u"после «+» ожидалась строка"));
            narrow += m_tok.narrow;
            wide += m_tok.wide;
            isWide = isWide || m_tok.isWide;
            advance();
        }
        return isWide ? Value::wideString(wide) : Value::narrowString(narrow);
    }

    Lexer m_lexer;
    // The lookahead token. Every parse method starts with the first token of its construct already
    // loaded here.
    Token m_tok;
};

} // namespace

// The root is written at depth 1. Any Failure from the writer becomes the error result, and other
// exceptions are not caught.
Result<QByteArray> writeText(const Component &root)
{
    try {
        TextWriter writer;
        writer.writeObject(root, 1);
        return writer.take();
    } catch (const Failure &f) {
        return f.error;
    }
}

// Returns the root on success. Otherwise it returns the lexer or parser error with the line and
// column of the offending position.
Result<std::unique_ptr<Component>> readText(QByteArrayView text)
{
    try {
        TextReader reader(text);
        return reader.readStream();
    } catch (const Failure &f) {
        return f.error;
    }
}

// An error from readBinary is passed through unchanged. The double dereference unwraps the Result
// and then the unique_ptr.
Result<QByteArray> binaryToText(QByteArrayView binary)
{
    auto tree = readBinary(binary);
    if (!tree)
        return tree.error();
    return writeText(**tree);
}

// Parses the text into a tree, then serialises it with writeBinary; a parse error is returned as
// is.
Result<QByteArray> textToBinary(QByteArrayView text)
{
    auto tree = readText(text);
    if (!tree)
        return tree.error();
    return writeBinary(**tree);
}

} // namespace dfm
