#pragma once

#include <QByteArray>
#include <QString>

/// The Russian OEM code page (866) of the dispatch complex's user records.
namespace cp866 {

/// Decodes OEM bytes (all 256 bytes are mapped).
QString decode(const QByteArray &bytes);
/// Encodes to OEM bytes; each character outside the code page becomes one '?'.
QByteArray encode(const QString &text);
/// True when every character of the text has a byte in the code page.
bool canEncode(const QString &text);
/// OEM bytes as the text code page 1251 can hold: characters 1251 lacks
/// (the box-drawing signs) become '?'.
QString toAnsi(const QByteArray &bytes);

} // namespace cp866
