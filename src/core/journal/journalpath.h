#pragma once

#include "core/common/result.h"

#include <QString>

#include <functional>

/// Journal and equipment paths: the identifiers from the top level down, each
/// followed by the separator "`", without a leading separator ("OPER`SMENA1`").
/// A path plus "%" in a LIKE pattern therefore selects a journal and all
/// journals below it. Full descriptions are built the same way from names.

/// The separator that ends every path segment.
inline constexpr QChar kPathSeparator = QLatin1Char('`');

/// Column sizes of the journal schema, in characters (one byte each in the
/// Windows-1251 text of the legacy servers).
namespace columnsize {
inline constexpr int kFullPath = 100; ///< every FULLPATH column
inline constexpr int kMagsFullDescription = 150; ///< MAGS.FULLDESCRIPTION
inline constexpr int kMagsDescription = 20; ///< MAGS.DESCRIPTION
inline constexpr int kExtTable = 8; ///< MAGS.EXTTABLE
inline constexpr int kEquipmentFullDescription = 100;
inline constexpr int kEquipmentDescription = 50;
inline constexpr int kEquipmentCode = 50;
inline constexpr int kRefName = 50; ///< REFS.NAME, CONFORMS.REFNAME
inline constexpr int kReferenceTable = 10; ///< REFS.REFERENCETABLE
inline constexpr int kFieldName = 20; ///< CONFORMS/NEXTNUMS.FIELDNAME
} // namespace columnsize

/// True when no character of `text` is forbidden in an identifier: none of
/// "/\:*?"<>|.& % ;,!^", none above code 122 ("z"), no control character and
/// not the path separator "`" (which would add a level to every path built
/// from the identifier). An empty text passes; callers check emptiness.
bool IsValidIdentifier(const QString &text);

/// Item number `index` (from 0) of a comma-separated list; empty items count;
/// past the end (or for a negative index) the empty text.
QString ItemOfList(int index, const QString &list);

/// Position (from 0) of the first of the first 101 items of a comma-separated
/// list that equals `text`; -1 when none does.
int IndexInList(const QString &text, const QString &list);

/// The automatic identifier of a Russian name, made from its first five
/// characters: Russian letters by the transliteration table (upper case),
/// digits as they are, other characters above "@" unchanged, the rest dropped.
/// "Журнал смены" gives "JURNA", "Щит 10" "SHIT1", "АЭС-2" "AES2".
QString Transliterate(const QString &name);

/// The path without its last identifier and separator; empty for a top-level
/// path (and for an empty one).
QString ParentPath(const QString &path);

/// The top-level path of a path: its first identifier and the separator
/// (the path itself when it has one level; empty for an empty path).
QString RootPath(const QString &path);

/// The last identifier of a path, without separators ("A`B`" gives "B").
QString lastIdentifier(const QString &path);

/// True when `path` is a well-formed path: not empty, ends with the
/// separator, and every segment is a non-empty valid identifier.
bool isValidPath(const QString &path);

/// Checks the identifier of a new equipment node whose path would be `path`:
/// an empty identifier is refused with "Не указан идентификатор объекта", an
/// invalid one with "Идентификатор может содержать только буквы латинского
/// алфавита и цифры", and one whose path `pathExists` answers true for with
/// "Идентификатор не уникален" (refusals: the ui shows them as warnings
/// titled "Внимание").
Status CheckObjectIdentifier(const QString &identifier,
                             const QString &path,
                             const std::function<bool(const QString &path)> &pathExists);
