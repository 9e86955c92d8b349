/*
 * Shows a running firmware upload: the board, a status line and the upload tool's output. Text
 * enters through on_progress_update, is gathered in m_line and m_pending, and reaches the log in
 * batches when m_batch fires show_output. on_flash_success and on_flash_error write out what is
 * left and call finish, which ends State::Running and swaps Cancel for Close. Until then reject()
 * does nothing and an event filter on the application holds back a quit; ask_to_stop only requests
 * the stop through stop_requested, and the end still has to arrive through one of the two on_flash
 * methods.
 */
#include "views/widgets/flash_progress_dialog.h"

#include "views/widgets/prompts.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/window_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <utility>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.flash_progress_dialog")

constexpr QSize PICTURE_SIZE(184, 124);

// The selectors match the object names set in the constructor. The [state=...] rules start to
// apply when finish() sets that property to "succeeded" or "failed"; a renamed object or state
// silently loses its look.
QString dialog_style() {
    return QStringLiteral(R"(
QDialog#flashProgressDialog { background: #F1F5F9; }
QFrame#flashBoardCard { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 14px; }
QLabel#flashBoardName { font-size: 12pt; font-weight: 700; color: #0F172A; }
QLabel#flashBoardFqbn { color: #64748B; font-size: 8.5pt; }
QLabel#flashStatus { color: #334155; font-weight: 600; }
QLabel#flashStatus[state="succeeded"] { color: #15803D; }
QLabel#flashStatus[state="failed"] { color: #B91C1C; }
QLabel#flashCaption { color: #64748B; font-size: 8.5pt; font-weight: 600; }
QProgressBar#flashProgress { background: #E2E8F0; border: none; border-radius: 3px;
    max-height: 6px; min-height: 6px; }
QProgressBar#flashProgress::chunk { background: #4F46E5; border-radius: 3px; }
QProgressBar#flashProgress[state="succeeded"]::chunk { background: #16A34A; }
QProgressBar#flashProgress[state="failed"]::chunk { background: #DC2626; }
QPlainTextEdit#flashLog { background: #0F172A; color: #E2E8F0; border: 1px solid #1E293B;
    border-radius: 10px; padding: 6px 8px; selection-background-color: #4338CA;
    selection-color: #FFFFFF; }
QLabel#flashError { color: #B91C1C; background: #FEF2F2; border: 1px solid #FECACA;
    border-radius: 8px; padding: 6px 8px; }
)");
}

enum class Board { Nano, Uno, Mega, Other };

// In the order the flasher service picks the image: a Nano whose options name its ATmega is a
// Nano.
Board board_of(const QString& fqbn) {
    // The order of the tests matters: "arduino:avr:nano:cpu=atmega328" also contains "mega" and
    // would be drawn as a Mega if that were tested first. The match is case-sensitive.
    if (fqbn.contains(QLatin1String("nano")))
        return Board::Nano;
    if (fqbn.contains(QLatin1String("uno")))
        return Board::Uno;
    if (fqbn.contains(QLatin1String("mega")))
        return Board::Mega;
    return Board::Other;
}

QString board_name(Board board) {
    switch (board) {
    case Board::Nano:
        return QStringLiteral("Arduino Nano");
    case Board::Uno:
        return QStringLiteral("Arduino Uno");
    case Board::Mega:
        return QStringLiteral("Arduino Mega 2560");
    case Board::Other:
        break;
    }
    return FlashProgressDialog::tr("Arduino-compatible board");
}

// ---- the board drawing ------------------------------------------------------------------------

const QColor kPcbTop(0x16, 0x9C, 0xA6);
const QColor kPcbBottom(0x0B, 0x70, 0x79);
const QColor kPcbEdge(0x07, 0x5A, 0x62);
const QColor kHeader(0x1F, 0x29, 0x37);
const QColor kPin(0xE5, 0xB8, 0x4B);
const QColor kMetalLight(0xE5, 0xE7, 0xEB);
const QColor kMetalDark(0x9C, 0xA3, 0xAF);
const QColor kChip(0x1E, 0x29, 0x3B);
const QColor kSilk(255, 255, 255, 200);

