#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

/// Overwriting secrets (passwords, pass phrases, private keys) before their
/// memory is given back.
namespace secure {

/// Overwrites size bytes with zeros in a way the optimiser keeps.
void wipe(void *data, std::size_t size);
/// Overwrites the characters when this object is the only holder of its
/// buffer (a shared buffer is still held elsewhere and is left to its other
/// holders), then empties the text.
void wipe(QString &text);
/// The same for bytes.
void wipe(QByteArray &bytes);

/// Wipes a text when it goes out of scope.
class WipeOnExit
{
public:
    explicit WipeOnExit(QString &text)
        : m_text(text)
    {}
    ~WipeOnExit() { wipe(m_text); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    QString &m_text;
};

} // namespace secure
