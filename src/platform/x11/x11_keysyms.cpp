#include "platform/x11/x11_keysyms.h"

#include <QHash>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::x11 {

namespace {

const QHash<unsigned long, NamedKey>& keysym_names() {
    static const QHash<unsigned long, NamedKey> table = [] {
        QHash<unsigned long, NamedKey> t{
            {XK_Control_L, NamedKey::CtrlL},
            {XK_Control_R, NamedKey::CtrlR},
            {XK_Shift_L, NamedKey::ShiftL},
            {XK_Shift_R, NamedKey::ShiftR},
            {XK_Alt_L, NamedKey::AltL},
            {XK_Alt_R, NamedKey::AltR},
            {XK_Meta_L, NamedKey::AltL},
            {XK_Meta_R, NamedKey::AltR},
            {XK_ISO_Level3_Shift, NamedKey::AltGr},
            {XK_Mode_switch, NamedKey::AltGr},
            {XK_Super_L, NamedKey::CmdL},
            {XK_Super_R, NamedKey::CmdR},
            {XK_Return, NamedKey::Enter},
            {XK_KP_Enter, NamedKey::Enter},
            {XK_Escape, NamedKey::Esc},
            {XK_Tab, NamedKey::Tab},
            {XK_ISO_Left_Tab, NamedKey::Tab},
            {XK_space, NamedKey::Space},
            {XK_BackSpace, NamedKey::Backspace},
            {XK_Delete, NamedKey::Delete},
            {XK_KP_Delete, NamedKey::Delete},
            {XK_Insert, NamedKey::Insert},
            {XK_KP_Insert, NamedKey::Insert},
            {XK_Home, NamedKey::Home},
            {XK_KP_Home, NamedKey::Home},
            {XK_End, NamedKey::End},
            {XK_KP_End, NamedKey::End},
            {XK_Prior, NamedKey::PageUp},
            {XK_KP_Prior, NamedKey::PageUp},
            {XK_Next, NamedKey::PageDown},
            {XK_KP_Next, NamedKey::PageDown},
            {XK_Left, NamedKey::Left},
            {XK_KP_Left, NamedKey::Left},
            {XK_Right, NamedKey::Right},
            {XK_KP_Right, NamedKey::Right},
            {XK_Up, NamedKey::Up},
            {XK_KP_Up, NamedKey::Up},
            {XK_Down, NamedKey::Down},
            {XK_KP_Down, NamedKey::Down},
            {XK_Caps_Lock, NamedKey::CapsLock},
            {XK_Num_Lock, NamedKey::NumLock},
            {XK_Scroll_Lock, NamedKey::ScrollLock},
            {XK_Print, NamedKey::PrintScreen},
            {XK_Pause, NamedKey::Pause},
            {XK_Menu, NamedKey::Menu},
            {XF86XK_AudioPlay, NamedKey::MediaPlayPause},
            {XF86XK_AudioNext, NamedKey::MediaNext},
            {XF86XK_AudioPrev, NamedKey::MediaPrevious},
            {XF86XK_AudioRaiseVolume, NamedKey::MediaVolumeUp},
            {XF86XK_AudioLowerVolume, NamedKey::MediaVolumeDown},
            {XF86XK_AudioMute, NamedKey::MediaMute},
        };
        for (int n = 1; n <= 24; ++n)
            t.insert(XK_F1 + unsigned(n - 1), *function_key(n));
        return t;
    }();
    return table;
}

} // namespace

