// Screen capture against a real X server (run under xvfb-run): the first monitor, at the size the
// display reports for it.
#include "platform/x11/x11_screen_capture.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <thread>

namespace {
// In device pixels, as Qt's own connection to the display sees the first screen.
QSize first_monitor_size() {
    const QScreen* screen = QGuiApplication::screens().value(0);
    return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
}
} // namespace

class TestX11ScreenCapture : public QObject {
    Q_OBJECT

private slots:
    void capture_shows_what_is_on_the_screen() {
        QWidget red;
        red.setWindowFlags(Qt::FramelessWindowHint);
        red.setStyleSheet(QStringLiteral("background: #ff0000"));
        red.setAutoFillBackground(true);
        QPalette palette = red.palette();
        palette.setColor(QPalette::Window, Qt::red);
        red.setPalette(palette);
        red.setGeometry(100, 120, 200, 150);
        red.show();
        QVERIFY(QTest::qWaitForWindowExposed(&red));
        QTest::qWait(200);

        platform::x11::X11ScreenCapture capture;
        // From a thread of its own, as a macro takes it.
        QImage image;
        std::thread worker([&] { image = capture.capture_first_monitor(); });
        worker.join();

        QCOMPARE(image.size(), first_monitor_size());
        QCOMPARE(QColor(image.pixel(200, 190)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(101, 121)), QColor(Qt::red));
        QVERIFY(QColor(image.pixel(50, 50)) != QColor(Qt::red));
        QVERIFY(QColor(image.pixel(400, 400)) != QColor(Qt::red));
    }
};

QTEST_MAIN(TestX11ScreenCapture)
#include "tst_x11_screen_capture.moc"
