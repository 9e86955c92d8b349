// Draws the window's built-in icons as PNG files.
//
//   velmora_draw_icons <output folder>
//
// Every glyph is line art on a 24-unit grid. Each one is written twice or three times:
//   buttons/<name>.png  a coloured tile with a white glyph, offered as a button icon
//   (":/icons/...") glyphs/<name>.png   the bare glyph in slate, for the window's own controls and
//   the grid's
//                       stand-in pictures
// The PNGs are committed; run this again only after changing a drawing.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// One glyph: strokes and fills in the 24-unit grid.
struct Glyph {
    // Outline parts in glyph(), drawn with the full pen width and never filled. Coordinates run
    // from 0 to 24 with y pointing down.
    QPainterPath stroke;
    // Solid parts in glyph(). The path keeps Qt's default odd-even rule, so two overlapping shapes
    // added here would leave a hole where they cross; keep them apart, as the triangle and bars of
    // "play_pause" are.
    QPainterPath fill;
};

// Joins the points with straight lines in the order given. With closed set, the last point is
// linked back to the first, so that corner gets a join like the others instead of two loose line
// ends.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : points) {
        // The first point must be a moveTo, because a lineTo on an empty path would start from (0,
        // 0).
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed)
        p.closeSubpath();
    return p;
}

