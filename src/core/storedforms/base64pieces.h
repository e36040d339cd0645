#pragma once

#include <QByteArray>
#include <QByteArrayView>

/// Length of the Base64 text of `bytes` bytes ("=" padding included).
constexpr qsizetype base64Length(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

/// Writes the characters [from, to) of the Base64 text of `data` (RFC 4648
/// alphabet, "=" padding, no line breaks: the text EncodeStream gives) to
/// `out`, which has room for to - from characters. Any range may be asked
/// for, so a USERFORMS piece is encoded straight into the buffer it is
/// written from, without the rest of the text.
void encodeBase64Range(QByteArrayView data, qsizetype from, qsizetype to, char *out);

/// The whole Base64 text of `data`.
QByteArray base64Text(QByteArrayView data);
