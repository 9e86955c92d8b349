#include "platform/named_key.h"

namespace platform {

std::optional<NamedKey> function_key(int n) {
    if (n < 1 || n > 24)
        return std::nullopt;
    return NamedKey(int(NamedKey::F1) + n - 1);
}

QString named_key_text(NamedKey key) {
    if (key >= NamedKey::F1 && key <= NamedKey::F24)
        return QStringLiteral("F%1").arg(int(key) - int(NamedKey::F1) + 1);
    switch (key) {
    case NamedKey::Ctrl:
        return QStringLiteral("Ctrl");
    case NamedKey::CtrlL:
        return QStringLiteral("Ctrl_L");
    case NamedKey::CtrlR:
        return QStringLiteral("Ctrl_R");
    case NamedKey::Shift:
        return QStringLiteral("Shift");
    case NamedKey::ShiftL:
        return QStringLiteral("Shift_L");
    case NamedKey::ShiftR:
        return QStringLiteral("Shift_R");
    case NamedKey::Alt:
        return QStringLiteral("Alt");
    case NamedKey::AltL:
        return QStringLiteral("Alt_L");
    case NamedKey::AltR:
        return QStringLiteral("Alt_R");
    case NamedKey::AltGr:
        return QStringLiteral("AltGr");
    case NamedKey::Cmd:
        return QStringLiteral("Cmd");
    case NamedKey::CmdL:
        return QStringLiteral("Cmd_L");
    case NamedKey::CmdR:
        return QStringLiteral("Cmd_R");
    case NamedKey::Enter:
        return QStringLiteral("Enter");
    case NamedKey::Esc:
        return QStringLiteral("Esc");
    case NamedKey::Tab:
        return QStringLiteral("Tab");
    case NamedKey::Space:
        return QStringLiteral("Space");
    case NamedKey::Backspace:
        return QStringLiteral("Backspace");
    case NamedKey::Delete:
        return QStringLiteral("Delete");
    case NamedKey::Insert:
        return QStringLiteral("Insert");
    case NamedKey::Home:
        return QStringLiteral("Home");
    case NamedKey::End:
        return QStringLiteral("End");
    case NamedKey::PageUp:
        return QStringLiteral("PageUp");
    case NamedKey::PageDown:
        return QStringLiteral("PageDown");
    case NamedKey::Left:
        return QStringLiteral("Left");
    case NamedKey::Right:
        return QStringLiteral("Right");
    case NamedKey::Up:
        return QStringLiteral("Up");
    case NamedKey::Down:
        return QStringLiteral("Down");
    case NamedKey::CapsLock:
        return QStringLiteral("CapsLock");
    case NamedKey::NumLock:
        return QStringLiteral("NumLock");
    case NamedKey::ScrollLock:
        return QStringLiteral("ScrollLock");
    case NamedKey::PrintScreen:
        return QStringLiteral("PrintScreen");
    case NamedKey::Pause:
        return QStringLiteral("Pause");
    case NamedKey::Menu:
        return QStringLiteral("Menu");
    case NamedKey::MediaPlayPause:
        return QStringLiteral("Play");
    case NamedKey::MediaNext:
        return QStringLiteral("NextTrack");
    case NamedKey::MediaPrevious:
        return QStringLiteral("PreviousTrack");
    case NamedKey::MediaVolumeUp:
        return QStringLiteral("VolUp");
    case NamedKey::MediaVolumeDown:
        return QStringLiteral("VolDown");
    case NamedKey::MediaMute:
        return QStringLiteral("Mute");
    default:
        break;
    }
    return QStringLiteral("Key%1").arg(int(key));
}

} // namespace platform