// Six faint rounded rectangles lie on top of each other, growing by one unit a step. Next to the
// board all six overlap and further out fewer do, which gives a soft edge. The shift of 3 moves
// the shadow down: the largest one reaches 6 units out at the sides, 3 at the top and 9 at the
// bottom.
void draw_shadow(QPainter& p, const QRectF& rect, qreal radius) {
    p.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(15, 23, 42, 7));
        p.drawRoundedRect(rect.adjusted(-i, -i + 3, i, i + 3), radius + i, radius + i);
    }
}

void draw_pcb(QPainter& p, const QRectF& rect, qreal radius) {
    draw_shadow(p, rect, radius);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, kPcbTop);
    fill.setColorAt(1, kPcbBottom);
    p.setBrush(fill);
    p.setPen(QPen(kPcbEdge, 1));
    p.drawRoundedRect(rect, radius, radius);
    // The silkscreen outline just inside the edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 45), 0.8));
    p.drawRoundedRect(rect.adjusted(3, 3, -3, -3), radius - 2, radius - 2);
}

// A row of `count` through-holes in a black header strip (or bare pads when `strip` is false).
void draw_header(QPainter& p, QPointF origin, int count, bool horizontal, bool strip = true) {
    // Ten holes make a strip of 52 units. Each hole sits in the middle of its pitch, so the first
    // centre is 2.6 from the origin, which is the strip's top left corner and not its first hole.
    constexpr qreal pitch = 5.2;
    const qreal length = pitch * count;
    const QRectF body =
        horizontal ? QRectF(origin, QSizeF(length, 5.6)) : QRectF(origin, QSizeF(5.6, length));
    p.setPen(Qt::NoPen);
    if (strip) {
        p.setBrush(kHeader);
        p.drawRoundedRect(body, 1, 1);
    }
    for (int i = 0; i < count; ++i) {
        const QPointF c = horizontal ? QPointF(origin.x() + pitch * (i + 0.5), body.center().y())
                                     : QPointF(body.center().x(), origin.y() + pitch * (i + 0.5));
        if (strip) {
            p.setBrush(QColor(0x0B, 0x0F, 0x19));
            p.drawRect(QRectF(c.x() - 1.3, c.y() - 1.3, 2.6, 2.6));
        } else {
            // A bare pad is a gold disc with a smaller one in a darkened board colour on top,
            // which leaves a ring around the hole.
            p.setBrush(kPin);
            p.drawEllipse(c, 1.9, 1.9);
            p.setBrush(kPcbBottom.darker(140));
            p.drawEllipse(c, 0.9, 0.9);
        }
    }
}

void draw_metal(QPainter& p, const QRectF& rect, qreal radius) {
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, kMetalLight);
    fill.setColorAt(1, kMetalDark);
    p.setBrush(fill);
    p.setPen(QPen(QColor(0x6B, 0x72, 0x80), 0.8));
    p.drawRoundedRect(rect, radius, radius);
}

// A chip with legs on the sides it names.
void draw_chip(QPainter& p, const QRectF& body, bool legs_x, bool legs_y, int legs) {
    p.setPen(Qt::NoPen);
    p.setBrush(kMetalDark);
    for (int i = 0; i < legs; ++i) {
        // The half step centres the legs along the side: with 14 legs on a 60 wide body the first
        // is about 2.1 from the corner and the others follow about 4.3 apart.
        const qreal t = (i + 0.5) / legs;
        if (legs_x) {
            const qreal y = body.top() + t * body.height();
            p.drawRect(QRectF(body.left() - 2.2, y - 0.7, 2.2, 1.4));
            p.drawRect(QRectF(body.right(), y - 0.7, 2.2, 1.4));
        }
        if (legs_y) {
            const qreal x = body.left() + t * body.width();
            p.drawRect(QRectF(x - 0.7, body.top() - 2.2, 1.4, 2.2));
            p.drawRect(QRectF(x - 0.7, body.bottom(), 1.4, 2.2));
        }
    }
    // The body is painted after its legs and the small corner mark after the body, since each may
    // cover what lies beneath it.
    p.setBrush(kChip);
    p.drawRoundedRect(body, 1.2, 1.2);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(body.left() + 3.2, body.top() + 3.2), 1.2, 1.2);
}