// The corner radius is in grid units, not a percentage. A radius of half the shorter side gives a
// capsule, as for the body of "mic": 6 wide with radius 3.
QPainterPath rounded(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// Angles follow Qt: degrees, 0 at three o'clock, positive sweeps counter-clockwise on screen. For
// example, start -45 and sweep 90 runs from lower right to upper right, bulging to the right.
QPainterPath arc(qreal cx, qreal cy, qreal r, qreal start_deg, qreal sweep_deg) {
    QPainterPath p;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Moves to the arc's start first; arcTo alone would draw a line from the path's current point,
    // (0, 0) here, to that start.
    p.arcMoveTo(box, start_deg);
    p.arcTo(box, start_deg, sweep_deg);
    return p;
}

QPainterPath speaker() {
    return polyline({{3, 9.5}, {7, 9.5}, {12, 5}, {12, 19}, {7, 14.5}, {3, 14.5}}, true);
}

// Walks ten corners, 36 degrees apart, switching between the outer and inner radius, which gives a
// star with five points.
QPainterPath star(qreal cx, qreal cy, qreal outer, qreal inner) {
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? outer : inner;
        // Starting at -90 degrees puts the first tip straight up, since y grows downwards. With
        // centre (12, 12.6) and radii 10 and 4.2, corner 0 is (12, 2.6) and corner 1 is about
        // (14.5, 9.2).
        const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
        const QPointF pt(cx + r * qCos(a), cy + r * qSin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// Builds the drawing for a name by adding shapes to the two paths. A name that matches no branch
// returns an empty glyph, which paints nothing and raises no error, so names listed in main() must
// match these strings exactly.
Glyph glyph(const QString& name) {
    Glyph g;
    auto s = [&](const QPainterPath& p) { g.stroke.addPath(p); };
    auto f = [&](const QPainterPath& p) { g.fill.addPath(p); };

    if (name == "play_pause") {
        f(polyline({{3, 5.5}, {3, 18.5}, {12.5, 12}}, true));
        f(rounded(14.5, 5.5, 2.8, 13, 1));
        f(rounded(19.2, 5.5, 2.8, 13, 1));
    } else if (name == "next_track") {
        f(polyline({{4, 5.5}, {4, 18.5}, {15, 12}}, true));
        f(rounded(16.5, 5.5, 3, 13, 1));
    } else if (name == "previous_track") {
        f(polyline({{20, 5.5}, {20, 18.5}, {9, 12}}, true));
        f(rounded(4.5, 5.5, 3, 13, 1));
    } else if (name == "volume_up") {
        f(speaker());
        // The waves are centred on (12, 12), the middle of the speaker's right edge, so they
        // spread evenly from its mouth.
        s(arc(12, 12, 4.5, -45, 90));
        s(arc(12, 12, 8.5, -50, 100));
    } else if (name == "volume_down") {
        f(speaker());
        s(arc(12, 12, 4.5, -45, 90));
    } else if (name == "mute") {
        f(speaker());
        s(polyline({{16, 9}, {22, 15}}));
        s(polyline({{22, 9}, {16, 15}}));
    } else if (name == "keyboard") {
        s(rounded(2, 5.5, 20, 13, 2.5));
        // Keys are segments only 0.01 long: the round caps of the pen turn each into a dot about
        // as wide as the stroke.
        for (qreal x : {6.0, 10.0, 14.0, 18.0})
            s(polyline({{x, 9.6}, {x + 0.01, 9.6}}));
        // The lower row has dots only at its ends, leaving room for the space bar drawn from 9 to
        // 15.
        for (qreal x : {6.0, 18.0})
            s(polyline({{x, 14.5}, {x + 0.01, 14.5}}));
        s(polyline({{9, 14.5}, {15, 14.5}}));
    } else if (name == "text") {
        s(polyline({{4.5, 7.5}, {4.5, 4.5}, {19.5, 4.5}, {19.5, 7.5}}));
        s(polyline({{12, 4.5}, {12, 19.5}}));
        s(polyline({{9, 19.5}, {15, 19.5}}));
    } else if (name == "globe") {
        s(circle(12, 12, 9.5));
        QPainterPath meridian;
        // Sharing the height radius 9.5 with the outer circle makes the ellipse touch it exactly
        // at the top and bottom.
        meridian.addEllipse(QPointF(12, 12), 4.2, 9.5);
        s(meridian);
        s(polyline({{2.5, 12}, {21.5, 12}}));
    } else if (name == "terminal") {
        s(rounded(2, 4, 20, 16, 2.5));
        s(polyline({{6.5, 9}, {10, 12}, {6.5, 15}}));
        s(polyline({{12, 15.5}, {17.5, 15.5}}));
    } else if (name == "app") {
        s(rounded(3, 3, 7.5, 7.5, 2));
        s(rounded(13.5, 3, 7.5, 7.5, 2));
        s(rounded(3, 13.5, 7.5, 7.5, 2));
        s(rounded(13.5, 13.5, 7.5, 7.5, 2));
    } else if (name == "camera") {
        QPainterPath body;
        body.moveTo(2, 9);
        // Here, as in the other hand-built outlines, a corner is rounded by a quadTo whose control
        // point is the sharp corner: from (2, 9) to (4, 7) by way of (2, 7).
        body.quadTo(2, 7, 4, 7);
        body.lineTo(7, 7);
        body.lineTo(9, 4);
        body.lineTo(15, 4);
        body.lineTo(17, 7);
        body.lineTo(20, 7);
        body.quadTo(22, 7, 22, 9);
        body.lineTo(22, 18);
        body.quadTo(22, 20, 20, 20);
        body.lineTo(4, 20);
        body.quadTo(2, 20, 2, 18);
        body.closeSubpath();
        s(body);
        s(circle(12, 13.2, 3.6));
    } else if (name == "clock") {
        s(circle(12, 12, 9.5));
        s(polyline({{12, 6.5}, {12, 12}, {15.5, 14}}));
    } else if (name == "macro") {
        f(polyline({{13, 2}, {4, 14}, {11.5, 14}, {10.5, 22}, {20, 10}, {12.5, 10}}, true));
    } else if (name == "copy") {
        s(rounded(8.5, 8.5, 13, 13, 2.5));
        QPainterPath back;
        // The rear sheet is left open and stops at (5, 15.5) and (15.5, 5). Strokes hide nothing
        // beneath them, so the part covered by the front sheet, which begins at 8.5, has to be
        // left out.
        back.moveTo(5, 15.5);
        back.quadTo(2.5, 15.5, 2.5, 13);
        back.lineTo(2.5, 5);
        back.quadTo(2.5, 2.5, 5, 2.5);
        back.lineTo(13, 2.5);
        back.quadTo(15.5, 2.5, 15.5, 5);
        s(back);
    } else if (name == "paste") {
        s(rounded(8, 2, 8, 4, 1));
        QPainterPath board;
        // The outline starts and ends at the sides of the clip, x 16 and x 8, so no line crosses
        // the clip.
        board.moveTo(16, 4);
        board.lineTo(18, 4);
        board.quadTo(20, 4, 20, 6);
        board.lineTo(20, 20);
        board.quadTo(20, 22, 18, 22);
        board.lineTo(6, 22);
        board.quadTo(4, 22, 4, 20);
        board.lineTo(4, 6);
        board.quadTo(4, 4, 6, 4);
        board.lineTo(8, 4);
        s(board);
        s(polyline({{8.5, 12}, {15.5, 12}}));
        s(polyline({{8.5, 16.5}, {13.5, 16.5}}));
    } else if (name == "mail") {
        s(rounded(2, 4.5, 20, 15, 2.5));
        s(polyline({{2.8, 7}, {12, 13}, {21.2, 7}}));
    } else if (name == "folder") {
        QPainterPath p;
        p.moveTo(4, 20);
        p.lineTo(20, 20);
        p.quadTo(22, 20, 22, 18);
        p.lineTo(22, 9);
        p.quadTo(22, 7, 20, 7);
        p.lineTo(12.5, 7);
        p.lineTo(10, 4);
        p.lineTo(4, 4);
        p.quadTo(2, 4, 2, 6);
        p.lineTo(2, 18);
        p.quadTo(2, 20, 4, 20);
        s(p);
    } else if (name == "mic") {
        s(rounded(9, 2, 6, 12, 3));
        QPainterPath cup;
        cup.moveTo(5, 10.5);
        cup.lineTo(5, 11.5);
        // The box is centred on (12, 11.5) with radius 7. The arc begins at 180 degrees, exactly
        // the current point (5, 11.5), so no extra line appears, and sweeps through the bottom at
        // y 18.5, where the stem begins.
        cup.arcTo(QRectF(5, 4.5, 14, 14), 180, 180);
        cup.lineTo(19, 10.5);
        s(cup);
        s(polyline({{12, 18.5}, {12, 22}}));
    } else if (name == "star") {
        // The lower tips reach only about 8.1 units below the centre while the top one reaches 10,
        // so the centre sits at 12.6 to balance the picture: it spans y 2.6 to about 20.7.
        QPainterPath p = star(12, 12.6, 10, 4.2);
        s(p);
    } else if (name == "lock") {
        s(rounded(3.5, 11, 17, 11, 2.5));
        QPainterPath shackle;
        shackle.moveTo(7.5, 11);
        shackle.lineTo(7.5, 7.5);
        // A negative sweep goes clockwise, from the left side over the top to (16.5, 7.5). A
        // positive one would hang the loop downwards.
        shackle.arcTo(QRectF(7.5, 3, 9, 9), 180, -180);
        shackle.lineTo(16.5, 11);
        s(shackle);
    } else if (name == "code") {
        s(polyline({{15.5, 17.5}, {21, 12}, {15.5, 6.5}}));
        s(polyline({{8.5, 6.5}, {3, 12}, {8.5, 17.5}}));
    } else if (name == "chat") {
        QPainterPath p;
        p.moveTo(5, 3);
        p.lineTo(19, 3);
        p.quadTo(21, 3, 21, 5);
        p.lineTo(21, 15);
        p.quadTo(21, 17, 19, 17);
        p.lineTo(8, 17);
        p.lineTo(3, 21);
        p.lineTo(3, 5);
        p.quadTo(3, 3, 5, 3);
        s(p);
    } else if (name == "home") {
        s(polyline({{3, 10.5}, {12, 3}, {21, 10.5}}));
        s(polyline({{5.5, 9}, {5.5, 21}, {18.5, 21}, {18.5, 9}}));
        s(polyline({{10, 21}, {10, 15}, {14, 15}, {14, 21}}));
    } else if (name == "refresh") {
        s(arc(12, 12, 8.5, 30, 300));
        // The arrowhead's corner must sit on the arc's 30-degree start, about (19.36, 7.75). The
        // sine is subtracted because Qt's angles rise upwards while y grows downwards. Changing
        // the arc's radius or start angle means changing this too.
        const QPointF end(12 + 8.5 * qCos(qDegreesToRadians(30.0)),
                          12 - 8.5 * qSin(qDegreesToRadians(30.0)));
        s(polyline({{end.x() - 0.2, end.y() - 5.2}, end, {end.x() - 5.2, end.y() + 0.4}}));
    } else if (name == "plus") {
        s(polyline({{12, 5}, {12, 19}}));
        s(polyline({{5, 12}, {19, 12}}));
    } else if (name == "edit") {
        s(polyline({{16.5, 3.5}, {20.5, 7.5}, {8, 20}, {3, 21}, {4, 16}}, true));
        // Both ends lie on the pencil's long edges, so the line crosses the shaft exactly.
        s(polyline({{14, 6}, {18, 10}}));
    } else if (name == "trash") {
        s(polyline({{3.5, 6}, {20.5, 6}}));
        s(polyline({{18.5, 6}, {17.6, 19.8}, {15.8, 21.5}, {8.2, 21.5}, {6.4, 19.8}, {5.5, 6}}));
        s(polyline({{8.5, 6}, {8.5, 4}, {10, 2.5}, {14, 2.5}, {15.5, 4}, {15.5, 6}}));
        s(polyline({{10, 10.5}, {10, 17}}));
        s(polyline({{14, 10.5}, {14, 17}}));
    } else if (name == "record") {
        f(circle(12, 12, 7));
    } else if (name == "stop") {
        f(rounded(6, 6, 12, 12, 2.5));
    } else if (name == "chip") {
        s(rounded(5, 5, 14, 14, 2.5));
        s(rounded(9, 9, 6, 6, 1));
        // Each value serves for both x and y, giving one pin per side. The two values lie 2.5
        // either side of 12, and the pins end on the body's edges at 5 and 19.
        for (qreal c : {9.5, 14.5}) {
            s(polyline({{c, 2}, {c, 5}}));
            s(polyline({{c, 19}, {c, 22}}));
            s(polyline({{2, c}, {5, c}}));
            s(polyline({{19, c}, {22, c}}));
        }
    } else if (name == "arrow_up") {
        s(polyline({{12, 19}, {12, 5}}));
        s(polyline({{5.5, 11.5}, {12, 5}, {18.5, 11.5}}));
    } else if (name == "arrow_down") {
        s(polyline({{12, 5}, {12, 19}}));
        s(polyline({{5.5, 12.5}, {12, 19}, {18.5, 12.5}}));
    } else if (name == "close") {
        s(polyline({{6, 6}, {18, 18}}));
        s(polyline({{18, 6}, {6, 18}}));
    } else if (name == "image") {
        s(rounded(3, 3, 18, 18, 2.5));
        s(circle(9, 9, 2));
        s(polyline({{21, 15}, {16, 10}, {5, 21}}));
    } else if (name == "undo") {
        s(polyline({{9, 14}, {4, 9}, {9, 4}}));
        QPainterPath p;
        p.moveTo(4, 9);
        p.lineTo(14.5, 9);
        // Runs clockwise from the top of the box, (14.5, 9), round the right side to (14.5, 20),
        // continuing the line before it without a break.
        p.arcTo(QRectF(9, 9, 11, 11), 90, -180);
        p.lineTo(11, 20);
        s(p);
    } else if (name == "save") {
        QPainterPath p;
        p.moveTo(5, 3);
        p.lineTo(16, 3);
        p.lineTo(21, 8);
        p.lineTo(21, 19);
        p.quadTo(21, 21, 19, 21);
        p.lineTo(5, 21);
        p.quadTo(3, 21, 3, 19);
        p.lineTo(3, 5);
        p.quadTo(3, 3, 5, 3);
        s(p);
        s(polyline({{7, 21}, {7, 14}, {17, 14}, {17, 21}}));
        s(polyline({{7, 3}, {7, 7.5}, {14, 7.5}}));
    } else if (name == "layers") {
        s(polyline({{12, 2.5}, {21.5, 7.5}, {12, 12.5}, {2.5, 7.5}}, true));
        // The lower layers show only their front edges, each 4.5 units below the one above, as the
        // top diamond would cover the rest.
        s(polyline({{2.5, 12}, {12, 17}, {21.5, 12}}));
        s(polyline({{2.5, 16.5}, {12, 21.5}, {21.5, 16.5}}));
    }
    return g;
}

// Maps the 24-unit grid onto the box and draws strokes, then fills, in one colour. The scale comes
// from the width alone, so the box should be square. The painter's state is restored afterwards.
void paint_glyph(QPainter& p, const Glyph& g, const QRectF& box, const QColor& color,
                 qreal stroke_units) {
    const qreal scale = box.width() / 24.0;
    p.save();
    // Translating before scaling keeps the offset in pixels; the other way round, the tile's
    // offset of 30 would be multiplied by the scale as well.
    p.translate(box.topLeft());
    p.scale(scale, scale);
    // The pen width is in grid units and grows with the scale: 2.2 units in a 68-pixel box come to
    // about 6.2 pixels.
    QPen pen(color, stroke_units, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Without this, drawPath would also fill the line art with whatever brush the caller left set,
    // such as the highlight gradient in tile().
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.stroke);
    // Solid shapes also get a thinner outline, which rounds their corners. It adds 0.3 of the
    // stroke width on each side, so gaps between solid parts look narrower than their coordinates
    // suggest.
    p.setPen(QPen(color, stroke_units * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(color);
    p.drawPath(g.fill);
    p.restore();
}

bool save(const QImage& image, const QString& path) {
    // QImage::save does not create folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A coloured tile with a white glyph: what the user picks as a button's picture.
QImage tile(const Glyph& g, const QColor& base) {
    const int size = 128;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting; the area outside
    // the rounded tile stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(4, 4, size - 8, size - 8);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(r, 28, 28);
    // A soft highlight along the top edge gives the tile some depth.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.center().y()));
    // The highlight fades out at the tile's middle. Below that the gradient continues with its
    // last, fully transparent colour, so the lower half is unchanged.
    shine.setColorAt(0, QColor(255, 255, 255, 60));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(r, 28, 28);
    // The box runs from 30 to 98 in a 128-pixel image, leaving 30 pixels on each side.
    paint_glyph(p, g, QRectF(30, 30, 68, 68), Qt::white, 2.2);
    return image;
}

QImage bare(const Glyph& g, const QColor& color) {
    const int size = 96;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The grid fills the whole image at 4 pixels per unit, so a stroke is 8 pixels wide. Drawings
    // need to stay at least 1 unit from the grid's edge or their strokes are cut off.
    paint_glyph(p, g, QRectF(0, 0, size, size), color, 2.0);
    return image;
}

// The application's own picture: a keypad of nine keys, one of them lit.
QImage app_logo() {
    const int size = 256;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(8, 8, size - 16, size - 16);
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0, QColor("#6366F1"));
    gradient.setColorAt(1, QColor("#8B5CF6"));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(r, 56, 56);
    const qreal key = 46, gap = 14;
    // Centres the keypad: three keys and two gaps take 166 pixels, so it starts at 45, and the
    // last key ends at 211, again 45 from the edge.
    const qreal start = (size - (3 * key + 2 * gap)) / 2;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF k(start + col * (key + gap), start + row * (key + gap), key, key);
            // The lit key is the top right one.
            const bool lit = (row == 0 && col == 2);
            p.setBrush(lit ? QColor("#FDE68A") : QColor(255, 255, 255, 215));
            p.drawRoundedRect(k, 12, 12);
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is constructed, as that is when Qt picks its platform
    // plugin. The offscreen plugin lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt removes the options it recognises
    // from argc and argv. Wrong usage exits with 2, a failed write with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_draw_icons <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);

    // Pictures offered for buttons, each with its tile colour.
    const QList<std::pair<QString, QColor>> button_icons = {
        {"play_pause", QColor("#22C55E")},
        {"next_track", QColor("#16A34A")},
        {"previous_track", QColor("#16A34A")},
        {"volume_up", QColor("#0EA5E9")},
        {"volume_down", QColor("#0284C7")},
        {"mute", QColor("#EF4444")},
        {"keyboard", QColor("#6366F1")},
        {"text", QColor("#8B5CF6")},
        {"globe", QColor("#3B82F6")},
        {"terminal", QColor("#334155")},
        {"app", QColor("#F59E0B")},
        {"camera", QColor("#EC4899")},
        {"clock", QColor("#14B8A6")},
        {"macro", QColor("#F97316")},
        {"copy", QColor("#64748B")},
        {"paste", QColor("#475569")},
        {"mail", QColor("#0EA5E9")},
        {"folder", QColor("#EAB308")},
        {"mic", QColor("#DB2777")},
        {"star", QColor("#F59E0B")},
        {"lock", QColor("#475569")},
        {"code", QColor("#0F766E")},
        {"chat", QColor("#7C3AED")},
        {"home", QColor("#2563EB")},
    };
    // Glyphs for the window's own controls.
    const QStringList ui_glyphs = {"refresh", "plus",     "edit",       "trash", "record",
                                   "stop",    "chip",     "close",      "image", "undo",
                                   "save",    "arrow_up", "arrow_down", "layers"};

    // Gathers the results with &= rather than &&, so a failed write does not stop the remaining
    // pictures from being attempted.
    bool ok = true;
    for (const auto& [name, color] : button_icons) {
        const Glyph g = glyph(name);
        ok &= save(tile(g, color), out + "/buttons/" + name + ".png");
        ok &= save(bare(g, QColor("#475569")), out + "/glyphs/" + name + ".png");
    }
    for (const QString& name : ui_glyphs) {
        const Glyph g = glyph(name);
        // "record" keeps a red glyph; the others use the same slate as the bare button glyphs.
        const QColor color = name == "record" ? QColor("#EF4444") : QColor("#475569");
        ok &= save(bare(g, color), out + "/glyphs/" + name + ".png");
        // The white copy shares the folder with the coloured one, so the suffix keeps it from
        // overwriting that file.
        ok &= save(bare(g, Qt::white), out + "/glyphs/" + name + "_light.png");
    }
    ok &= save(app_logo(), out + "/app/velmora.png");
    return ok ? 0 : 1;
}
