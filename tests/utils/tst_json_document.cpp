/*
 * Pins down the JSON reader and writer: the exact bytes written, the documents refused, and the
 * text and position of parse errors. Most cases call json_dump or json_parse directly and compare
 * the result; three take their inputs from the matching _data() method, which QTest runs first to
 * supply the rows. Failures arrive as exceptions, JsonParseError from reading and JsonWriteError
 * from writing. The last cases cover the log text of a value and the member order of a JsonObject.
 * No state is shared between cases.
 */
#include "utils/json_document.h"

#include <QTest>

class TestJsonDocument : public QObject {
    Q_OBJECT
private slots:
    void writes_the_document_format_byte_for_byte();
    void writes_scalars_data();
    void writes_scalars();
    void refuses_non_finite_numbers();
    void reads_what_it_writes();
    void repeated_key_keeps_first_place_and_last_value();
    void rejects_bad_documents_data();
    void rejects_bad_documents();
    void reports_where_the_syntax_breaks();
    void bounds_of_what_is_read_data();
    void bounds_of_what_is_read();
    void log_text_of_a_number_that_is_not_finite();
    void removal_keeps_the_other_members_found();
};

namespace {

// Wraps the innermost text in depth pairs of brackets: depth 2 around "1" gives [[1]]. With no
// innermost text the deepest list is empty, so it still counts as a level.
QByteArray nested_lists(int depth, const QByteArray& innermost = {}) {
    return QByteArray(depth, '[') + innermost + QByteArray(depth, ']');
}

} // namespace

void TestJsonDocument::writes_the_document_format_byte_for_byte() {
    JsonObject inner{{"empty_list", JsonArray{}}, {"empty_map", JsonObject{}}};
    JsonObject doc{
        {"zeta", "Café"},
        {"alpha", JsonArray{1, 2.5, true, nullptr}},
        {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"quote\"back\\slash", "tab\tline\nend\r\b\f\x7f"},
        {"nested", inner},
        {"member", EnumMember{"MediaControl_HID", "MUTE", "MEDIA_MUTE"}},
    };
    const QByteArray expected =
        "{\n"
        "    \"zeta\": \"Caf\\u00e9\",\n"
        "    \"alpha\": [\n"
        "        1,\n"
        "        2.5,\n"
        "        true,\n"
        "        null\n"
        "    ],\n"
        "    \"emoji\": \"\\ud83d\\ude00\",\n"
        "    \"quote\\\"back\\\\slash\": \"tab\\tline\\nend\\r\\b\\f\\u007f\",\n"
        "    \"nested\": {\n"
        "        \"empty_list\": [],\n"
        "        \"empty_map\": {}\n"
        "    },\n"
        "    \"member\": \"MEDIA_MUTE\"\n"
        "}";
    QCOMPARE(json_dump(doc, JsonLineEnding::LF), expected);
    // The expected text holds raw newlines only between lines, since the one inside a string is
    // written as backslash and n. The replacement therefore touches line endings alone.
    QByteArray crlf = expected;
    crlf.replace("\n", "\r\n");
    QCOMPARE(json_dump(doc, JsonLineEnding::CRLF), crlf);
#ifndef Q_OS_WIN
    // Without an explicit ending the writer uses LF on platforms other than Windows.
    QCOMPARE(json_dump(doc), expected);
#endif
}

void TestJsonDocument::writes_scalars_data() {
    QTest::addColumn<JsonValue>("value");
    QTest::addColumn<QByteArray>("text");
    // The magnitude is 2^53 + 1, which a double cannot hold; a detour through floating point would
    // change the last digit.
    QTest::newRow("integer") << JsonValue(qint64(-9007199254740993LL))
                             << QByteArray("-9007199254740993");
    // The ".0" keeps a whole double distinct from an integer when the text is read again.
    QTest::newRow("whole double") << JsonValue(3.0) << QByteArray("3.0");
    QTest::newRow("fraction") << JsonValue(0.1) << QByteArray("0.1");
    QTest::newRow("large") << JsonValue(1e20) << QByteArray("1e+20");
    QTest::newRow("control char") << JsonValue(QString(QChar(1))) << QByteArray("\"\\u0001\"");
    QTest::newRow("empty text") << JsonValue(QString()) << QByteArray("\"\"");
}

void TestJsonDocument::writes_scalars() {
    QFETCH(JsonValue, value);
    QFETCH(QByteArray, text);
    QCOMPARE(json_dump(value, JsonLineEnding::LF), text);
}

void TestJsonDocument::refuses_non_finite_numbers() {
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, json_dump(JsonValue(qInf())));
}

void TestJsonDocument::reads_what_it_writes() {
    JsonObject doc{{"b", JsonArray{JsonObject{{"x", -1}}, "\xc3\xb1"}},
                   {"a", 1.5},
                   {"c", QString::fromUtf8("\xF0\x9F\x98\x80 \xe2\x82\xac")},
                   {"d", false}};
    // Uses the platform's default line ending, so the reader has to accept whatever the writer
    // picks there.
    const JsonValue back = json_parse(json_dump(doc));
    QVERIFY(back == JsonValue(doc));
    // Member order survives the round trip.
    QCOMPARE(back.as_object()->keys(), (QStringList{"b", "a", "c", "d"}));
    // Number kinds must survive too: 1.5 comes back as a double and -1 as an integer.
    QVERIFY(back.as_object()->value("a").is_double());
    QVERIFY(back.as_object()->value("b").as_array()->at(0).as_object()->value("x").is_integer());
}

