// Screen capture against a real X server (run under xvfb-run with a 1280x1024 screen).
#include "platform/x11/x11_screen_capture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <thread>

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

        QCOMPARE(image.size(), QSize(1280, 1024));
        QCOMPARE(QColor(image.pixel(200, 190)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(101, 121)), QColor(Qt::red));
        QVERIFY(QColor(image.pixel(50, 50)) != QColor(Qt::red));
        QVERIFY(QColor(image.pixel(400, 400)) != QColor(Qt::red));
    }
};

QTEST_MAIN(TestX11ScreenCapture)
#include "tst_x11_screen_capture.moc"
