// The main window on the small screens of common laptops, on a real X server of that size (the
// test command starts one per size): it opens inside the screen's available area and nothing in
// it is ever drawn smaller than it needs, down to the window's minimum size. A screenshot of the
// opened window goes to test-output/ in the working folder, to look at.

#include "models/profile.h"
#include "views/main_window.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/grid_button_widget.h"
#include "views/widgets/grid_panel.h"
#include "views/widgets/mini_grid_widget.h"
#include "views/widgets/vertical_scroll_area.h"

#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

Button button(int id, const QString& name, const Action& action, const char* icon) {
    Button b(id);
    b.name = name;
    b.is_active = true;
    b.icon = QString::fromLatin1(icon);
    b.actions.insert(Button::SINGLE_CLICK, action);
    return b;
}

Profile sample_profile() {
    Profile profile(QStringLiteral("Work"));
    JsonArray steps;
    steps.append(Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Ctrl+Alt+T"}}).to_dict());
    steps.append(Action(ActionType::DELAY, JsonObject{{"delay_ms", 400}}).to_dict());
    steps.append(Action(ActionType::WRITE_TEXT, JsonObject{{"text", "Yesterday: "}}).to_dict());
    const QList<Button> buttons = {
        button(0, "Copy", Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Ctrl+C"}}),
               ":/icons/buttons/copy.png"),
        button(4, "Mute", Action(ActionType::MEDIA_CONTROL, JsonObject{{"control", "mute"}}),
               ":/icons/buttons/mute.png"),
        button(5, "Stand-up notes", Action(ActionType::MACRO, JsonObject{{"steps", steps}}),
               ":/icons/buttons/macro.png"),
    };
    for (const Button& b : buttons)
        profile.buttons.insert_or_assign(b.global_id, b);
    return profile;
}

// The least size a layout may give the widget, as Qt's layouts reckon it.
QSize least_size(const QWidget* w) {
    auto least = [](int explicit_min, int hint_min, int hint, QSizePolicy::Policy policy) {
        if (explicit_min > 0)
            return explicit_min;
        if (policy == QSizePolicy::Ignored)
            return 0;
        return (policy & QSizePolicy::ShrinkFlag) ? hint_min : hint;
    };
    const QSizePolicy policy = w->sizePolicy();
    return QSize(least(w->minimumWidth(), w->minimumSizeHint().width(), w->sizeHint().width(),
                       policy.horizontalPolicy()),
                 least(w->minimumHeight(), w->minimumSizeHint().height(), w->sizeHint().height(),
                       policy.verticalPolicy()));
}

// Every shown widget that a layout places but gave less than it needs, so that it is drawn cut.
QStringList squeezed(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const QWidget* parent = w->parentWidget();
        if (parent == nullptr || parent->layout() == nullptr || parent->layout()->indexOf(w) < 0)
            continue;
        const QSize need = least_size(w);
        if (w->width() < need.width() || w->height() < need.height())
            out.append(QStringLiteral("%1 %2: %3x%4 < %5x%6")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(w->width())
                           .arg(w->height())
                           .arg(need.width())
                           .arg(need.height()));
    }
    return out;
}

QString screen_name(const QScreen* screen) {
    return QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
}

} // namespace

class TestWindowOnSmallScreens : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_view = std::make_unique<View>();
        const Profile profile = sample_profile();
        m_view->update_profiles_list({profile.name});
        m_view->set_active_profile(profile.name);
        m_view->update_buttons_display(profile.buttons, profile.active_space);
        m_view->mini_grid_widget->update_buttons_display(profile.buttons, profile.active_space);
        // The tallest page of the editor: a macro.
        m_view->set_selected_button_in_grid(5);
        m_view->button_editor_panel->load_button_config(profile.buttons.at(5));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup() { m_view.reset(); }

    void opens_inside_the_available_area() {
        QScreen* screen = m_view->screen();
        const QRect available = screen->availableGeometry();
        QVERIFY2(available.contains(m_view->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5")
                                .arg(m_view->frameGeometry().x())
                                .arg(m_view->frameGeometry().y())
                                .arg(m_view->frameGeometry().width())
                                .arg(m_view->frameGeometry().height())
                                .arg(screen_name(screen))));
        // These screens leave room for the whole window as it opens: nothing needs scrolling.
        for (VerticalScrollArea* area : m_view->findChildren<VerticalScrollArea*>())
            QVERIFY(!area->verticalScrollBar()->isVisible());

        const QString folder = QDir::current().filePath(
            QStringLiteral("test-output/%1").arg(QCoreApplication::applicationName()));
        QVERIFY(QDir().mkpath(folder));
        const QString shot = folder + QStringLiteral("/window-%1.png").arg(screen_name(screen));
        QVERIFY(screen->grabWindow(0).save(shot, "PNG"));
        qInfo("screenshot: %s", qPrintable(shot));
    }

    void nothing_is_drawn_cut_data() {
        QTest::addColumn<bool>("at_minimum");
        QTest::newRow("as opened") << false;
        QTest::newRow("at its minimum size") << true;
    }
    void nothing_is_drawn_cut() {
        QFETCH(bool, at_minimum);
        const QSize minimum = m_view->minimumSize();
        if (at_minimum) {
            m_view->resize(minimum);
            QTRY_COMPARE(m_view->size(), minimum);
        }
        QCoreApplication::processEvents();
        const QStringList cut = squeezed(m_view.get());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        // The cells most of all: their icon, name and action line are drawn to fit.
        for (int position = 0; position < GridPanel::CELLS; ++position) {
            const GridButtonWidget* cell = m_view->grid_panel()->cell(position);
            QVERIFY(cell->height() >= cell->minimumSizeHint().height());
            QVERIFY(cell->width() >= cell->minimumSizeHint().width());
        }
        // And it can shrink that far on a 1280×720 screen, with room for a title bar and a panel.
        QVERIFY(minimum.width() <= 1280 - 48 && minimum.height() <= 720 - 96);
    }

private:
    std::unique_ptr<View> m_view;
};

QTEST_MAIN(TestWindowOnSmallScreens)
#include "tst_window_on_small_screens.moc"