void draw_led(QPainter& p, QPointF at, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(color.red(), color.green(), color.blue(), 70));
    p.drawEllipse(at, 3.2, 3.2);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(at.x() - 1.8, at.y() - 1.1, 3.6, 2.2), 0.6, 0.6);
}

void draw_reset(QPainter& p, QPointF at) {
    draw_metal(p, QRectF(at.x() - 4.5, at.y() - 4.5, 9, 9), 1.2);
    p.setBrush(QColor(0xB9, 0x1C, 0x1C));
    p.setPen(Qt::NoPen);
    p.drawEllipse(at, 2.6, 2.6);
}

void draw_hole(QPainter& p, QPointF at) {
    p.setPen(QPen(QColor(0xD1, 0xD5, 0xDB), 1.2));
    p.setBrush(QColor(0xF8, 0xFA, 0xFC));
    p.drawEllipse(at, 2.8, 2.8);
}

void draw_silk_text(QPainter& p, const QRectF& box, const QString& text, qreal point_size) {
    // Starts from the painter's current font and leaves the changed one set. Size, weight and
    // spacing are assigned on each call, so one label's settings do not carry over into the next.
    QFont font = p.font();
    font.setPointSizeF(point_size);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(font);
    p.setPen(kSilk);
    p.drawText(box, Qt::AlignCenter, text);
}

// An Uno-sized board; the Mega is the same board drawn longer.
void draw_full_size(QPainter& p, const QRectF& pcb, bool mega, const QString& label) {
    // The USB socket and the power jack stand out over the left edge.
    draw_pcb(p, pcb, 7);
    // Positions are offsets from the edges of pcb, so the drawing moves with the board. The
    // sockets come after the board because they cover part of its left edge.
    draw_metal(p, QRectF(pcb.left() - 7, pcb.top() + 14, 26, 22), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kHeader);
    p.drawRoundedRect(QRectF(pcb.left() - 5, pcb.bottom() - 30, 22, 17), 2, 2);
    p.setBrush(QColor(0x0B, 0x0F, 0x19));
    p.drawEllipse(QPointF(pcb.left() + 1, pcb.bottom() - 21.5), 4, 4);

    const qreal right = pcb.right();
    // Headers: two strips along the top edge, two along the bottom one.
    draw_header(p, QPointF(pcb.left() + 34, pcb.top() + 5), 10, true);
    // The first strip starts at 34 and is 52 long, so it ends at 86 and leaves a gap of 3 before
    // this one. A changed pin count moves that end, and the start here has to follow.
    draw_header(p, QPointF(pcb.left() + 89, pcb.top() + 5), 8, true);
    // 10.6 is the strip's depth of 5.6 plus a margin of 5, the same margin as at the top edge.
    draw_header(p, QPointF(pcb.left() + 48, pcb.bottom() - 10.6), 8, true);
    draw_header(p, QPointF(pcb.left() + 93, pcb.bottom() - 10.6), 6, true);
    if (mega) {
        // The double row of extra pins at the far end.
        draw_header(p, QPointF(right - 17, pcb.top() + 14), 12, false);
        draw_header(p, QPointF(right - 11, pcb.top() + 14), 12, false);
        draw_chip(p, QRectF(pcb.left() + 72, pcb.top() + 30, 28, 28), true, true, 9);
        // The label box ends 150 from the left edge; on the 172 wide board the extra pins begin at
        // 155.
        draw_silk_text(p, QRectF(pcb.left() + 106, pcb.top() + 33, 44, 22), label, 9);
    } else {
        draw_chip(p, QRectF(pcb.left() + 58, pcb.bottom() - 38, 60, 14), false, true, 14);
        draw_silk_text(p, QRectF(pcb.left() + 56, pcb.top() + 26, 64, 22), label, 10);
    }
    draw_reset(p, QPointF(pcb.left() + 30, pcb.top() + 10));
    draw_led(p, QPointF(pcb.left() + 36, pcb.top() + 42), QColor(0xF5, 0x9E, 0x0B));
    draw_led(p, QPointF(pcb.left() + 36, pcb.top() + 50), QColor(0x22, 0xC5, 0x5E));
    draw_hole(p, QPointF(pcb.left() + 30, pcb.bottom() - 6));
    draw_hole(p, QPointF(right - (mega ? 24 : 6), pcb.top() + 8));
    draw_hole(p, QPointF(right - 6, pcb.bottom() - 18));
}

