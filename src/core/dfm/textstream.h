#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace dfm {

/// Writes the tree in the text form of ".frm" files, Windows-1251 bytes with
/// CRLF line ends, laid out as the classic converter does: two blanks per
/// level; `object Name: TClass` (`inherited`, `inline`, ` [n]`); strings with
/// `#N` for control characters and the quote (and for characters above 127 in
/// wide strings), cut into pieces of 64 characters joined by " +" when longer;
/// floats in the general format with "." whatever the locale ("0.1",
/// "-2.25E20"); sets `[a, b]`; lists `( ... )`; binary data in lines of 32
/// bytes; collections `< item ... end >`.
///
/// Fails for trees the text form cannot hold: names that are not identifiers,
/// an infinite or NaN float, a vaUTF8String that is not valid UTF-8.
/// Known loss, as with the classic converter: an integral vaExtended is
/// written without a decimal point and reads back as an integer.
Result<QByteArray> writeText(const Component &root);

/// Reads the text form. Accepts what the classic and other converters write:
/// LF, CRLF or CR line ends, a UTF-8 byte order mark, blanks anywhere between
/// tokens (`Font . Name`, `Name : TClass`, a value on the next line), keywords
/// in any case, `[n]` child positions and `item [n]` indexes, decimal and `$`
/// hexadecimal integers, float spellings such as `1.5e+3`, `5.`, `7.25E-0`
/// and the suffixes `s` (single), `c` (currency, the text holding value x
/// 10000) and `d` (date), strings of quoted pieces, `''` and `#N` joined by
/// `+` across lines, hex digits in any case and layout. A `#N` above 127 makes
/// the string wide, with quoted bytes read as Windows-1251.
/// Errors name what is wrong with the line and column.
Result<std::unique_ptr<Component>> readText(QByteArrayView text);

/// A binary component stream as text (for ".frm" files). Class-agnostic.
Result<QByteArray> binaryToText(QByteArrayView binary);
/// The text form as a binary component stream. Class-agnostic.
Result<QByteArray> textToBinary(QByteArrayView text);

} // namespace dfm
