// The firmware upload dialog's output view, on a real dialog (offscreen): one line per tool line
// however its pieces come, cut to the shown length with the count of what is left out, an
// unfinished line shown as it grows, and the bound on the lines kept.

#include "views/widgets/flash_progress_dialog.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <utility>

using Report = std::pair<QString, bool>;
using Reports = QList<Report>;
Q_DECLARE_METATYPE(Reports)

namespace {

constexpr qsizetype kShown = FlashProgressDialog::MAX_SHOWN_LINE_CHARS;

QStringList view_lines(FlashProgressDialog& dialog) {
    const QString text =
        dialog.findChild<QPlainTextEdit*>(QStringLiteral("flashLog"))->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The start of a line with the count of what the view leaves out.
QString elided(const QString& start, qint64 left_out) {
    if (left_out == 1)
        return start + QStringLiteral("… (1 more character)");
    return start + QStringLiteral("… (%1 more characters)").arg(QLocale().toString(left_out));
}

void send(FlashProgressDialog& dialog, const Reports& reports) {
    for (const auto& [text, continues] : reports)
        dialog.on_progress_update(text, continues);
}

QStringList numbered(int from, int to) {
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

} // namespace

class TestFlashProgressDialog : public QObject {
    Q_OBJECT
private slots:
    void one_line_per_tool_line_data();
    void one_line_per_tool_line();
    void an_unfinished_line_shows_as_it_grows();
    void the_view_keeps_the_last_lines_data();
    void the_view_keeps_the_last_lines();
    void the_view_follows_the_end_unless_scrolled_back();
};

void TestFlashProgressDialog::one_line_per_tool_line_data() {
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QStringList>("lines");
    const auto xs = [](qsizetype n) { return QString(n, QLatin1Char('x')); };
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");

    QTest::newRow("short lines") << Reports{{"a", false}, {"b", false}} << QStringList{"a", "b"};
    QTest::newRow("exactly the shown length")
        << Reports{{xs(kShown), false}} << QStringList{xs(kShown)};
    QTest::newRow("one character more")
        << Reports{{xs(kShown + 1), false}} << QStringList{elided(xs(kShown), 1)};
    QTest::newRow("a cut line's pieces")
        << Reports{{xs(65536), true}, {xs(65536), true}, {xs(10), false}, {"next", false}}
        << QStringList{elided(xs(kShown), 2 * 65536 + 10 - kShown), "next"};
    QTest::newRow("pieces shorter than the shown length")
        << Reports{{"abc", true}, {" def", false}} << QStringList{"abc def"};
    // Nothing after a left-out part is shown, so no two parts that were apart meet.
    QTest::newRow("pieces around the shown length")
        << Reports{{QString(kShown - 96, 'a'), true}, {QString(200, 'b'), true}, {"c", false}}
        << QStringList{elided(QString(kShown - 96, 'a') + QString(96, 'b'), 105)};
    QTest::newRow("a surrogate pair at the shown length")
        << Reports{{QString(kShown - 1, 'a') + smiley, false}}
        << QStringList{elided(QString(kShown - 1, 'a'), 2)};
    QTest::newRow("blank first line") << Reports{{"", false}, {"x", false}} << QStringList{"", "x"};
    QTest::newRow("blank line between")
        << Reports{{"a", false}, {"", false}, {"b", false}} << QStringList{"a", "", "b"};
}

void TestFlashProgressDialog::one_line_per_tool_line() {
    QFETCH(Reports, reports);
    QFETCH(QStringList, lines);
    FlashProgressDialog dialog;
    dialog.show();
    send(dialog, reports);
    QTRY_COMPARE(view_lines(dialog), lines);
}

// While a long line still comes in, its start and the count so far are shown; its end makes that
// same line whole, and the outcome shows whatever came before it at once.
void TestFlashProgressDialog::an_unfinished_line_shows_as_it_grows() {
    FlashProgressDialog dialog;
    dialog.show();
    const QString start(kShown, QLatin1Char('x'));
    send(dialog, {{"first", false}, {QString(65536, 'x'), true}});
    QTRY_COMPARE(view_lines(dialog), (QStringList{"first", elided(start, 65536 - kShown)}));

    send(dialog, {{QString(65536, 'x'), true}});
    QTRY_COMPARE(view_lines(dialog), (QStringList{"first", elided(start, 2 * 65536 - kShown)}));

    send(dialog, {{"yy", false}, {"last", false}});
    dialog.on_flash_success();
    QCOMPARE(view_lines(dialog),
             (QStringList{"first", elided(start, 2 * 65536 + 2 - kShown), "last"}));
    QCOMPARE(dialog.state(), FlashProgressDialog::State::Succeeded);
}

void TestFlashProgressDialog::the_view_keeps_the_last_lines_data() {
    QTest::addColumn<int>("batch");
    QTest::addColumn<bool>("in_pieces");
    QTest::newRow("in one batch") << 24000 << false;
    QTest::newRow("over many batches") << 2501 << false;
    // Each line in two pieces, so that many batches end inside a line.
    QTest::newRow("in pieces over many batches") << 2501 << true;
}

// However the lines come, the view keeps the last MAX_LOG_LINES of them, in order.
void TestFlashProgressDialog::the_view_keeps_the_last_lines() {
    QFETCH(int, batch);
    QFETCH(bool, in_pieces);
    const QStringList lines = numbered(0, 12000);
    Reports reports;
    for (const QString& line : lines) {
        if (in_pieces) {
            reports.append({line.left(5), true});
            reports.append({line.mid(5), false});
        } else {
            reports.append({line, false});
        }
    }
    FlashProgressDialog dialog;
    dialog.show();
    for (qsizetype from = 0; from < reports.size(); from += batch) {
        const Reports part = reports.mid(from, batch);
        send(dialog, part);
        // The view has caught up once it shows this batch's last report.
        const QString last = part.last().second
                                 ? part.last().first
                                 : lines[(from + part.size() - 1) / (in_pieces ? 2 : 1)];
        QTRY_COMPARE(dialog.findChild<QPlainTextEdit*>()->document()->lastBlock().text(), last);
    }
    dialog.on_flash_error(QStringLiteral("stopped"));
    QCOMPARE(view_lines(dialog), lines.mid(lines.size() - FlashProgressDialog::MAX_LOG_LINES));
}

// Long lines wrap into many rows, which the view counts only once it has laid them out: it still
// ends at the last line. A reader who scrolled back stays where they are until they scroll to the
// end again.
void TestFlashProgressDialog::the_view_follows_the_end_unless_scrolled_back() {
    FlashProgressDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* log = dialog.findChild<QPlainTextEdit*>(QStringLiteral("flashLog"));
    QScrollBar* bar = log->verticalScrollBar();
    const auto shown_up_to = [&](const QString& last) {
        // The view has shown the batch and laid out what it paints.
        return QTest::qWaitFor([&] { return log->document()->lastBlock().text() == last; }) &&
               (QTest::qWait(200), true);
    };

    send(dialog, {{"first", false}, {QString(3 * kShown, 'x'), false}, {"end 1", false}});
    QVERIFY(shown_up_to("end 1"));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(0);
    send(dialog, {{QString(3 * kShown, 'y'), false}, {"end 2", false}});
    QVERIFY(shown_up_to("end 2"));
    QCOMPARE(bar->value(), 0);

    bar->setValue(bar->maximum());
    send(dialog, {{QString(3 * kShown, 'z'), false}, {"end 3", false}});
    QVERIFY(shown_up_to("end 3"));
    QCOMPARE(bar->value(), bar->maximum());
}

QTEST_MAIN(TestFlashProgressDialog)
#include "tst_flash_progress_dialog.moc"
