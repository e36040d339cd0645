/*
 * Zeroes memory through volatile writes so the stores are not optimised away. Qt texts and byte
 * arrays are wiped only when they hold their buffer alone, and are then emptied.
 */
#include "core/common/secure.h"

namespace secure {

void wipe(void *data, std::size_t size)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    while (size--)
        *p++ = 0;
}

void wipe(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        wipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

} // namespace secure
