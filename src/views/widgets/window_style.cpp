/*
 * Supplies the colours as QColor values, a style sheet for Qt to apply, and a way to switch a
 * widget between styled states. The shades are written out twice, in color() and as hex text in
 * style_sheet(), with nothing tying the two together, so a changed shade has to be edited in both.
 * The sheet picks widgets by class, object name and properties such as "role" and "state";
 * set_style_property() changes such a property at run time and has the rules matched again.
 */
#include "views/widgets/window_style.h"

namespace WindowStyle {

// The three bytes are red, green and blue, in the order of the sheet's hex text: AccentHover is
// 0x43, 0x38, 0xCA here and #4338CA there. Without a default case, a compiler that checks enum
// switches can point out a new role that has no colour yet.
QColor color(Role role) {
    switch (role) {
    case Window:
        return QColor(0xF1, 0xF5, 0xF9);
    case Surface:
        return QColor(0xFF, 0xFF, 0xFF);
    case SurfaceSunken:
        return QColor(0xF8, 0xFA, 0xFC);
    // Equal to Window, yet a case of its own, so that either can change without the other.
    case SurfaceHover:
        return QColor(0xF1, 0xF5, 0xF9);
    case Border:
        return QColor(0xE2, 0xE8, 0xF0);
    case BorderStrong:
        return QColor(0xCB, 0xD5, 0xE1);
    case Text:
        return QColor(0x0F, 0x17, 0x2A);
    case TextMuted:
        return QColor(0x64, 0x74, 0x8B);
    case TextFaint:
        return QColor(0x94, 0xA3, 0xB8);
    case Accent:
        return QColor(0x4F, 0x46, 0xE5);
    case AccentHover:
        return QColor(0x43, 0x38, 0xCA);
    case AccentSoft:
        return QColor(0xEE, 0xF2, 0xFF);
    case AccentBorder:
        return QColor(0xA5, 0xB4, 0xFC);
    case Success:
        return QColor(0x16, 0xA3, 0x4A);
    // Unlike the other roles, this shade does not occur in the sheet, whose amber parts have their
    // own, such as #F59E0B for the busy dot.
    case Warning:
        return QColor(0xD9, 0x77, 0x06);
    case Danger:
        return QColor(0xDC, 0x26, 0x26);
    }
    // Reached with a value outside the enum's names, such as one cast from an integer; isValid()
    // is false for this result.
    return QColor();
}

// Between rules of equal weight the later one wins. QPushButton:hover and
// QPushButton[role="recording"] weigh the same, so a recording button stays red under the mouse
// only because its rule comes later; keep the general button rules above the role rules. A
// property value without a rule leaves the base look: a statusPill that is neither "connected" nor
// "busy" stays grey. The status dot is round because its radius of 4 px is half its side.
QString style_sheet() {
    // Kept to what every Qt style honours; geometry comes from the layouts.
    return QStringLiteral(R"(
QWidget#centralArea { background: #F1F5F9; }
QFrame#header { background: #FFFFFF; border: none; border-bottom: 1px solid #E2E8F0; }
QLabel#appTitle { font-size: 15pt; font-weight: 700; color: #0F172A; }
QLabel#appSubtitle { color: #64748B; }
QFrame#card { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 14px; }
QLabel[role="heading"] { font-size: 12pt; font-weight: 700; color: #0F172A; }
QLabel[role="caption"] { color: #64748B; font-size: 8.5pt; font-weight: 600; }
QLabel[role="muted"] { color: #64748B; }
QLabel[role="error"] { color: #B91C1C; background: #FEF2F2; border: 1px solid #FECACA;
    border-radius: 8px; padding: 6px 8px; }
QLabel#unsavedBadge { color: #B45309; background: #FFFBEB; border: 1px solid #FDE68A;
    border-radius: 9px; padding: 1px 8px; font-size: 8.5pt; font-weight: 600; }
QLabel#editionBadge { color: #4338CA; background: #EEF2FF; border: 1px solid #C7D2FE;
    border-radius: 9px; padding: 1px 8px; font-size: 8.5pt; font-weight: 700; }
QLabel#editionBadge[edition="pro"] { color: #FFFFFF; background: #4F46E5; border-color: #4F46E5; }
QFrame#statusPill { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 15px; }
QFrame#statusPill[state="connected"] { background: #F0FDF4; border-color: #BBF7D0; }
QFrame#statusPill[state="busy"] { background: #FFFBEB; border-color: #FDE68A; }
QLabel#statusText { color: #334155; font-weight: 600; }
QLabel#statusDot { background: #94A3B8; border-radius: 4px; min-width: 8px; max-width: 8px;
    min-height: 8px; max-height: 8px; }
QLabel#statusDot[state="connected"] { background: #16A34A; }
QLabel#statusDot[state="busy"] { background: #F59E0B; }

QPushButton, QToolButton { color: #0F172A; background: #FFFFFF; border: 1px solid #CBD5E1;
    border-radius: 8px; padding: 5px 12px; min-height: 20px; }
QPushButton:hover, QToolButton:hover { background: #F8FAFC; border-color: #94A3B8; }
QPushButton:pressed, QToolButton:pressed { background: #E2E8F0; }
QPushButton:disabled, QToolButton:disabled { color: #94A3B8; background: #F8FAFC;
    border-color: #E2E8F0; }
QToolButton[role="icon"] { padding: 5px; min-width: 20px; }
QToolButton::menu-indicator { image: none; width: 0; }
QPushButton[role="primary"] { color: #FFFFFF; background: #4F46E5; border-color: #4F46E5;
    font-weight: 600; }
QPushButton[role="primary"]:hover { background: #4338CA; border-color: #4338CA; }
QPushButton[role="primary"]:disabled { color: #E0E7FF; background: #A5B4FC;
    border-color: #A5B4FC; }
QPushButton[role="danger"] { color: #B91C1C; background: #FFFFFF; border-color: #FCA5A5;
    font-weight: 600; }
QPushButton[role="danger"]:hover { background: #FEF2F2; }
QPushButton[role="recording"] { color: #FFFFFF; background: #DC2626; border-color: #DC2626;
    font-weight: 600; }

QComboBox, QLineEdit, QSpinBox, QPlainTextEdit { background: #FFFFFF; color: #0F172A;
    border: 1px solid #CBD5E1; border-radius: 8px; padding: 4px 8px;
    selection-background-color: #C7D2FE; selection-color: #1E1B4B; }
QComboBox { padding-right: 22px; min-height: 20px; }
QComboBox:focus, QLineEdit:focus, QSpinBox:focus, QPlainTextEdit:focus { border-color: #6366F1; }
QComboBox:disabled, QLineEdit:disabled { color: #94A3B8; background: #F8FAFC; }
QComboBox::drop-down { border: none; width: 22px; }
QSpinBox { padding-right: 24px; }
QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 22px;
    border: none; border-left: 1px solid #E2E8F0; background: transparent; }
QSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: 8px; }
QSpinBox::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 8px; }
QSpinBox::up-button:hover, QSpinBox::down-button:hover { background: #F1F5F9; }
QSpinBox::up-button:pressed, QSpinBox::down-button:pressed { background: #E2E8F0; }
QSpinBox::up-arrow { image: url(:/icons/glyphs/arrow_up.png); width: 10px; height: 10px; }
QSpinBox::down-arrow { image: url(:/icons/glyphs/arrow_down.png); width: 10px; height: 10px; }
QComboBox QAbstractItemView { background: #FFFFFF; border: 1px solid #CBD5E1;
    selection-background-color: #EEF2FF; selection-color: #312E81; outline: none; }
QCheckBox { color: #0F172A; spacing: 8px; }

QFrame#segmented { background: #E2E8F0; border-radius: 10px; }
QToolButton#segment { background: transparent; border: none; border-radius: 8px;
    color: #475569; padding: 6px 14px; font-weight: 600; }
QToolButton#segment:hover { background: #F1F5F9; color: #0F172A; }
QToolButton#segment:checked { background: #FFFFFF; color: #4338CA; }

QListWidget#macroSteps { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 8px;
    padding: 4px; outline: none; }
QListWidget#macroSteps::item { padding: 5px 6px; border-radius: 6px; color: #0F172A; }
QListWidget#macroSteps::item:selected { background: #EEF2FF; color: #312E81; }

QFrame#macroFeedback { background: #1E1B4B; border-radius: 12px; }
QFrame#macroFeedback QLabel { color: #E0E7FF; }
QFrame#macroFeedback QLabel#macroFeedbackTitle { color: #FFFFFF; font-weight: 700; }
QFrame#macroFeedback QProgressBar { background: #312E81; border: none; border-radius: 3px;
    max-height: 6px; min-height: 6px; }
QFrame#macroFeedback QProgressBar::chunk { background: #A5B4FC; border-radius: 3px; }

QStatusBar { background: #FFFFFF; border-top: 1px solid #E2E8F0; color: #475569;
    padding-left: 16px; min-height: 24px; }
QStatusBar::item { border: none; }
QToolTip { color: #F8FAFC; background: #1E293B; border: none; padding: 5px 8px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 0; }
QScrollBar::handle:vertical { background: #CBD5E1; border-radius: 3px; min-height: 28px;
    margin: 0 2px; }
QScrollBar::handle:vertical:hover { background: #94A3B8; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
)");
}

} // namespace WindowStyle

#include <QStyle>
#include <QWidget>

namespace WindowStyle {

// Polishes this widget alone, not its children. The sheet tests "state" on statusPill and
// statusDot separately, so a new status takes one call for each. The widget must not be null.
void set_style_property(QWidget* widget, const char* name, const QString& value) {
    // Repeating the current value costs a comparison and no polish. A property never set reads as
    // an empty string, so an empty value leaves it unset.
    if (widget->property(name).toString() == value)
        return;
    // The new value must be in place before the polish, which reads it to choose the rules.
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // Schedules a repaint, so that a change of colour shows even when the size stays the same.
    widget->update();
}

} // namespace WindowStyle
