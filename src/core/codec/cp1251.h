#pragma once

#include <QByteArray>
#include <QString>

/// Windows-1251, the single-byte code page of every text that leaves the
/// program as bytes (digests, stored forms, files, the legacy server encoding).
///
/// Decoding maps all 256 bytes. The one byte the code page leaves unassigned,
/// 0x98, decodes to U+0098 (as the system's own converter does) and encodes
/// back to 0x98, so any byte string survives decode + encode unchanged.
/// Encoding maps a character outside the code page to '?'.
namespace cp1251 {

/// Decodes Windows-1251 bytes.
QString decode(const QByteArray &bytes);
/// Encodes to Windows-1251; each character outside the code page (a surrogate
/// pair counting as one character) becomes one '?'.
QByteArray encode(const QString &text);
/// The character of one byte.
QChar toChar(unsigned char byte);
/// The byte of one character, or -1 when the code page lacks it.
int toByte(QChar ch);
/// True when every character of the text has a byte in the code page.
bool canEncode(const QString &text);

} // namespace cp1251

/// The server's "latin1" reading of single bytes (Windows-1252, with its five
/// unassigned bytes passed through as U+0081, U+008D, U+008F, U+0090, U+009D),
/// as a MariaDB/MySQL server hands latin1 column bytes to a UTF-8 client.
namespace cp1252view {

QChar toChar(unsigned char byte);
/// The byte of one character, or -1 when it is not in the view.
int toByte(QChar ch);

} // namespace cp1252view
