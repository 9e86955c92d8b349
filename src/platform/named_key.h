#pragma once

#include "platformdesktop_export.h"

#include <QString>
#include <optional>

namespace platform {

// Keys that have a name of their own rather than a character. Both the injector and the hook
// speak in these; the left/right variants are what a hook reports, the plain ones what a caller
// usually presses.
enum class NamedKey {
    Ctrl,
    CtrlL,
    CtrlR,
    Shift,
    ShiftL,
    ShiftR,
    Alt,
    AltL,
    AltR,
    AltGr,
    Cmd,
    CmdL,
    CmdR,
    Enter,
    Esc,
    Tab,
    Space,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Left,
    Right,
    Up,
    Down,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    CapsLock,
    NumLock,
    ScrollLock,
    PrintScreen,
    Pause,
    Menu,
    MediaPlayPause,
    MediaNext,
    MediaPrevious,
    MediaVolumeUp,
    MediaVolumeDown,
    MediaMute,
};

// Function key Fn for n in 1..24; none otherwise.
PLATFORMDESKTOP_EXPORT std::optional<NamedKey> function_key(int n);

// A short readable name ("Ctrl_L", "F20", "Mute"); the media keys and Menu use the names the
// executor's key table accepts, so a recorded combination holding one of them replays.
PLATFORMDESKTOP_EXPORT QString named_key_text(NamedKey key);

} // namespace platform