void draw_nano(QPainter& p, const QRectF& pcb) {
    draw_pcb(p, pcb, 4);
    // Bare pads along both long edges; the chip sits turned by 45 degrees.
    draw_header(p, QPointF(pcb.left() + 22, pcb.top() + 2.5), 15, true, false);
    // 8.1 is the pad row's depth of 5.6 plus the 2.5 margin used at the top.
    draw_header(p, QPointF(pcb.left() + 22, pcb.bottom() - 8.1), 15, true, false);
    draw_metal(p, QRectF(pcb.left() - 6, pcb.center().y() - 8, 17, 16), 2);
    // The chip is drawn around the origin, so moving there first and then rotating turns it about
    // its own centre. Without the restore everything drawn after it would be moved and turned as
    // well.
    p.save();
    p.translate(pcb.left() + 82, pcb.center().y());
    p.rotate(45);
    draw_chip(p, QRectF(-9, -9, 18, 18), true, true, 6);
    p.restore();
    draw_reset(p, QPointF(pcb.left() + 112, pcb.center().y()));
    draw_led(p, QPointF(pcb.left() + 22, pcb.center().y() - 5), QColor(0xF5, 0x9E, 0x0B));
    draw_led(p, QPointF(pcb.left() + 22, pcb.center().y() + 5), QColor(0x22, 0xC5, 0x5E));
    draw_silk_text(p, QRectF(pcb.left() + 124, pcb.top() + 10, 36, pcb.height() - 20),
                   QStringLiteral("NANO"), 7);
}

} // namespace

// Paints the picture afresh on each call, in fixed 184 by 124 coordinates whatever the screen. An
// unknown or empty board gets the Uno's outline without a label.
QPixmap FlashProgressDialog::board_picture(const QString& board_fqbn, qreal device_pixel_ratio) {
    // A ratio below 1 counts as 1, so the pixmap is never empty or coarser than its logical size.
    // At 2 it holds 368 by 248 pixels while the drawing code still works in 184 by 124.
    const qreal dpr = std::max<qreal>(device_pixel_ratio, 1.0);
    QPixmap pixmap(PICTURE_SIZE * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, and the board does not cover all of it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(PICTURE_SIZE));
    switch (board_of(board_fqbn)) {
    case Board::Nano:
        // Half of 166 is 83, but only 80 is subtracted: the board sits 3 units right of centre to
        // make room for the USB socket over its left edge. The larger boards are shifted by 4 in
        // the same way.
        draw_nano(p, QRectF(0, 0, 166, 52).translated(area.center() - QPointF(80, 26)));
        break;
    case Board::Mega:
        draw_full_size(p, QRectF(0, 0, 172, 92).translated(area.center() - QPointF(82, 46)), true,
                       QStringLiteral("MEGA"));
        break;
    case Board::Uno:
        // The picture's centre is (92, 62), so the board spans 26 to 166 across and 9 to 115 down.
        // Its shadow reaches 9 further down, to 124, exactly the picture's height; a taller board
        // would have its shadow cut off.
        draw_full_size(p, QRectF(0, 0, 140, 106).translated(area.center() - QPointF(66, 53)), false,
                       QStringLiteral("UNO"));
        break;
    case Board::Other:
        draw_full_size(p, QRectF(0, 0, 140, 106).translated(area.center() - QPointF(66, 53)), false,
                       QString());
        break;
    }
    return pixmap;
}

