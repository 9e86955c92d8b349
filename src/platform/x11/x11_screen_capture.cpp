#include "platform/x11/x11_screen_capture.h"

#include "platform/desktop_error.h"
#include "platform/x11/x11_connection.h"

#include <QRect>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

namespace {

QRect first_monitor(Display* d, Window root, const QRect& whole) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base) || !XRRQueryVersion(d, &major, &minor))
        return whole;
    if (major < 1 || (major == 1 && minor < 5))
        return whole;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &count);
    QRect rect = whole;
    if (monitors != nullptr && count > 0) {
        const QRect first(monitors[0].x, monitors[0].y, monitors[0].width, monitors[0].height);
        if (first.intersects(whole))
            rect = first.intersected(whole);
    }
    if (monitors != nullptr)
        XRRFreeMonitors(monitors);
    return rect;
}

int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int mask_bits(unsigned long mask) {
    int bits = 0;
    for (; mask != 0; mask >>= 1)
        bits += int(mask & 1);
    return bits;
}

QImage to_qimage(XImage* image) {
    const int w = image->width, h = image->height;
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        throw DesktopError(QStringLiteral("out of memory for a %1x%2 capture").arg(w).arg(h));
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                        image->green_mask == 0x00ff00 && image->blue_mask == 0x0000ff &&
                        image->byte_order == LSBFirst;
    if (direct) {
        for (int y = 0; y < h; ++y)
            std::memcpy(out.scanLine(y), image->data + qsizetype(y) * image->bytes_per_line,
                        size_t(w) * 4);
        return out;
    }
    // Any other visual: per pixel through the masks (slow, but such servers are rare).
    const int rs = mask_shift(image->red_mask), gs = mask_shift(image->green_mask),
              bs = mask_shift(image->blue_mask);
    const int rb = mask_bits(image->red_mask), gb = mask_bits(image->green_mask),
              bb = mask_bits(image->blue_mask);
    auto scale = [](unsigned long v, int bits) {
        return bits <= 0 ? 0 : int(v * 255 / ((1ul << bits) - 1));
    };
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            line[x] = qRgb(scale((p & image->red_mask) >> rs, rb),
                           scale((p & image->green_mask) >> gs, gb),
                           scale((p & image->blue_mask) >> bs, bb));
        }
    }
    return out;
}

} // namespace

QImage X11ScreenCapture::capture_first_monitor() {
    DisplayHandle handle;
    Display* d = handle.get();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, root, &attributes))
        throw DesktopError(QStringLiteral("cannot read the screen's size"));
    const QRect rect = first_monitor(d, root, QRect(0, 0, attributes.width, attributes.height));
    XImage* image = XGetImage(d, root, rect.x(), rect.y(), unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    if (image == nullptr || sync_and_take_error(d) != 0) {
        if (image != nullptr)
            XDestroyImage(image);
        throw DesktopError(QStringLiteral("cannot read the screen's contents"));
    }
    try {
        QImage result = to_qimage(image);
        XDestroyImage(image);
        return result;
    } catch (...) {
        XDestroyImage(image);
        throw;
    }
}

} // namespace platform::x11
