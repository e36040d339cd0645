#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

/// What DecodeStream passed over. Blanks, tabs, line breaks and "=" are the
/// layout of ordinary Base64 text; anything else outside the alphabet, or a
/// lone character left at the end, means the text was damaged.
struct Base64Report
{
    qint64 foreignCount = 0; ///< characters skipped that are not layout
    qint64 firstForeign = -1; ///< offset of the first of them in the text
    int firstForeignLine = 0; ///< its line (from 1)
    int firstForeignByte = 0; ///< its byte value
    bool droppedLoneCharacter = false; ///< a single final character gave no byte

    bool isClean() const { return foreignCount == 0 && !droppedLoneCharacter; }
    /// A Russian description of the damage ("" when clean).
    QString describe() const;
};

/// Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of the source from
/// its current position to its end, appended to the target. The source is
/// read in blocks of 10944 bytes (3648 groups of three), so the text equals a
/// one-pass encoding of the whole source.
Status EncodeStream(QIODevice &source, QIODevice &target);

/// Decodes Base64 text from the source's current position to its end and
/// appends the bytes to the target, as the journal client does: every
/// character outside the alphabet ("=", line breaks and blanks included) is
/// skipped; each four accepted characters give three bytes; at the end three
/// pending characters give two bytes, two give one, and a single one is
/// dropped. What was skipped is told in the report, when one is given.
Status DecodeStream(QIODevice &source, QIODevice &target, Base64Report *report = nullptr);

/// EncodeStream over bytes in memory.
QByteArray encodeBase64(QByteArrayView data);
/// DecodeStream over text in memory.
QByteArray decodeBase64(QByteArrayView text, Base64Report *report = nullptr);