FlashProgressDialog::FlashProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("flashProgressDialog"));
    setWindowTitle(tr("Firmware Upload"));
    setModal(true);
    setStyleSheet(dialog_style());
    setMinimumWidth(600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("flashBoardCard"));
    auto* card_layout = new QHBoxLayout(card);
    card_layout->setContentsMargins(14, 12, 18, 12);
    card_layout->setSpacing(16);
    m_picture = new QLabel(card);
    m_picture->setObjectName(QStringLiteral("flashBoardPicture"));
    m_picture->setFixedSize(PICTURE_SIZE);
    card_layout->addWidget(m_picture);

    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    auto* caption = new QLabel(tr("INSTALLING THE VELMORA FIRMWARE"), card);
    caption->setObjectName(QStringLiteral("flashCaption"));
    text->addWidget(caption);
    m_board_name = new QLabel(card);
    m_board_name->setObjectName(QStringLiteral("flashBoardName"));
    text->addWidget(m_board_name);
    m_board_fqbn = new QLabel(card);
    m_board_fqbn->setObjectName(QStringLiteral("flashBoardFqbn"));
    m_board_fqbn->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(m_board_fqbn);
    text->addSpacing(8);
    m_status = new QLabel(tr("Uploading. Keep the board plugged in."), card);
    m_status->setObjectName(QStringLiteral("flashStatus"));
    m_status->setWordWrap(true);
    text->addWidget(m_status);
    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("flashProgress"));
    m_progress->setTextVisible(false);
    // The tool says nothing of how far it is: a busy indicator.
    m_progress->setRange(0, 0);
    text->addWidget(m_progress);
    text->addStretch(1);
    card_layout->addLayout(text, 1);
    layout->addWidget(card);

    auto* log_caption = new QLabel(tr("UPLOAD TOOL OUTPUT"), this);
    log_caption->setObjectName(QStringLiteral("flashCaption"));
    layout->addWidget(log_caption);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("flashLog"));
    m_log->setReadOnly(true);
    // The view drops its oldest lines beyond this bound, so a long upload cannot make it grow
    // without end.
    m_log->setMaximumBlockCount(MAX_LOG_LINES);
    m_log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setMinimumHeight(170);
    layout->addWidget(m_log, 1);
    // Follow the output unless the user scrolled back to read. The range also grows after an
    // append, as the view lays out the wrapped lines it shows, and when its scroll bar appears.
    QScrollBar* bar = m_log->verticalScrollBar();
    // Output that only lengthens the range does not change the value, so m_follow stays true and
    // the handler below can move to the new end. Scrolling up clears it; scrolling back down to
    // the end sets it again.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_follow = value == bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_follow)
            bar->setValue(maximum);
    });

    m_batch.setSingleShot(true);
    m_batch.setInterval(OUTPUT_BATCH_MS);
    connect(&m_batch, &QTimer::timeout, this,
            [this] { guard_slot(logger(), "show_output", [&] { show_output(); }); });

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("flashError"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Cancel while the upload runs, Close once it has ended.
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("flashCancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Cancel in the middle of an upload.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "cancel", [&] { ask_to_stop(); }); });
    buttons->addWidget(m_cancel);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("flashCloseButton"));
    m_close->setProperty("role", QStringLiteral("primary"));
    m_close->setEnabled(false);
    m_close->setAutoDefault(false);
    m_close->hide();
    // Goes through accept, not reject, and the button stays hidden and disabled until finish()
    // shows it.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    // Until a board is set the dialog shows the neutral board and no identifier line.
    set_board_image(QString());
    // A quit request is delivered to the application object, not to this dialog, so the filter has
    // to sit there.
    QCoreApplication::instance()->installEventFilter(this);
}

FlashProgressDialog::~FlashProgressDialog() {
    // Ends the filtering before the members that eventFilter reads are destroyed.
    QCoreApplication::instance()->removeEventFilter(this);
}

// Picture and name both come from board_of, so they cannot disagree. The picture is rendered for
// the pixel ratio the dialog has at the time of the call.
void FlashProgressDialog::set_board_image(const QString& board_fqbn) {
    m_picture->setPixmap(board_picture(board_fqbn, devicePixelRatioF()));
    m_board_name->setText(board_name(board_of(board_fqbn)));
    m_board_fqbn->setText(board_fqbn);
    m_board_fqbn->setVisible(!board_fqbn.isEmpty());
}

