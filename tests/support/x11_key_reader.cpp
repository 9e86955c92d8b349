// A plain Xlib client for the keyboard tests: one small window that takes the keyboard focus,
// then writes one line to standard output for every key press it reads, decoded the way an
// ordinary X client decodes it (XLookupString, with the keymap fetched again after every
// MappingNotify). A line holds the character in UTF-8, or the keysym's name in angle brackets
// when the keysym is no character ("<NoSymbol>" for a keycode that maps to nothing).
//
// It writes "ready" once it holds the focus. Tests stop it (SIGSTOP) to make a reader that reads
// its events late. It ends when standard input closes.

#include "platform/x11/x11_keysyms.h"

#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fputs("cannot open the display\n", stderr);
        return 1;
    }
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 40, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XMapRaised(d, w);

    const int x_fd = ConnectionNumber(d);
    bool focused = false;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            switch (ev.type) {
            case MapNotify:
                XSetInputFocus(d, w, RevertToParent, CurrentTime);
                break;
            case FocusIn:
                if (!focused)
                    say("ready");
                focused = true;
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&ev.xmapping);
                break;
            case KeyPress: {
                char text[16];
                KeySym keysym = NoSymbol;
                XLookupString(&ev.xkey, text, sizeof text, &keysym, nullptr);
                const char32_t cp = platform::x11::keysym_to_unicode(keysym);
                if (cp != 0) {
                    say(utf8(cp));
                } else {
                    const char* name = keysym == NoSymbol ? "NoSymbol" : XKeysymToString(keysym);
                    say(std::string("<") + (name ? name : "?") + ">");
                }
                break;
            }
            default:
                break;
            }
        }
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, 1000) < 0)
            continue;
        if (fds[1].revents != 0) {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
        if (fds[0].revents & (POLLERR | POLLHUP))
            break;
    }
    XCloseDisplay(d);
    return 0;
}
