#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace dfm {

/// The deepest nesting the readers and writers accept, counting components
/// and nested values (lists, collections) together. Real forms stay far below.
inline constexpr int kMaxDepth = 256;

/// True when the data begins with the signature "TPF0" of a binary component stream.
bool hasBinarySignature(QByteArrayView data);

/// Reads a binary component stream: the signature "TPF0" and exactly one root
/// component. Any damage (wrong signature, truncation at any point, a length
/// beyond the data, an unknown value type, nesting deeper than kMaxDepth,
/// bytes after the root) gives an error naming what is wrong and the byte
/// offset; nothing is allocated beyond the size of the input.
Result<std::unique_ptr<Component>> readBinary(QByteArrayView data);

/// Writes the tree as a binary component stream. A tree read by readBinary
/// comes out byte for byte as it was read. Fails only for trees no reader
/// could take back (a name longer than 255 bytes or outside Windows-1251, an
/// empty class name, property name or set element, a Null list item, a
/// nesting deeper than kMaxDepth).
Result<QByteArray> writeBinary(const Component &root);

} // namespace dfm