// Takes one piece of output; line_continues says that more of the same line will follow. Nothing
// is written to the view here: the piece is added to m_line, a finished line moves to m_pending,
// and the timer does the rest.
void FlashProgressDialog::on_progress_update(const QString& report, bool line_continues) {
    guard_slot(logger(), "on_progress_update", [&] {
        // Once something of the line is left out, so is all that follows, so the view never
        // joins parts that were apart.
        qsizetype kept = 0;
        if (m_line_left_out == 0) {
            // If the bound were 10 with 8 characters held, a piece of 5 would add 2 and count 3 as
            // left out; a further piece of 4 would add none and raise the count to 7.
            kept = std::min(report.size(), MAX_SHOWN_LINE_CHARS - m_line.size());
            if (kept > 0 && kept < report.size() && report[kept - 1].isHighSurrogate())
                --kept;
            // The step back above keeps a cut from splitting a surrogate pair. A piece that fits
            // as a whole may end in a high half, as the low half can come with the next piece.
            m_line += QStringView(report).first(kept);
        }
        m_line_left_out += report.size() - kept;
        m_line_open = line_continues;
        m_line_changed = true;
        if (!line_continues) {
            // Built before m_line and its count are reset below, because shown_line() reads both.
            m_pending.append(shown_line());
            // Lines beyond the view's bound would only be removed again.
            if (m_pending.size() > MAX_LOG_LINES)
                m_pending.removeFirst();
            m_line.clear();
            m_line_left_out = 0;
        }
        // A running timer is not restarted, so a steady stream of output cannot keep putting off
        // its own display.
        if (!m_batch.isActive())
            m_batch.start();
    });
}

// Gives the current line as the view shows it, with a note on how much was cut. With 2345 left
// out, an English locale yields "… (2,345 more characters)"; the count is in QChar units, so a
// surrogate pair counts as two.
QString FlashProgressDialog::shown_line() const {
    if (m_line_left_out == 0)
        return m_line;
    if (m_line_left_out == 1)
        return m_line + tr("… (1 more character)");
    return m_line + tr("… (%1 more characters)").arg(QLocale().toString(m_line_left_out));
}

