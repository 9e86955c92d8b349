#pragma once

#include "platform/named_key.h"
#include "platformdesktop_export.h"

#include <QString>
#include <variant>

namespace platform {

// One key to press: a named key, or the key that produces one character.
class PLATFORMDESKTOP_EXPORT InjectKey {
public:
    InjectKey(NamedKey key) : m_key(key) {}

    // The key of a single character (one code point, e.g. "c", "ñ", "€"). Throws DesktopError for
    // any other text, so a misspelt key name never reaches the keyboard.
    static InjectKey character(const QString& text);

    bool is_named() const { return std::holds_alternative<NamedKey>(m_key); }
    NamedKey named() const { return std::get<NamedKey>(m_key); }
    char32_t code_point() const { return std::get<char32_t>(m_key); }
    QString text() const;

    bool operator==(const InjectKey& other) const { return m_key == other.m_key; }

private:
    explicit InjectKey(char32_t cp) : m_key(cp) {}
    std::variant<NamedKey, char32_t> m_key;
};

// Synthesises keyboard input as if it came from the real keyboard. Safe to call from several
// threads; each call is one whole event (or one whole text), sent before the call returns.
// Every operation throws DesktopError when the input cannot be delivered (no display, a key
// the system cannot produce).
class PLATFORMDESKTOP_EXPORT KeyboardInjector {
public:
    virtual ~KeyboardInjector();

    virtual void press(const InjectKey& key) = 0;
    virtual void release(const InjectKey& key) = 0;
    // A press followed by a release.
    virtual void tap(const InjectKey& key) = 0;
    // Types the text character by character; line feed and carriage return become Enter, tab
    // becomes Tab.
    virtual void type(const QString& text) = 0;
};

} // namespace platform