void TestJsonDocument::repeated_key_keeps_first_place_and_last_value() {
    const JsonValue v = json_parse(R"({"a": 1, "b": 2, "a": 3})");
    QCOMPARE(v.as_object()->keys(), (QStringList{"a", "b"}));
    QCOMPARE(v.as_object()->value("a").to_integer(), 3);
}

void TestJsonDocument::rejects_bad_documents_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    // C3 opens a two-byte sequence, but 28 is a plain "(" and not a continuation byte.
    QTest::newRow("invalid utf-8") << QByteArray("{\"a\": \"\xC3\x28\"}");
    // E2 announces three bytes, and the closing quote comes after only two.
    QTest::newRow("truncated utf-8") << QByteArray("{\"a\": \"\xE2\x82\"}");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("trailing comma") << QByteArray("[1, 2,]");
    QTest::newRow("extra data") << QByteArray("{} {}");
    QTest::newRow("single quotes") << QByteArray("{'a': 1}");
    // The compiler turns \t into a real tab byte here, which JSON allows in a string only when
    // escaped.
    QTest::newRow("raw control char") << QByteArray("\"a\tb\"");
    QTest::newRow("unterminated") << QByteArray("\"abc");
    QTest::newRow("bad escape") << QByteArray("\"\\x41\"");
    QTest::newRow("leading zero") << QByteArray("01");
}

void TestJsonDocument::rejects_bad_documents() {
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(JsonParseError, json_parse(bytes));
}

void TestJsonDocument::reports_where_the_syntax_breaks() {
    try {
        json_parse("{\n  \"a\": ,\n}");
        QFAIL("no error");
    } catch (const JsonParseError& e) {
        QCOMPARE(e.message(), QStringLiteral("Expecting value: line 2 column 8 (char 9)"));
    }
}

void TestJsonDocument::bounds_of_what_is_read_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: the document is read
    const int limit = JSON_MAX_DEPTH;
    QTest::newRow("lists at the depth limit") << nested_lists(limit, "1") << QString();
    // limit - 1 opening objects plus the innermost {} make exactly limit levels.
    QTest::newRow("objects at the depth limit")
        << QByteArray("{\"a\": ").repeated(limit - 1) + "{}" + QByteArray(limit - 1, '}')
        << QString();
    // The first bracket over the limit is at offset limit, hence column limit + 1.
    QTest::newRow("lists one level deeper")
        << nested_lists(limit + 1)
        << QStringLiteral("Nesting too deep: line 1 column %1 (char %2)").arg(limit + 1).arg(limit);
    // Lists and objects share one depth count: the object inside limit lists is refused at the
    // same place as another list would be.
    QTest::newRow("object one level deeper")
        << nested_lists(limit, "{}")
        << QStringLiteral("Nesting too deep: line 1 column %1 (char %2)").arg(limit + 1).arg(limit);
    // The error is still placed at the first level too many, however much nesting follows.
    QTest::newRow("far too deep")
        << nested_lists(100000)
        << QStringLiteral("Nesting too deep: line 1 column %1 (char %2)").arg(limit + 1).arg(limit);
    QTest::newRow("1e999") << QByteArray("[1, 1e999]")
                           << QStringLiteral("Number out of range: line 1 column 5 (char 4)");
    QTest::newRow("-1e999") << QByteArray("{\n\"a\": -1e999}")
                            << QStringLiteral("Number out of range: line 2 column 6 (char 7)");
    // One more than the largest qint64, yet accepted rather than reported as out of range.
    QTest::newRow("2**63") << QByteArray("9223372036854775808") << QString();
    QTest::newRow("1e308") << QByteArray("-1e308") << QString();
    // Only overflow is an error; a number too small for a double is read.
    QTest::newRow("underflow to zero") << QByteArray("1e-999") << QString();
}

void TestJsonDocument::bounds_of_what_is_read() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    try {
        // Both outcomes are checked: a document read despite an expected error fails on the next
        // line, and an unexpected exception fails below because its message is compared with an
        // empty string.
        const JsonValue value = json_parse(bytes);
        QVERIFY2(error.isEmpty(), "the document was read");
        // Whatever is read can be written, compared, copied and destroyed, and reads back equal.
        const JsonValue copy = value;
        QVERIFY(json_parse(json_dump(copy)) == value);
        QVERIFY(!value.debug_text().isEmpty());
    } catch (const JsonParseError& e) {
        QCOMPARE(e.message(), error);
    }
}

void TestJsonDocument::log_text_of_a_number_that_is_not_finite() {
    // Such a value can be built in memory and logged, although neither writer accepts it.
    const JsonValue value(JsonObject{{"a", JsonArray{qInf(), -qInf(), qQNaN(), 1.5}}});
    QCOMPARE(value.debug_text(), QStringLiteral("{\"a\": [Infinity, -Infinity, NaN, 1.5]}"));
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, json_dump_compact(value));
}

void TestJsonDocument::removal_keeps_the_other_members_found() {
    JsonObject o{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    QVERIFY(o.remove("b"));
    QVERIFY(!o.remove("b"));
    // A removed key that is inserted again goes to the end, while inserting the existing "c"
    // replaces its value in place: a, c, d becomes a, c, d, b.
    o.insert("b", 5);
    o.insert("c", 6);
    QCOMPARE(o.keys(), (QStringList{"a", "c", "d", "b"}));
    QCOMPARE(o.value("c").to_integer(), 6);
    // "d" moved up one place when "b" was removed, so lookup by key has to follow the shift.
    QCOMPARE(o.value("d").to_integer(), 4);
    QCOMPARE(o.value("b").to_integer(), 5);
    QCOMPARE(o.size(), 4);
}

QTEST_GUILESS_MAIN(TestJsonDocument)
#include "tst_json_document.moc"