// Brings the view up to date with everything received so far. Runs from the timer and also
// directly when the upload ends, hence the stop(): a shot still pending would find nothing left to
// do.
void FlashProgressDialog::show_output() {
    m_batch.stop();
    if (m_pending.isEmpty() && !m_line_changed)
        return;
    QStringList lines = std::exchange(m_pending, QStringList());
    // The unfinished line goes last and stays in m_line, so the next call can show it again with
    // more text.
    if (m_line_open)
        lines.append(shown_line());
    m_line_changed = false;
    if (lines.isEmpty())
        return;

    QScrollBar* bar = m_log->verticalScrollBar();
    if (lines.size() >= MAX_LOG_LINES) {
        // Nothing shown so far would stay: one new text costs less than adding and removing
        // line by line.
        m_log->setPlainText(lines.join(QLatin1Char('\n')));
        // Everything is in the view already; emptying the list skips the append below.
        lines.clear();
    } else if (m_open_in_view) {
        // The unfinished line shown last time: its text as it stands now.
        QTextCursor cursor(m_log->document()->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // The first entry is always the line left open last time, now finished or merely longer.
        // If the view ends in "Writing 40%" and the list holds "Writing 40% 80%" and "Done", the
        // first replaces the selected last block and only "Done" is appended. If m_pending had
        // dropped that line for lack of room, the list would be full and the branch above would
        // have run.
        cursor.insertText(lines.takeFirst());
    }
    if (!lines.isEmpty()) {
        QString text = lines.join(QLatin1Char('\n'));
        // A view showing one blank line is an empty document, which the append would fill in.
        if (m_view_used && m_log->document()->isEmpty())
            text.prepend(QLatin1Char('\n'));
        m_log->appendPlainText(text);
    }
    // Tells a view that shows a single blank line from one never written to; the document is empty
    // in both cases.
    m_view_used = true;
    // Records whether the last block is unfinished, which decides between replacing and appending
    // next time.
    m_open_in_view = m_line_open;
    if (m_follow)
        bar->setValue(bar->maximum());
}

void FlashProgressDialog::on_flash_success() {
    guard_slot(logger(), "on_flash_success", [&] {
        // Written out before the final status, so the tool's last lines, even one without a line
        // end, are there when the result appears.
        show_output();
        finish(State::Succeeded, tr("Firmware installed. Velmora connects to the keypad again."));
    });
}

void FlashProgressDialog::on_flash_error(const QString& error_message) {
    guard_slot(logger(), "on_flash_error", [&] {
        show_output();
        m_error->setText(error_message);
        // An empty message hides the box, which would otherwise show as an empty red frame.
        m_error->setVisible(!error_message.isEmpty());
        finish(State::Failed, tr("The upload failed."));
    });
}

void FlashProgressDialog::finish(State state, const QString& status) {
    // Leaving State::Running is what lets reject() close the dialog and a quit pass through
    // eventFilter.
    m_state = state;
    const QString name =
        state == State::Succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed");
    m_status->setText(status);
    WindowStyle::set_style_property(m_status, "state", name);
    // A range of 0 to 0 is the busy animation. With 0 to 1 and value 1 the bar stands still and
    // full, in the colour its state property selects.
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    WindowStyle::set_style_property(m_progress, "state", name);
    m_cancel->hide();
    m_close->show();
    m_close->setEnabled(true);
    // Enter now closes the dialog, which was deliberately not possible with either button before.
    m_close->setDefault(true);
    m_close->setFocus();
}

// True means that the caller may go on as if the upload were over: a stop has been requested, or
// the upload ended by itself while the question was open. False means that it keeps running.
bool FlashProgressDialog::ask_to_stop() {
    // One question at a time: a second Cancel or a quit while it is open keeps the upload going.
    if (m_asking)
        return false;
    m_asking = true;
    const QMessageBox::StandardButton answer = Prompts::ask(
        this, QMessageBox::Warning, tr("Stop the Upload?"),
        tr("The firmware upload is still running. If you stop it now, the board may be left "
           "without working firmware.\n\nStop the upload?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    m_asking = false;
    if (answer != QMessageBox::Yes)
        return false;
    // The upload may have ended while the question was open; then there is nothing to stop.
    if (m_state == State::Running && !m_stopping) {
        // Set before the signal goes out, so a quit that arrives while the receivers run finds the
        // stop under way and asks nothing more. m_state stays Running until the upload reports its
        // end.
        m_stopping = true;
        m_status->setText(tr("Stopping the upload…"));
        m_cancel->setEnabled(false);
        Q_EMIT stop_requested();
    }
    return true;
}

bool FlashProgressDialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the application object only, and of these just a quit matters.
    // A dialog that is not on show holds nothing up, and once a quit has been let through, later
    // ones pass without a question.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit &&
        m_state == State::Running && isVisible() && !m_leave_for_quit) {
        // With a stop already requested the user has agreed, so the quit goes on unasked.
        // Otherwise only a true from ask_to_stop changes go_on; in every other case the quit is
        // dropped.
        bool go_on = m_stopping;
        if (!go_on)
            guard_slot(logger(), "quit request", [&] { go_on = ask_to_stop(); });
        if (!go_on) {
            // The quit is dropped; whoever asked for it can tell from the ignored event.
            logger().info(QStringLiteral("Quit dropped: the firmware upload goes on."));
            event->ignore();
            return true;
        }
        // The stop is on its way; the quit closes this dialog like every other window.
        m_leave_for_quit = true;
    }
    // Other events, and a quit that was let through, continue on their normal way.
    return QDialog::eventFilter(watched, event);
}

void FlashProgressDialog::reject() {
    // Escape and the window's close button both end up here, so returning without calling the base
    // keeps the dialog open during an upload. m_leave_for_quit is the one exception: without it
    // the dialog would refuse to close and stall the quit that eventFilter has just let through.
    if (m_state == State::Running && !m_leave_for_quit)
        return;
    QDialog::reject();
}
