#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QByteArrayView>

/// LZHUF, the LZSS-with-adaptive-Huffman method of Yoshizaki and Okumura (1988),
/// bit-exact with the published `lzhuf.c` (ring of 4096 bytes filled with blanks,
/// look-ahead of 60, 314 symbols, tree rebuilt when the root frequency reaches
/// 0x8000), and the container of the record context (`RECCONTEXT`): the four bytes "!HZL",
/// the uncompressed length as a 32-bit little-endian integer, then the bit stream.
///
/// The decoder never trusts its input: a truncated, oversized or damaged stream,
/// or a length that disagrees with the stream, is an error, never a crash, a
/// hang or an out-of-bounds read. Output grows as it is decoded and never goes
/// past the stated length.
namespace lzhuf {

/// The container's magic bytes.
inline constexpr char kMagic[] = "!HZL";
/// Size of the container header: magic and 32-bit length.
inline constexpr qsizetype kHeaderSize = 8;
/// Default cap on a decoded length (256 MiB); callers may pass their own.
inline constexpr qint64 kDefaultMaxLength = qint64 {256} * 1024 * 1024;

/// The bit stream of the data, without any header; empty data gives an empty stream.
QByteArray encode(QByteArrayView data);

/// Decodes a bit stream (no header) into exactly `length` bytes. Fails when the
/// stream ends before that, when bytes follow the last code, when a match runs
/// past the length, or when `length` exceeds `maxLength`.
Result<QByteArray>
decode(QByteArrayView stream, qint64 length, qint64 maxLength = kDefaultMaxLength);

/// The container: "!HZL", the length as 32-bit little endian, the bit stream.
/// Fails only for data of 4 GiB or more.
Result<QByteArray> pack(QByteArrayView data);

/// Reads a container; the decoded length must equal the header's length.
Result<QByteArray> unpack(QByteArrayView container, qint64 maxLength = kDefaultMaxLength);

} // namespace lzhuf
