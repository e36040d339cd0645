#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QByteArrayView>

class Dataset;

/// The dataset stream: how an in-memory dataset (its field definitions and
/// rows) is saved to bytes and loaded back. Record snapshots (`RECCONTEXT`)
/// carry it, so the journal client reads and writes exactly this layout.
///
/// Every integer is little-endian. A *text* is written as a text tag (4 when
/// every character has a Windows-1251 byte: a u32 byte count and the bytes;
/// otherwise 5: a u32 count of UTF-16 code units and the units as u16).
///
///     signature   4 bytes "JDST"
///     version     u16 = 1
///     fields      u16 count, then per field:
///                   name   a text
///                   type   u8 type code (below)
///                   size   i32 (-1 when the server gave none)
///     rows        u32 count, then per row one value per field, in field order
///
/// A value is a u8 tag and what that tag holds:
///
///     0  null            nothing
///     1  boolean         u8, 0 or 1
///     2  integer         i64
///     3  float           u64, the bits of an IEEE 754 double
///     4  text            u32 byte count, Windows-1251 bytes
///     5  wide text       u32 unit count, UTF-16 code units (u16 each)
///     6  date-time       i64 Julian day, u32 milliseconds since midnight
///                        (the wall-clock reading; no time zone)
///     7  date            i64 Julian day
///     8  time            u32 milliseconds since midnight
///     9  bytes           u32 count, the bytes
///
/// A field's type code is the tag of the values it declares (1, 2, 3, 4, 6,
/// 7, 8 or 9; 0 for any other type); a value may carry another tag than its
/// field's type (SQLite keeps date-times as text, for one). Integers of every
/// width are written as i64, an unsigned value above the i64 range as text.
/// Calculated and looked-up fields are not part of the stream.
namespace datasetstream {

/// The stream's signature and version.
inline constexpr char kSignature[] = "JDST";
inline constexpr quint16 kVersion = 1;

/// Type codes and value tags.
enum class Tag : quint8 {
    Null = 0,
    Boolean = 1,
    Integer = 2,
    Float = 3,
    Text = 4,
    WideText = 5,
    DateTime = 6,
    Date = 7,
    Time = 8,
    Bytes = 9,
};

} // namespace datasetstream

/// The stream of a dataset: its stored (not calculated) fields and the rows
/// it shows, in order.
QByteArray saveDatasetToStream(const Dataset &dataset);

/// Makes `dataset` a memory dataset (it writes to no table) holding the
/// fields and rows of a stream. A damaged stream (signature, version, an
/// unknown tag, a length past the end, bytes after the last row) is an error
/// and leaves the dataset closed; it never reads out of bounds.
Status loadDatasetFromStream(QByteArrayView stream, Dataset &dataset);
