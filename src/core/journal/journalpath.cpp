/*
 * Pure text helpers for paths and identifiers: the identifier checks, navigation of
 * separator-ended paths, and a transliteration. Transliterate rests on two small comma-list
 * readers: IndexInList finds a character in the Russian tables, and ItemOfList fetches the Latin
 * counterpart at the same position. None of these helpers touches the database.
 */
#include "core/journal/journalpath.h"

#include <QStringList>

namespace {

// The forbidden characters as the identifier rule writes them (the blank
// occurs twice there; once is enough for the test).
const QString kForbidden = QStringLiteral(u"/\\:*?\"<>|.& % ;,!^");

// The three lists run in parallel, so item i of either Russian list maps to item i of kLatin. The
// lower list carries the digits at its end so they map to themselves, and the soft and hard signs
// map to empty items.
const QString kUpperRussian
    = QStringLiteral(u"А,Б,В,Г,Д,Е,Ё,Ж,З,И,Й,К,Л,М,Н,О,П,Р,С,Т,У,Ф,Х,Ц,Ч,Ш,Щ,Ь,Ы,Ъ,Э,Ю,Я");
const QString kLowerRussian = QStringLiteral(
    u"а,б,в,г,д,е,ё,ж,з,и,й,к,л,м,н,о,п,р,с,т,у,ф,х,ц,ч,ш,щ,ь,ы,ъ,э,ю,я,0,1,2,3,4,5,6,7,8,9");
const QString kLatin = QStringLiteral(
    u"A,B,V,G,D,E,E,J,Z,I,Y,K,L,M,N,O,P,R,S,T,U,F,H,TS,CH,SH,SH,,Y,,E,YU,YA,0,1,2,3,4,5,6,7,8,9");

constexpr int kIndexInListLimit = 101;
constexpr int kTransliteratedChars = 5;

} // namespace

bool IsValidIdentifier(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Code points are tested by value, so every character above the upper bound fails,
        // Cyrillic letters included.
        if (c > 122 || c < 32 || c == kPathSeparator.unicode() || kForbidden.contains(ch))
            return false;
    }
    return true;
}

QString ItemOfList(int index, const QString &list)
{
    if (index < 0)
        return QString();
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype comma = list.indexOf(QLatin1Char(','), start);
        if (comma < 0)
            return QString();
        start = comma + 1;
    }
    const qsizetype end = list.indexOf(QLatin1Char(','), start);
    return list.mid(start, end < 0 ? -1 : end - start);
}

int IndexInList(const QString &text, const QString &list)
{
    qsizetype start = 0;
    for (int i = 0; i < kIndexInListLimit; ++i) {
        const qsizetype comma = list.indexOf(QLatin1Char(','), start);
        const qsizetype end = comma < 0 ? list.size() : comma;
        // An empty text matches the first empty item. The loop gives up after the item limit even
        // when more items follow.
        if (QStringView(list).mid(start, end - start) == text)
            return i;
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return -1;
}

QString Transliterate(const QString &name)
{
    QString out;
    const qsizetype n = qMin<qsizetype>(name.size(), kTransliteratedChars);
    for (qsizetype i = 0; i < n; ++i) {
        const QString ch(name.at(i));
        int idx = IndexInList(ch, kUpperRussian);
        if (idx < 0)
            idx = IndexInList(ch, kLowerRussian);
        // Characters at or below "@" that are in neither table, such as "-" and blanks, are
        // dropped, so "АЭС-2" yields "A", "E", "S", then "2" from the digit tail.
        if (idx >= 0)
            out += ItemOfList(idx, kLatin);
        else if (name.at(i).unicode() > 64)
            out += ch;
    }
    return out;
}

QString ParentPath(const QString &path)
{
    QString p = path;
    // The trailing separator is dropped first: "A`B`" becomes "A`B", whose last separator is at
    // index 1, so "A`" is returned.
    if (p.endsWith(kPathSeparator))
        p.chop(1);
    const qsizetype sep = p.lastIndexOf(kPathSeparator);
    return sep < 0 ? QString() : p.left(sep + 1);
}

QString RootPath(const QString &path)
{
    const qsizetype sep = path.indexOf(kPathSeparator);
    return sep < 0 ? path : path.left(sep + 1);
}

QString lastIdentifier(const QString &path)
{
    QString p = path;
    if (p.endsWith(kPathSeparator))
        p.chop(1);
    const qsizetype sep = p.lastIndexOf(kPathSeparator);
    return sep < 0 ? p : p.mid(sep + 1);
}

bool isValidPath(const QString &path)
{
    if (path.isEmpty() || !path.endsWith(kPathSeparator))
        return false;
    // Only the final separator is stripped before splitting, so a doubled separator such as "A``"
    // leaves an empty part and fails.
    const QStringList parts = path.left(path.size() - 1).split(kPathSeparator);
    for (const QString &part : parts) {
        if (part.isEmpty() || !IsValidIdentifier(part))
            return false;
    }
    return true;
}

Status CheckObjectIdentifier(const QString &identifier,
                             const QString &path,
                             const std::function<bool(const QString &path)> &pathExists)
{
    if (identifier.isEmpty())
        return makeRefusal(QStringLiteral(u"Не указан идентификатор объекта"));
    if (!IsValidIdentifier(identifier))
        return makeRefusal(QStringLiteral(
            u"Идентификатор может содержать только буквы латинского алфавита и цифры"));
    // An empty pathExists skips the uniqueness check.
    if (pathExists && pathExists(path))
        return makeRefusal(QStringLiteral(u"Идентификатор не уникален"));
    return {};
}