unsigned long named_key_keysym(NamedKey key) {
    if (key >= NamedKey::F1 && key <= NamedKey::F24)
        return XK_F1 + unsigned(int(key) - int(NamedKey::F1));
    switch (key) {
    case NamedKey::Ctrl:
    case NamedKey::CtrlL:
        return XK_Control_L;
    case NamedKey::CtrlR:
        return XK_Control_R;
    case NamedKey::Shift:
    case NamedKey::ShiftL:
        return XK_Shift_L;
    case NamedKey::ShiftR:
        return XK_Shift_R;
    case NamedKey::Alt:
    case NamedKey::AltL:
        return XK_Alt_L;
    case NamedKey::AltR:
        return XK_Alt_R;
    case NamedKey::AltGr:
        return XK_ISO_Level3_Shift;
    case NamedKey::Cmd:
    case NamedKey::CmdL:
        return XK_Super_L;
    case NamedKey::CmdR:
        return XK_Super_R;
    case NamedKey::Enter:
        return XK_Return;
    case NamedKey::Esc:
        return XK_Escape;
    case NamedKey::Tab:
        return XK_Tab;
    case NamedKey::Space:
        return XK_space;
    case NamedKey::Backspace:
        return XK_BackSpace;
    case NamedKey::Delete:
        return XK_Delete;
    case NamedKey::Insert:
        return XK_Insert;
    case NamedKey::Home:
        return XK_Home;
    case NamedKey::End:
        return XK_End;
    case NamedKey::PageUp:
        return XK_Prior;
    case NamedKey::PageDown:
        return XK_Next;
    case NamedKey::Left:
        return XK_Left;
    case NamedKey::Right:
        return XK_Right;
    case NamedKey::Up:
        return XK_Up;
    case NamedKey::Down:
        return XK_Down;
    case NamedKey::CapsLock:
        return XK_Caps_Lock;
    case NamedKey::NumLock:
        return XK_Num_Lock;
    case NamedKey::ScrollLock:
        return XK_Scroll_Lock;
    case NamedKey::PrintScreen:
        return XK_Print;
    case NamedKey::Pause:
        return XK_Pause;
    case NamedKey::Menu:
        return XK_Menu;
    case NamedKey::MediaPlayPause:
        return XF86XK_AudioPlay;
    case NamedKey::MediaNext:
        return XF86XK_AudioNext;
    case NamedKey::MediaPrevious:
        return XF86XK_AudioPrev;
    case NamedKey::MediaVolumeUp:
        return XF86XK_AudioRaiseVolume;
    case NamedKey::MediaVolumeDown:
        return XF86XK_AudioLowerVolume;
    case NamedKey::MediaMute:
        return XF86XK_AudioMute;
    default:
        break;
    }
    return 0; // NoSymbol
}

std::optional<NamedKey> keysym_named_key(unsigned long keysym) {
    const auto& table = keysym_names();
    auto it = table.constFind(keysym);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

char32_t keysym_to_unicode(unsigned long keysym) {
    return char32_t(xkb_keysym_to_utf32(xkb_keysym_t(keysym)));
}

unsigned long unicode_to_keysym(char32_t cp) {
    const xkb_keysym_t ks = xkb_utf32_to_keysym(uint32_t(cp));
    return ks != XKB_KEY_NoSymbol ? ks : 0x01000000UL | cp;
}

std::optional<int> keysym_vk_code(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return int('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return int(keysym);
    if (keysym >= XK_0 && keysym <= XK_9)
        return int(keysym);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return int(96 + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_KP_Multiply:
        return 106;
    case XK_KP_Add:
        return 107;
    case XK_KP_Separator:
        return 108;
    case XK_KP_Subtract:
        return 109;
    case XK_KP_Decimal:
        return 110;
    case XK_KP_Divide:
        return 111;
    case XK_semicolon:
        return 186;
    case XK_equal:
        return 187;
    case XK_comma:
        return 188;
    case XK_minus:
        return 189;
    case XK_period:
        return 190;
    case XK_slash:
        return 191;
    case XK_grave:
        return 192;
    case XK_bracketleft:
        return 219;
    case XK_backslash:
        return 220;
    case XK_bracketright:
        return 221;
    case XK_apostrophe:
        return 222;
    default:
        break;
    }
    return std::nullopt;
}

bool is_keypad_navigation(unsigned long keysym) {
    return (keysym >= XK_KP_Home && keysym <= XK_KP_Delete);
}

} // namespace platform::x11
