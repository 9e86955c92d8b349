#include "models/profile.h"
#include "utils/errors.h"
#include "utils/json_document.h"

#include <QTest>

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void new_profile_holds_every_button();
    void round_trip_gives_an_equal_profile();
    void from_dict_fills_in_what_is_missing();
    void malformed_documents_are_errors_data();
    void malformed_documents_are_errors();
};

void TestProfile::new_profile_holds_every_button() {
    const Profile p("Work");
    QCOMPARE(int(p.buttons.size()), Profile::BUTTON_COUNT);
    for (const auto& [id, b] : p.buttons)
        QCOMPARE(b.global_id, id);
    QCOMPARE(p.space_names, (QStringList{"Space 1", "Space 2", "Space 3", "Space 4", "Space 5"}));
    QCOMPARE(p.active_space, 0);
}

void TestProfile::round_trip_gives_an_equal_profile() {
    Profile p("Mi perfil");
    p.active_space = 3;
    p.space_names[2] = QString::fromUtf8("Diseño \xF0\x9F\x8E\xA8");
    Button& b = p.buttons.at(30);
    b.name = "Copy";
    b.icon = ":/icons/copy.svg";
    b.is_active = true;
    b.actions.insert(
        Button::SINGLE_CLICK,
        Action(
            ActionType::MACRO,
            JsonObject{
                {"steps",
                 JsonArray{Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Ctrl+C"}}).to_dict(),
                           Action(ActionType::DELAY, JsonObject{{"delay_ms", 250}}).to_dict()}}}));
    p.buttons.at(1).icon = QString();

    const Profile back = Profile::from_dict(json_parse(json_dump(p.to_dict())));
    QVERIFY(back == p);
    QVERIFY(back.buttons.at(1).icon.has_value());
    QVERIFY(!back.buttons.at(2).icon.has_value());
}

void TestProfile::from_dict_fills_in_what_is_missing() {
    const Profile p = Profile::from_dict(json_parse(R"({"name": "X", "active_space": 9,
        "space_names": ["A", "B"], "buttons": {"4": {"global_id": 4, "name": "four"}}})"));
    QCOMPARE(int(p.buttons.size()), Profile::BUTTON_COUNT);
    QCOMPARE(p.buttons.at(4).name, QStringLiteral("four"));
    QCOMPARE(p.active_space, 0);
    QCOMPARE(p.space_names, (QStringList{"A", "B", "Space 3", "Space 4", "Space 5"}));
}

void TestProfile::malformed_documents_are_errors_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
    QTest::newRow("no name") << QByteArray(R"({"buttons": {}})");
    QTest::newRow("space not a number") << QByteArray(R"({"name": "x", "active_space": "2"})");
    QTest::newRow("names not a list") << QByteArray(R"({"name": "x", "space_names": "a"})");
    QTest::newRow("buttons a list") << QByteArray(R"({"name": "x", "buttons": []})");
    QTest::newRow("button key") << QByteArray(
        R"({"name": "x", "buttons": {"a": {"global_id": 1}}})");
    QTest::newRow("id mismatch") << QByteArray(
        R"({"name": "x", "buttons": {"1": {"global_id": 2}}})");
    QTest::newRow("id beyond an int, wrapping onto its key")
        << QByteArray(R"({"name": "x", "buttons": {"1": {"global_id": 4294967297}}})");
    QTest::newRow("icon number") << QByteArray(
        R"({"name": "x", "buttons": {"1": {"global_id": 1, "icon": 5}}})");
    QTest::newRow("actions list") << QByteArray(
        R"({"name": "x", "buttons": {"1": {"global_id": 1, "actions": []}}})");
}

void TestProfile::malformed_documents_are_errors() {
    QFETCH(QByteArray, document);
    QVERIFY_THROWS_EXCEPTION(ValueError, Profile::from_dict(json_parse(document)));
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
