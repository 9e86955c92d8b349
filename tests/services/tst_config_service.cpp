/*
 * Exercises a store that keeps each profile as a folder holding a JSON document of the same name
 * and, where needed, an icons folder. Tests act on a ConfigService over a fresh temporary folder,
 * then compare its memory, the files on disk and often a second ConfigService that loads them
 * anew. Refusals are compared by their message, and what existed before has to survive them. The
 * program also has a second role: the rename test starts it again as a child that renames a
 * profile and is killed midway, so that the parent can examine what is left on disk.
 */
#include "services/config_service.h"
#include "support/fifo_watch.h"
#include "support/stdout_capture.h"
#include "utils/json_document.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a difference wherever
// the expected bytes are not empty.
QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Makes the parent folders first, so a test can lay out a whole profile in one call. QVERIFY
// returns from this helper alone: the test is marked as failed, but its next lines still run. The
// file is closed when f goes out of scope, so the bytes are written by the time the caller goes
// on.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Turns a refusal into a comparable string. A call that succeeds gives "<no error>", which matches
// none of the expected messages. Exceptions other than ConfigError pass through and fail the test.
QString error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const ConfigError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The placeholder takes the name after trimming, so a name of three blanks is reported as ''.
const QString kInvalid = QStringLiteral(
    "Nombre de perfil inválido: '%1'. Solo se permiten letras, números, espacios, guiones y "
    "guiones bajos.");

// The child that renames "Old" to "New" in the configuration folder it is given and is killed
// (SIGKILL, as by a crash) right after the given step.
const char* const kRenameAndDie = "--rename-and-die-after";

// Runs in the child process. SIGKILL cannot be caught, so no destructor or pending cleanup gets to
// tidy up, and the disk stays exactly as the step left it. If the hook never matches, the normal
// exit with code 3 makes the parent's check for a crash fail.
int rename_and_die(const QString& config, int step) {
    // The hook belongs to the class and not to an instance, so it can be in place before the store
    // exists.
    ConfigService::set_rename_step_hook([step](ConfigService::RenameStep done) {
        if (int(done) == step)
            std::raise(SIGKILL);
    });
    ConfigService store(config);
    store.rename_profile(QStringLiteral("Old"), QStringLiteral("New"));
    return 3; // never reached: the step was not taken
}

// Keeps a folder's entries from being removed, undone when it goes. As root permissions block
// nothing, so there the folder is made immutable, where the system allows it.
class RemovalBlock {
public:
    // Taking write permission from a folder prevents the removal of its entries, not of its
    // contents' bytes. m_reason holds the system's text for the refusal that follows, which
    // differs between the two ways. m_active stays false when the block could not be set up, for
    // instance where chattr is missing or the file system does not support the flag.
    explicit RemovalBlock(const QString& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("Permission denied");
            m_active =
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else {
            m_reason = QStringLiteral("Operation not permitted");
            m_immutable = m_active =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
        }
    }
    // Lifting on every way out of the test matters, because the temporary folder could not be
    // removed with a blocked folder inside it.
    ~RemovalBlock() { lift(); }
    // A copy would lift the block when it went away, while the first object still counted on it.
    RemovalBlock(const RemovalBlock&) = delete;
    RemovalBlock& operator=(const RemovalBlock&) = delete;

    bool active() const { return m_active; }
    const QString& reason() const { return m_reason; }
    // May be called early and again by the destructor: the second call finds m_active false and
    // does nothing. The undo has to match the way the block was made, which m_immutable remembers.
    void lift() {
        if (!m_active)
            return;
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
        else
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        m_active = false;
    }

private:
    QString m_folder;
    QString m_reason;
    bool m_active = false;
    bool m_immutable = false;
};

} // namespace

class TestConfigService : public QObject {
    Q_OBJECT
private slots:
    void init();
    void first_start_creates_the_default_profile();
    void qt_location_is_used_by_default();
    void listing_rules();
    void listing_orders_by_code_point();
    void create_profile_data();
    void create_profile();
    void create_refusals();
    void rename_moves_folder_document_and_icons();
    void rename_refusals_and_no_ops();
    void rename_refuses_a_folder_that_is_not_a_profile();
    void failed_rename_leaves_the_old_profile_intact();
    void delete_profile_and_refusals_data();
    void delete_profile_and_refusals();
    void delete_keeps_the_active_profile_in_memory();
    void delete_refuses_a_linked_folder();
    void failed_loads_keep_the_previous_profile_data();
    void failed_loads_keep_the_previous_profile();
    void an_oversized_document_is_refused_unread();
    void failed_save_keeps_the_previous_document();
    void without_active_profile();
    void spaces();
    void buttons_are_handed_out_by_identity();
    void a_button_save_that_fails_leaves_memory_as_the_document();
    void icon_copies();
    void icon_extension_rule_data();
    void icon_extension_rule();
    void icon_copy_onto_itself_keeps_the_source();
    void icon_removal();
    void a_copied_folder_saves_into_itself_data();
    void a_copied_folder_saves_into_itself();
    void a_failed_creation_keeps_the_previous_profile_data();
    void a_failed_creation_keeps_the_previous_profile();
    void a_rename_ended_at_any_step_leaves_one_whole_profile_data();
    void a_rename_ended_at_any_step_leaves_one_whole_profile();
    void a_blocked_deletion_names_the_file_and_keeps_the_profile();
    void a_folder_with_a_backslash_is_an_ordinary_profile();
    void a_document_that_is_no_regular_file_is_refused_unopened_data();
    void a_document_that_is_no_regular_file_is_refused_unopened();
    void an_icon_that_is_no_regular_file_is_refused_unopened_data();
    void an_icon_that_is_no_regular_file_is_refused_unopened();

private:
    // Replaced in init(), which deletes the folder of the test before along with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies one level inside m_dir, which leaves room beside it for sources and targets that must
    // count as outside the configuration.
    QString m_config;
    // Each call opens a new service on the same folder. The first call in a test finds no profile,
    // creates default and makes it active; a later one finds it there and starts without an active
    // profile. Several tests depend on this difference.
    std::unique_ptr<ConfigService> store() { return std::make_unique<ConfigService>(m_config); }
};

void TestConfigService::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder is only named here. Creating it is left to the service, or to write_file() where
    // a test lays out profiles first.
    m_config = m_dir->filePath("config");
}

// Starts the service twice on one folder: the first run creates, announces and activates the
// default profile, the second one is silent and activates nothing.
void TestConfigService::first_start_creates_the_default_profile() {
    // The capture has to begin before store(), because the message is printed during construction.
    StdoutCapture out;
    auto s = store();
    QCOMPARE(out.text(), QStringLiteral("Perfil por defecto 'default' creado.\n"));
    const QString doc = m_config + "/default/default.json";
    QVERIFY(QFile::exists(doc));
    QVERIFY(s->active_profile.has_value());
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));
    const Button& welcome = s->active_profile->buttons.at(0);
    QVERIFY(welcome.is_active);
    QCOMPARE(welcome.name, QStringLiteral("Welcome Button"));
    // The document is exactly what the model writes, without a final line ending.
    const QByteArray bytes = read_file(doc);
    // Compares bytes and not parsed values, so a change in layout or key order between model and
    // file would show.
    QCOMPARE(bytes, json_dump(s->active_profile->to_dict()));
    QVERIFY(!bytes.endsWith('\n'));

    StdoutCapture again;
    auto second = store();
    QCOMPARE(again.text(), QString());
    QVERIFY(!second->active_profile.has_value());
    QCOMPARE(second->get_available_profiles(), QStringList{"default"});
}

void TestConfigService::qt_location_is_used_by_default() {
    // Test mode points QStandardPaths at separate locations, so the removals below do not touch
    // the user's own configuration.
    QStandardPaths::setTestModeEnabled(true);
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // A folder left by a run that ended early would already hold a default profile, and the check
    // that construction creates it would prove nothing.
    QDir(location).removeRecursively();
    {
        ConfigService s;
        QCOMPARE(s.config_directory, location);
        QVERIFY(QFile::exists(location + "/default/default.json"));
    }
    QDir(location).removeRecursively();
    // The switch is global to the process, so it is turned back for the tests that follow.
    QStandardPaths::setTestModeEnabled(false);
}

// A profile is a subfolder with an entry named like itself plus ".json". nodoc fails for want of
// such an entry and plain.json for not being a folder, while hidden folders and names that
// create_profile() would refuse are listed. Capitals come before small letters, hence Zeta ahead
// of alpha.
void TestConfigService::listing_rules() {
    // This short-lived service has already made default, so the store() below finds a profile and
    // adds none.
    QCOMPARE(ConfigService(m_config).get_available_profiles(), QStringList{"default"});
    write_file(m_config + "/Zeta/Zeta.json", "{}");
    write_file(m_config + "/Beta/Beta.json", "{}");
    write_file(m_config + "/alpha/alpha.json", "{}");
    write_file(m_config + "/.hidden/.hidden.json", "{}");
    write_file(m_config + "/Caf\u00e9.x/Caf\u00e9.x.json", "{}"); // made by hand, breaks the rule
    write_file(m_config + "/nodoc/other.json", "{}");
    write_file(m_config + "/plain.json", "{}");
    QDir().mkpath(m_config + "/dirdoc/dirdoc.json"); // an entry of that name, even a folder
    QCOMPARE(store()->get_available_profiles(),
             (QStringList{".hidden", "Beta", QString::fromUtf8("Caf\u00e9.x"), "Zeta", "alpha",
                          "default", "dirdoc"}));
    QDir(m_config).removeRecursively();
    ConfigService s(m_config);
    // The folder disappears while the service is alive; listing then gives an empty list, not an
    // error.
    QDir(m_config).removeRecursively();
    QCOMPARE(s.get_available_profiles(), QStringList());
}

void TestConfigService::listing_orders_by_code_point() {
    // U+FF5A (fullwidth z) comes before U+1F600 (an emoji), although the emoji's first UTF-16
    // unit (0xD83D) is the smaller one.
    const QString fullwidth = QString(QChar(0xFF5A));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    write_file(m_config + "/" + emoji + "/" + emoji + ".json", "{}");
    write_file(m_config + "/" + fullwidth + "/" + fullwidth + ".json", "{}");
    write_file(m_config + "/zz/zz.json", "{}");
    // Plain ASCII names come first in any case; the last two entries are the ones that tell code
    // points from UTF-16 units.
    QCOMPARE(store()->get_available_profiles(), (QStringList{"default", "zz", fullwidth, emoji}));
}

void TestConfigService::create_profile_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("created");
    // Blanks and tabs at both ends are dropped before the name is checked and used for folder and
    // document.
    QTest::newRow("surrounding blanks") << "  Work \t"
                                        << "Work";
    QTest::newRow("spaces hyphens underscores") << "Mi perfil-2_b"
                                                << "Mi perfil-2_b";
    QTest::newRow("digits") << "2027"
                            << "2027";
}

void TestConfigService::create_profile() {
    QFETCH(QString, given);
    QFETCH(QString, created);
    auto s = store();
    // Begins after store(), whose own message about the default profile would otherwise be
    // captured too.
    StdoutCapture out;
    s->create_profile(given);
    QCOMPARE(out.text(), QString());
    QCOMPARE(s->active_profile->name, created);
    QVERIFY(QFile::exists(QStringLiteral("%1/%2/%2.json").arg(m_config, created)));
    QVERIFY(s->get_available_profiles().contains(created));
    // Unlike the default profile of a first start, a created one has no active button at position
    // 0.
    QVERIFY(!s->active_profile->buttons.at(0).is_active);
}

// Names are trimmed, then matched against the allowed characters, then looked up among the
// existing profiles. After the refusals the listing and the active profile are compared with what
// they were before.
void TestConfigService::create_refusals() {
    auto s = store();
    const QStringList before = s->get_available_profiles();
    QCOMPARE(error_of([&] { s->create_profile("   "); }), kInvalid.arg(""));
    QCOMPARE(error_of([&] { s->create_profile("a.b"); }), kInvalid.arg("a.b"));
    // An accented letter is refused: the letters the message speaks of do not include é.
    QCOMPARE(error_of([&] { s->create_profile(QString::fromUtf8("Café")); }),
             kInvalid.arg(QString::fromUtf8("Café")));
    // A tab is dropped at the ends, as create_profile_data() shows, but refused inside the name.
    QCOMPARE(error_of([&] { s->create_profile("a\tb"); }), kInvalid.arg("a\tb"));
    // Neither a dot nor a slash is an allowed character, so a path that leads out of the folder
    // fails the same rule as any other bad name.
    QCOMPARE(error_of([&] { s->create_profile("../x"); }), kInvalid.arg("../x"));
    // The whole name must match: an inner line feed is no loophole.
    QCOMPARE(error_of([&] { s->create_profile("a\nb"); }), kInvalid.arg("a\nb"));
    QCOMPARE(error_of([&] { s->create_profile(" default "); }),
             QStringLiteral("Ya existe un perfil con el nombre 'default'."));
    QCOMPARE(s->get_available_profiles(), before);
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));

    // A folder without its document is not a profile yet: creating it writes the document there.
    write_file(m_config + "/Half/notes.txt", "keep me");
    s->create_profile("Half");
    QVERIFY(QFile::exists(m_config + "/Half/Half.json"));
    // The folder was there with a file of the user's own, which has to survive the creation.
    QCOMPARE(read_file(m_config + "/Half/notes.txt"), QByteArray("keep me"));
}

// Three icons take different ways: a path inside the profile folder is rewritten to the new
// folder, while a resource path and an empty string stay as they are. The file itself moves along
// with the folder.
void TestConfigService::rename_moves_folder_document_and_icons() {
    auto s = store();
    s->create_profile("Old");
    // A reference into the active profile, so assigning to it changes what save_active_profile()
    // writes.
    Button& b = s->get_button_config(3);
    b.icon = m_config + "/Old/icons/button_3.png";
    s->get_button_config(4).icon = ":/icons/star.svg";
    s->get_button_config(5).icon = QString();
    s->save_active_profile();
    write_file(m_config + "/Old/icons/button_3.png", "png");
    s->create_profile("Other"); // Old is no longer the active profile

    StdoutCapture out;
    s->rename_profile("Old", "  New ");
    // Renaming a profile that is not active loads it first, under its old name, and that load is
    // what prints. It also explains why the renamed profile is the active one afterwards.
    QCOMPARE(out.text(), QStringLiteral("Perfil 'Old' cargado.\n"));
    QCOMPARE(s->active_profile->name, QStringLiteral("New"));
    QCOMPARE(*s->get_button_config(3).icon, m_config + "/New/icons/button_3.png");
    QCOMPARE(*s->get_button_config(4).icon, QStringLiteral(":/icons/star.svg"));
    QCOMPARE(*s->get_button_config(5).icon, QString());
    QVERIFY(!QFile::exists(m_config + "/Old"));
    QVERIFY(QFile::exists(m_config + "/New/New.json"));
    QVERIFY(!QFile::exists(m_config + "/New/Old.json"));
    QCOMPARE(read_file(m_config + "/New/icons/button_3.png"), QByteArray("png"));
    QCOMPARE(s->get_available_profiles(), (QStringList{"New", "Other", "default"}));

    // Loads from disk with a separate service, which proves that the renamed profile was saved and
    // not just changed in memory.
    ConfigService fresh(m_config);
    fresh.load_profile("New");
    QVERIFY(*fresh.active_profile == *s->active_profile);
}

void TestConfigService::rename_refusals_and_no_ops() {
    auto s = store();
    s->create_profile("A");
    s->create_profile("B");
    // The new name equals the old one here, yet the default profile is refused: that check comes
    // ahead of the rule that renaming to the same name does nothing.
    QCOMPARE(error_of([&] { s->rename_profile("default", "default"); }),
             QStringLiteral("No se puede renombrar el perfil por defecto."));
    QCOMPARE(error_of([&] { s->rename_profile("A", "bad.name"); }), kInvalid.arg("bad.name"));
    QCOMPARE(error_of([&] { s->rename_profile("A", " B "); }),
             QStringLiteral("Ya existe un perfil con el nombre 'B'."));
    QCOMPARE(error_of([&] { s->rename_profile("Ghost", "C"); }),
             QStringLiteral("El perfil 'Ghost' no existe para ser renombrado."));
    // Inside the configuration folder ".." is an existing folder, and an empty name would stand
    // for the configuration folder itself. Neither may pass for a profile.
    QCOMPARE(error_of([&] { s->rename_profile("..", "C"); }),
             QStringLiteral("El perfil '..' no existe para ser renombrado."));
    QCOMPARE(error_of([&] { s->rename_profile("", "C"); }),
             QStringLiteral("El perfil '' no existe para ser renombrado."));
    QVERIFY(QFile::exists(m_config + "/default/default.json"));

    // Renaming to the same name after trimming does nothing at all, not even a load.
    StdoutCapture out;
    s->rename_profile("A", " A ");
    QCOMPARE(out.text(), QString());
    // A load of A would have made it active; B, created last, still is.
    QCOMPARE(s->active_profile->name, QStringLiteral("B"));
}

// A folder without a document is not listed, and create_profile() would accept its name, as
// create_refusals() shows with Half. A rename needs the name to be free altogether, since it moves
// the old folder there.
void TestConfigService::rename_refuses_a_folder_that_is_not_a_profile() {
    auto s = store();
    s->create_profile("A");
    write_file(m_config + "/Taken/private.txt", "mine");
    QCOMPARE(error_of([&] { s->rename_profile("A", "Taken"); }),
             QStringLiteral("Ya existe un perfil con el nombre 'Taken'."));
    QCOMPARE(read_file(m_config + "/Taken/private.txt"), QByteArray("mine"));
    QVERIFY(QFile::exists(m_config + "/A/A.json"));
}

// The new document is written inside the old folder before that folder moves, so a failure at this
// point finds the profile still in its place. Both sides are checked: the bytes on disk, and the
// active profile, which keeps its old name and its buttons.
void TestConfigService::failed_rename_leaves_the_old_profile_intact() {
    auto s = store();
    s->create_profile("A");
    s->get_button_config(7).name = "seven";
    s->save_active_profile();
    const QByteArray before = read_file(m_config + "/A/A.json");
    // A folder standing where the new document must go makes the final write fail.
    QDir().mkpath(m_config + "/A/B.json");
    const QString err = error_of([&] { s->rename_profile("A", "B"); });
    // Only the start is compared, because the rest depends on how the write failed.
    QVERIFY2(err.startsWith("Error al guardar el perfil 'B': "), qPrintable(err));
    QCOMPARE(read_file(m_config + "/A/A.json"), before);
    QVERIFY(!QFile::exists(m_config + "/B"));
    QCOMPARE(s->active_profile->name, QStringLiteral("A"));
    QCOMPARE(s->get_button_config(7).name, QStringLiteral("seven"));
    QVERIFY(s->get_available_profiles().contains("A"));
}

// Besides plain misses, the rows hold names that would resolve to something real if joined to the
// folder unchecked: an empty name and "." to the configuration folder, ".." to its parent,
// "../outside" and "A/icons" to folders the test creates.
void TestConfigService::delete_profile_and_refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    const QString missing = QStringLiteral("El perfil '%1' no existe para ser eliminado.");
    QTest::newRow("default") << "default"
                             << "No se puede eliminar el perfil por defecto.";
    QTest::newRow("missing") << "Ghost" << missing.arg("Ghost");
    QTest::newRow("empty") << "" << missing.arg("");
    QTest::newRow("dot") << "." << missing.arg(".");
    QTest::newRow("dot dot") << ".." << missing.arg("..");
    QTest::newRow("outside") << "../outside" << missing.arg("../outside");
    QTest::newRow("nested") << "A/icons" << missing.arg("A/icons");
    // A backslash is an ordinary character in file names here, so this names one missing folder
    // and not the icons folder of A.
    QTest::newRow("backslash") << "A\\icons" << missing.arg("A\\icons");
    // A path cut short at the NUL would read "A", which is an existing profile.
    QTest::newRow("nul") << QString("A") + QChar(0) << missing.arg(QString("A") + QChar(0));
    // An entry of that name exists, but it is a file and not a folder.
    QTest::newRow("plain file") << "plain" << missing.arg("plain");
}

void TestConfigService::delete_profile_and_refusals() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    auto s = store();
    s->create_profile("A");
    write_file(m_config + "/A/icons/button_1.png", "x");
    // Gives "../outside" a real target, so that a wrong deletion would lose a file and be noticed.
    write_file(m_dir->filePath("outside/keep.txt"), "keep");
    write_file(m_config + "/plain", "file");
    QCOMPARE(error_of([&] { s->delete_profile(name); }), error);
    QVERIFY(QFile::exists(m_config + "/default/default.json"));
    QVERIFY(QFile::exists(m_config + "/A/A.json"));
    QVERIFY(QFile::exists(m_config + "/A/icons/button_1.png"));
    QVERIFY(QFile::exists(m_dir->filePath("outside/keep.txt")));

    // The same store then deletes A with its icons, which shows that the refusal above came from
    // the name and not from an obstacle in the folder.
    s->delete_profile("A");
    QVERIFY(!QFile::exists(m_config + "/A"));
    QCOMPARE(s->get_available_profiles(), QStringList{"default"});
}

// Deletion touches the disk alone. The active profile stays in memory, and saving it afterwards
// makes the folder and its document again.
void TestConfigService::delete_keeps_the_active_profile_in_memory() {
    auto s = store();
    s->create_profile("Gone");
    s->delete_profile("Gone");
    QCOMPARE(s->active_profile->name, QStringLiteral("Gone"));
    s->save_active_profile();
    QVERIFY(QFile::exists(m_config + "/Gone/Gone.json"));
}

void TestConfigService::delete_refuses_a_linked_folder() {
    // A profile folder that links to a folder elsewhere: deleting it must not empty the target.
    auto s = store();
    const QString target = m_dir->filePath("elsewhere");
    write_file(target + "/Linked.json", "{}");
    write_file(target + "/keep.txt", "keep");
    QVERIFY(QFile::link(target, m_config + "/Linked"));
    // The link counts as a profile because its target holds Linked.json. The refusal below
    // therefore comes from the link itself and not from a missing profile.
    QVERIFY(s->get_available_profiles().contains("Linked"));
    QCOMPARE(error_of([&] { s->delete_profile("Linked"); }),
             QStringLiteral("Error al eliminar el directorio del perfil 'Linked': the folder is "
                            "a symbolic link"));
    QVERIFY(QFile::exists(target + "/keep.txt"));
    QVERIFY(QFile::exists(target + "/Linked.json"));
    // The link is left in place too, not just the files behind it.
    QVERIFY(QFileInfo(m_config + "/Linked").isSymLink());
}

// Each row fails at a different point: the text, its encoding, the model, the kind of the
// outermost value, its depth or the range of a number. The columns hold bytes and not strings,
// since some of them are not valid text.
void TestConfigService::failed_loads_keep_the_previous_profile_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("syntax error") << QByteArray("{\"name\": ");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"name\": \"Bad\"}");
    // The byte 0xFF does not occur in UTF-8 at all.
    QTest::newRow("invalid utf-8") << QByteArray("{\"name\": \"B\xFF\"}");
    // This is well-formed JSON; it is the number 1 in the place of a button that the model turns
    // down.
    QTest::newRow("model rejects it") << QByteArray("{\"name\": \"Bad\", \"buttons\": [1]}");
    QTest::newRow("not an object") << QByteArray("[]");
    // 40000 open brackets with their closing ones are well formed as well. Refusing them by depth
    // has to end in an ordinary error, not in an exhausted stack.
    QTest::newRow("nested too deep") << QByteArray("{\"name\": \"Bad\", \"space_names\": ") +
                                            QByteArray(40000, '[') + QByteArray(40000, ']') + "}";
    // The largest double is about 1.8e308, so 1e999 has no finite value.
    QTest::newRow("number out of range") << QByteArray("{\"name\": \"Bad\", \"x\": 1e999}");
}

void TestConfigService::failed_loads_keep_the_previous_profile() {
    QFETCH(QByteArray, document);
    auto s = store();
    write_file(m_config + "/Bad/Bad.json", document);
    const QString err = error_of([&] { s->load_profile("Bad"); });
    // The reason after the prefix differs from row to row, so it is merely required to be there:
    // the message must be longer than the prefix.
    QVERIFY2(err.startsWith("Error al leer el perfil 'Bad': ") &&
                 err.size() > QStringLiteral("Error al leer el perfil 'Bad': ").size(),
             qPrintable(err));
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));

    QCOMPARE(error_of([&] { s->load_profile("Ghost"); }),
             QStringLiteral("El perfil 'Ghost' no existe."));
    QCOMPARE(error_of([&] { s->load_profile(".."); }), QStringLiteral("El perfil '..' no existe."));
    // A load that fails must not replace the active profile halfway, whether the document was bad
    // or absent.
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));
}

void TestConfigService::an_oversized_document_is_refused_unread() {
    auto s = store();
    // A well-formed profile, padded with blanks to one byte beyond the bound.
    const QByteArray head("{\"name\": \"Big\"");
    const QString path = m_config + "/Big/Big.json";
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(head);
    const QByteArray blanks(1024 * 1024, ' ');
    qint64 left = ConfigService::MAX_DOCUMENT_BYTES - head.size();
    // Writes blanks in pieces of up to 1 MiB, the last one shortened to what is left, so the whole
    // document never has to be held in memory.
    while (left > 0)
        left -= f.write(blanks.constData(), std::min<qint64>(left, blanks.size()));
    f.write("}");
    f.close();
    // Confirms the size on disk before the load, so that a refusal really concerns one byte too
    // many.
    QCOMPARE(QFileInfo(path).size(), ConfigService::MAX_DOCUMENT_BYTES + 1);

    QCOMPARE(error_of([&] { s->load_profile("Big"); }),
             QStringLiteral("Error al leer el perfil 'Big': the document is larger than 64 MiB"));
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));
}

// JSON has no infinity, so the document cannot be produced. The old file has to stay byte for byte
// the same, which it would not if it were emptied before the new text was ready.
void TestConfigService::failed_save_keeps_the_previous_document() {
    auto s = store();
    const QString doc = m_config + "/default/default.json";
    const QByteArray before = read_file(doc);
    s->get_button_config(2).actions.insert(
        Button::SINGLE_CLICK, Action(ActionType::DELAY, JsonObject{{"delay_ms", qInf()}}));
    const QString err = error_of([&] { s->save_active_profile(); });
    QVERIFY2(err.startsWith("Error al guardar el perfil 'default': "), qPrintable(err));
    QCOMPARE(read_file(doc), before);
}

void TestConfigService::without_active_profile() {
    // Creates the default profile and is discarded at once; the next store() then finds it and
    // starts without an active profile.
    store();
    auto s = store();
    QVERIFY(!s->active_profile);
    QCOMPARE(s->get_active_space(), 0);
    // Without a profile the names fall back to numbered defaults, and the active space to 0.
    QCOMPARE(s->get_space_names(),
             (QStringList{"Space 1", "Space 2", "Space 3", "Space 4", "Space 5"}));
    // Removing an icon is a silent no-op without a profile, whereas the calls below raise an
    // error.
    s->remove_profile_icon(3);
    QCOMPARE(error_of([&] { s->get_button_config(0); }),
             QStringLiteral("No hay perfil activo para obtener la configuración de un botón."));
    QCOMPARE(error_of([&] { s->save_button_config(Button(1)); }),
             QStringLiteral("No hay perfil activo para guardar la configuración de un botón."));
    QCOMPARE(error_of([&] { s->set_active_space(1); }),
             QStringLiteral("No hay perfil activo para cambiar el espacio."));
    QCOMPARE(error_of([&] { s->save_space_name(1, "x"); }),
             QStringLiteral("No hay perfil activo para renombrar un espacio."));
    // The source file does not exist either; the missing profile is what gets reported.
    QCOMPARE(error_of([&] { s->copy_icon_to_profile(1, "/nonexistent"); }),
             QStringLiteral("No hay perfil activo para guardar un icono."));
    QCOMPARE(error_of([&] { s->save_active_profile(); }),
             QStringLiteral("No hay ningún perfil activo para guardar."));
}

// There are five spaces, so 0 to 4 are valid, 5 and -1 are the nearest bad values, and a refused
// index leaves the active space at 4.
void TestConfigService::spaces() {
    auto s = store();
    const QString doc = m_config + "/default/default.json";
    s->set_active_space(4);
    QCOMPARE(s->get_active_space(), 4);
    QCOMPARE(error_of([&] { s->set_active_space(5); }),
             QStringLiteral("Índice de espacio inválido: 5"));
    QCOMPARE(error_of([&] { s->set_active_space(-1); }),
             QStringLiteral("Índice de espacio inválido: -1"));
    QCOMPARE(error_of([&] { s->save_space_name(5, "x"); }),
             QStringLiteral("Índice de espacio inválido: 5"));
    QCOMPARE(s->get_active_space(), 4);
    // Setting the same space again still writes the document.
    QFile::remove(doc);
    // The document was just deleted, so its return proves that a write took place even though the
    // value did not change.
    s->set_active_space(4);
    QVERIFY(QFile::exists(doc));

    s->save_space_name(1, "  Media  ");
    // An empty name is kept as it is and does not fall back to "Space 3".
    s->save_space_name(2, "");
    QCOMPARE(s->get_space_names(), (QStringList{"Space 1", "Media", "", "Space 4", "Space 5"}));
    ConfigService fresh(m_config);
    fresh.load_profile("default");
    QCOMPARE(fresh.get_space_names(), s->get_space_names());
    QCOMPARE(fresh.get_active_space(), 4);
}

void TestConfigService::a_button_save_that_fails_leaves_memory_as_the_document() {
    auto s = store();
    const QString doc = m_config + "/default/default.json";
    // A copy, not a reference: it has to hold the earlier state while the store's own button may
    // change.
    const Button before = s->get_button_config(10);
    // A folder where the document goes makes every write fail, as root too.
    QVERIFY(QFile::remove(doc));
    QVERIFY(QDir().mkpath(doc));

    // Edited outside the store as well. Through a reference the change would be in memory before
    // the save was even tried.
    Button edited = before;
    edited.name = "edited";
    QVERIFY(!error_of([&] { s->save_button_config(edited); }).isEmpty());
    QCOMPARE(s->get_button_config(10), before);
    // 99 is no button of the profile, so a save adds it; after the failure it has to be gone
    // again, which the lookup below shows.
    Button extra(99);
    QVERIFY(!error_of([&] { s->save_button_config(extra); }).isEmpty());
    QCOMPARE(error_of([&] { s->get_button_config(99); }),
             QStringLiteral("No se encontró el botón con ID 99 en el perfil activo."));

    // The next save that works writes none of them.
    QVERIFY(QDir(doc).removeRecursively());
    // Saving a space writes the whole profile, so a button left over from the failed saves would
    // reach the document here and be found by the fresh load.
    s->set_active_space(2);
    ConfigService fresh(m_config);
    fresh.load_profile("default");
    QCOMPARE(fresh.get_button_config(10), before);
    QVERIFY(fresh.active_profile->buttons.find(99) == fresh.active_profile->buttons.end());
}

// Callers may hold on to a button's reference: the address stays the same across lookups and
// saves, even when the button passed to the save is the stored one itself.
void TestConfigService::buttons_are_handed_out_by_identity() {
    auto s = store();
    Button& b = s->get_button_config(10);
    QCOMPARE(&s->get_button_config(10), &b);
    b.name = "edited";
    s->save_button_config(b);
    QCOMPARE(&s->get_button_config(10), &b);

    Button extra(99);
    extra.name = "extra";
    // An id the profile does not have is added by the save, while looking up an unknown id is an
    // error.
    s->save_button_config(extra);
    QCOMPARE(s->get_button_config(99).name, QStringLiteral("extra"));
    QCOMPARE(error_of([&] { s->get_button_config(100); }),
             QStringLiteral("No se encontró el botón con ID 100 en el perfil activo."));

    ConfigService fresh(m_config);
    fresh.load_profile("default");
    QCOMPARE(fresh.get_button_config(10).name, QStringLiteral("edited"));
    QCOMPARE(fresh.get_button_config(99).name, QStringLiteral("extra"));
}

// The copy is named after the button and the source's extension in lower case. Copying again with
// the same extension replaces the file; another extension makes a second file beside it.
void TestConfigService::icon_copies() {
    auto s = store();
    const QString logo = m_dir->filePath("src/Logo.JPG");
    write_file(logo, "jpeg-one");
    // A fixed time in the past, so a copy stamped with the current time would not match.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        QFile f(logo);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString path = s->copy_icon_to_profile(12, logo);
    QCOMPARE(path, m_config + "/default/icons/button_12.jpg");
    // The path goes into the document with forward slashes.
    QVERIFY(!path.contains('\\'));
    QCOMPARE(read_file(path), QByteArray("jpeg-one"));
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
    QVERIFY(!s->get_button_config(12).icon.has_value()); // the caller stores the path

    const QString other = m_dir->filePath("src/other.jpg");
    write_file(other, "jpeg-two");
    QCOMPARE(s->copy_icon_to_profile(12, other), path);
    QCOMPARE(read_file(path), QByteArray("jpeg-two"));

    const QString png = m_dir->filePath("src/pic.png");
    write_file(png, "png");
    QCOMPARE(s->copy_icon_to_profile(12, png), m_config + "/default/icons/button_12.png");
    // The earlier copy with the other extension is not cleared away by the new one.
    QVERIFY(QFile::exists(path));

    const QString missing = m_dir->filePath("src/none.png");
    QCOMPARE(error_of([&] { s->copy_icon_to_profile(12, missing); }),
             "El archivo de icono de origen no se encuentra: " + missing);
}

// The extension is what follows the last dot, in lower case. A dot at the very start or the very
// end does not begin one, so .bashrc and "icon." give a bare name.
void TestConfigService::icon_extension_rule_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("copy");
    QTest::newRow("upper case") << "icon.PNG"
                                << "button_5.png";
    QTest::newRow("no extension") << "icon"
                                  << "button_5";
    QTest::newRow("dot file") << ".bashrc"
                              << "button_5";
    QTest::newRow("trailing dot") << "icon."
                                  << "button_5";
    QTest::newRow("two dots") << "a.tar.GZ"
                              << "button_5.gz";
}

void TestConfigService::icon_extension_rule() {
    QFETCH(QString, source);
    QFETCH(QString, copy);
    auto s = store();
    const QString from = m_dir->filePath("src/" + source);
    // The content is no image at all: the copy goes by the name and does not look inside.
    write_file(from, "data");
    QCOMPARE(s->copy_icon_to_profile(5, from), m_config + "/default/icons/" + copy);
}

// The path returned by the first copy is exactly where the second would write. Clearing the target
// before reading the source would lose the picture, so the call has to fail with the file intact.
void TestConfigService::icon_copy_onto_itself_keeps_the_source() {
    auto s = store();
    const QString logo = m_dir->filePath("logo.png");
    write_file(logo, "image");
    const QString path = s->copy_icon_to_profile(1, logo);
    const QString err = error_of([&] { s->copy_icon_to_profile(1, path); });
    QVERIFY2(err.startsWith("Error al copiar el archivo de icono: "), qPrintable(err));
    QCOMPARE(read_file(path), QByteArray("image"));
}

void TestConfigService::icon_removal() {
    auto s = store();
    const QString logo = m_dir->filePath("logo.png");
    write_file(logo, "image");
    Button& b = s->get_button_config(1);
    b.icon = s->copy_icon_to_profile(1, logo);
    s->save_button_config(b);

    {
        StdoutCapture out;
        s->remove_profile_icon(1);
        // The removal reads the path from the button and leaves it set, which is why *b.icon can
        // still be used here and below.
        QCOMPARE(out.text(), "Archivo de icono eliminado: " + *b.icon + "\n");
    }
    QVERIFY(!QFile::exists(*b.icon));
    QVERIFY(b.icon.has_value()); // the caller clears it

    // A resource, an empty icon, a vanished file and a file outside the profile: nothing happens.
    const QString outside = m_dir->filePath("elsewhere.png");
    write_file(outside, "not ours");
    // The list takes its copies before the loop starts, so the third entry is the path of the file
    // just deleted, even though the loop then overwrites b.icon.
    for (const QString& icon : {QStringLiteral(":/icons/star.svg"), QString(), *b.icon, outside}) {
        // b refers to the stored button, so remove_profile_icon() sees each value without a save.
        b.icon = icon;
        StdoutCapture out;
        s->remove_profile_icon(1);
        QCOMPARE(out.text(), QString());
        QCOMPARE(*b.icon, icon);
    }
    QCOMPARE(read_file(outside), QByteArray("not ours"));
    // An unknown button is an error, unlike an icon that is not there to remove.
    QCOMPARE(error_of([&] { s->remove_profile_icon(77); }),
             QStringLiteral("No se encontró el botón con ID 77 en el perfil activo."));
}

void TestConfigService::a_copied_folder_saves_into_itself_data() {
    QTest::addColumn<QString>("original");
    QTest::newRow("copy of the default profile") << "default";
    QTest::newRow("copy of another profile") << "Work";
}

// The folder decides where a profile is saved, not the name inside its document. If the name won,
// editing the copy would overwrite the original, which both data rows guard against.
void TestConfigService::a_copied_folder_saves_into_itself() {
    QFETCH(QString, original);
    {
        auto s = store();
        s->create_profile("Work");
        s->load_profile(original);
        s->get_button_config(3).name = "three";
        s->save_active_profile();
    }
    // Duplicated by hand: the folder copied, the copy and its document renamed.
    const QString original_document = QStringLiteral("%1/%2/%2.json").arg(m_config, original);
    const QByteArray original_bytes = read_file(original_document);
    // The copy's document still carries the original's name, since the bytes are taken over
    // unchanged.
    write_file(m_config + "/Copy/Copy.json", original_bytes);

    auto s = store();
    QVERIFY(s->get_available_profiles().contains("Copy"));
    // Has to be registered before the load that prints it. QtTest also fails the test if the
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("The document of profile 'Copy' names it "
                                                   "'%1'; it keeps the name of its folder, which "
                                                   "its next save writes.")
                                        .arg(original)));
    s->load_profile("Copy");
    QCOMPARE(s->active_profile->name, QStringLiteral("Copy"));
    QCOMPARE(s->get_button_config(3).name, QStringLiteral("three"));

    s->get_button_config(3).name = "edited in the copy";
    s->save_button_config(s->get_button_config(3));
    // The decisive check: after a save in the copy, the original's document is still the same
    // bytes.
    QCOMPARE(read_file(original_document), original_bytes);
    ConfigService fresh(m_config);
    fresh.load_profile("Copy");
    QCOMPARE(fresh.active_profile->name, QStringLiteral("Copy"));
    QCOMPARE(fresh.get_button_config(3).name, QStringLiteral("edited in the copy"));
    // Saving also settles the mismatch, as the document now names its own folder.
    QVERIFY(read_file(m_config + "/Copy/Copy.json").contains("\"name\": \"Copy\""));
    // Seen from a fresh service too, the original keeps its own button name.
    fresh.load_profile(original);
    QCOMPARE(fresh.get_button_config(3).name, QStringLiteral("three"));
}

void TestConfigService::a_failed_creation_keeps_the_previous_profile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("stray_file");    // a plain file of that name is in the way
    QTest::addColumn<bool>("folder_before"); // the user made a folder of that name before
    // 251 characters fit a folder's name, but not its document's (256 with ".json").
    const QString too_long(251, QLatin1Char('n'));
    QTest::newRow("a stray file of that name") << "Stray" << true << false;
    QTest::newRow("a name too long for the file system") << too_long << false << false;
    // The folder can be opened, but the document in it cannot be made. The same failure as in the
    // row above must now leave the folder standing, because the creation did not make it.
    QTest::newRow("too long, in a folder that was there") << too_long << false << true;
}

// A creation that fails has to restore two things: the active profile in memory, which goes on as
// Work with its edits, and the disk, where the user's own files and folders stay.
void TestConfigService::a_failed_creation_keeps_the_previous_profile() {
    QFETCH(QString, name);
    QFETCH(bool, stray_file);
    QFETCH(bool, folder_before);
    auto s = store();
    s->create_profile("Work");
    s->get_button_config(2).name = "two";
    s->save_active_profile();
    const QString in_the_way = m_config + "/" + name;
    if (stray_file)
        write_file(in_the_way, "mine");
    if (folder_before)
        write_file(in_the_way + "/notes.txt", "mine too");
    // Taken after the obstacles are in place, so the later comparison shows the effect of the
    // creation alone.
    const QStringList listed = s->get_available_profiles();

    const QString err = error_of([&] { s->create_profile(name); });
    QVERIFY2(err.startsWith("Error al guardar el perfil '" + name + "': "), qPrintable(err));
    QCOMPARE(s->active_profile->name, QStringLiteral("Work"));
    QCOMPARE(s->get_button_config(2).name, QStringLiteral("two"));
    QCOMPARE(s->get_available_profiles(), listed);
    // Only what the creation made is gone.
    if (stray_file)
        QCOMPARE(read_file(in_the_way), QByteArray("mine"));
    else if (folder_before)
        QCOMPARE(QDir(in_the_way).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"notes.txt"});
    else
        QVERIFY(!QFileInfo::exists(in_the_way));

    // The profile the window still shows goes on taking edits.
    s->get_button_config(2).name = "still two";
    // Saves through the store that saw the failure. The fresh load then finds the edit in Work, so
    // the store had not been left pointing at the profile that failed.
    s->save_button_config(s->get_button_config(2));
    ConfigService fresh(m_config);
    fresh.load_profile("Work");
    QCOMPARE(fresh.get_button_config(2).name, QStringLiteral("still two"));
}

// The move of the folder is the turning point. Before it, the folder Old holds Old.json and
// New.json, and only the document matching the folder counts; after it, the folder New holds both
// until the old document goes. At each step just one profile is listed.
void TestConfigService::a_rename_ended_at_any_step_leaves_one_whole_profile_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("listed");
    QTest::newRow("new document written")
        << int(ConfigService::RenameStep::NEW_DOCUMENT_WRITTEN) << "Old";
    QTest::newRow("folder moved") << int(ConfigService::RenameStep::FOLDER_MOVED) << "New";
    QTest::newRow("old document removed")
        << int(ConfigService::RenameStep::OLD_DOCUMENT_REMOVED) << "New";
}

void TestConfigService::a_rename_ended_at_any_step_leaves_one_whole_profile() {
    QFETCH(int, step);
    QFETCH(QString, listed);
    {
        // The inner scope ends this service before the child starts to work on the same folder.
        auto s = store();
        s->create_profile("Old");
        const QString logo = m_dir->filePath("logo.png");
        write_file(logo, "png");
        s->get_button_config(3).icon = s->copy_icon_to_profile(3, logo);
        s->get_button_config(7).name = "seven";
        s->save_active_profile();
    }

    QProcess child;
    // Starts this very program again. The three arguments, with the program's own name, make up
    // the argc of 4 that main() looks for.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kRenameAndDie), QString::number(step), m_config});
    QVERIFY(child.waitForFinished(30000));
    // A crash exit shows that the child died at the step. A child that got through the rename
    // would exit normally and fail here.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    ConfigService after(m_config);
    // The exact list matters: it rules out a second, half-made profile beside the whole one.
    // Capitals sort first, so either name comes ahead of default.
    QCOMPARE(after.get_available_profiles(), (QStringList{listed, "default"}));
    after.load_profile(listed);
    QCOMPARE(after.active_profile->name, listed);
    QCOMPARE(after.get_button_config(7).name, QStringLiteral("seven"));
    const QString icon = *after.get_button_config(3).icon;
    // The icon path in the document has to fit the folder it is now in, for a rename ended on
    // either side of the move, and the file has to be there.
    QCOMPARE(icon, QStringLiteral("%1/%2/icons/button_3.png").arg(m_config, listed));
    QCOMPARE(read_file(icon), QByteArray("png"));
}

// Blocks the icons folder, so the picture in it cannot be removed. The error has to name that file
// with the system's reason, and the profile has to remain one that can be listed and deleted
// later.
void TestConfigService::a_blocked_deletion_names_the_file_and_keeps_the_profile() {
    auto s = store();
    s->create_profile("A");
    const QString icon = m_config + "/A/icons/button_1.png";
    write_file(icon, "x");
    RemovalBlock block(m_config + "/A/icons");
    if (!block.active())
        QSKIP("Running as root, where no folder can be made immutable here: permissions would "
              "block nothing.");

    QCOMPARE(error_of([&] { s->delete_profile("A"); }),
             "Error al eliminar el directorio del perfil 'A': " + icon + ": " + block.reason());
    // The document stays while anything else does, so the profile can be deleted again.
    QVERIFY(s->get_available_profiles().contains("A"));
    // Guards against a block that had no effect, as root for instance.
    QVERIFY(QFile::exists(icon));

    // Also makes the folder writable again for the second attempt, which then succeeds with
    // nothing left over.
    block.lift();
    s->delete_profile("A");
    QVERIFY(!QFileInfo::exists(m_config + "/A"));
}

// Such a name cannot come from create_profile(), whose rule leaves out the backslash, so the
// folders are made by hand. Loading, saving, copying icons, renaming and deleting must then treat
// the backslash as part of the name and not as a separator.
void TestConfigService::a_folder_with_a_backslash_is_an_ordinary_profile() {
    store();
    for (const QString& name : {QStringLiteral("a\\b"), QStringLiteral("c\\d")})
        write_file(QStringLiteral("%1/%2/%2.json").arg(m_config, name),
                   json_dump(JsonValue(Profile(name).to_dict())));
    auto s = store();
    QCOMPARE(s->get_available_profiles(), (QStringList{"a\\b", "c\\d", "default"}));

    s->load_profile("a\\b");
    QCOMPARE(s->active_profile->name, QStringLiteral("a\\b"));
    s->set_active_space(2);
    const QString logo = m_dir->filePath("logo.png");
    write_file(logo, "png");
    const QString icon = s->copy_icon_to_profile(1, logo);
    // The backslash stays in the path as written; turned into a slash, it would point to a folder
    // b inside a.
    QCOMPARE(icon, m_config + "/a\\b/icons/button_1.png");
    QCOMPARE(read_file(icon), QByteArray("png"));
    s->get_button_config(1).icon = icon;
    s->save_active_profile();
    ConfigService fresh(m_config);
    fresh.load_profile("a\\b");
    QCOMPARE(fresh.get_active_space(), 2);
    QCOMPARE(fresh.get_button_config(1).icon, std::optional<QString>(icon));

    // The old name breaks the naming rule but the new one fits it, and the rename goes through;
    // the stored icon path follows to the new folder.
    s->rename_profile("a\\b", "Plain");
    QCOMPARE(s->get_available_profiles(), (QStringList{"Plain", "c\\d", "default"}));
    QCOMPARE(*s->get_button_config(1).icon, m_config + "/Plain/icons/button_1.png");
    QCOMPARE(read_file(*s->get_button_config(1).icon), QByteArray("png"));
    QCOMPARE(s->get_active_space(), 2);

    // c\d was never loaded, and its removal leaves the renamed profile listed.
    s->delete_profile("c\\d");
    QVERIFY(!QFileInfo::exists(m_config + "/c\\d"));
    QCOMPARE(s->get_available_profiles(), (QStringList{"Plain", "default"}));
}

void TestConfigService::a_document_that_is_no_regular_file_is_refused_unopened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a link to a named pipe") << "link to a pipe";
    QTest::newRow("a link to a device") << "link to a device";
}

// Opening a named pipe for reading blocks until something writes to it, so a load that opened the
// document first could hang. The kind of file therefore has to be found out without opening it,
// also through a symbolic link.
void TestConfigService::a_document_that_is_no_regular_file_is_refused_unopened() {
    QFETCH(QString, kind);
    auto s = store();
    const QString document = m_config + "/Odd/Odd.json";
    QVERIFY(QDir().mkpath(m_config + "/Odd"));
    // For the plain row the document is the pipe itself; for the link row the pipe lies outside
    // the configuration and the document points to it.
    const QString pipe = kind == "link to a pipe" ? m_dir->filePath("pipe") : document;
    // Stays empty for the device row, where the message alone is checked.
    std::unique_ptr<FifoWatch> watch;
    if (kind == "link to a device") {
        QVERIFY(QFile::link("/dev/null", document));
    } else {
        watch = std::make_unique<FifoWatch>(pipe);
        QVERIFY(watch->made());
        if (pipe != document)
            QVERIFY(QFile::link(pipe, document));
    }
    // Listing asks just for an entry of the right name, so the refusal is left to the load.
    QVERIFY(s->get_available_profiles().contains("Odd"));

    QCOMPARE(error_of([&] { s->load_profile("Odd"); }),
             QStringLiteral("Error al leer el perfil 'Odd': the document is not a regular file"));
    QCOMPARE(s->active_profile->name, QStringLiteral("default"));
    if (watch)
        QVERIFY(!watch->was_opened());
}

void TestConfigService::an_icon_that_is_no_regular_file_is_refused_unopened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a device") << "device";
}

// The same rule for icon sources. With a pipe the watch shows that it was not opened; for the
// device the message has to do.
void TestConfigService::an_icon_that_is_no_regular_file_is_refused_unopened() {
    QFETCH(QString, kind);
    auto s = store();
    std::unique_ptr<FifoWatch> watch;
    QString source = QStringLiteral("/dev/null");
    if (kind == "pipe") {
        source = m_dir->filePath("picture.png");
        watch = std::make_unique<FifoWatch>(source);
        QVERIFY(watch->made());
    }

    QCOMPARE(error_of([&] { s->copy_icon_to_profile(4, source); }),
             "Error al copiar el archivo de icono: '" + source + "' is not a regular file");
    // The source is examined before anything is prepared for the copy: not even the icons folder
    // has been made.
    QVERIFY(!QFileInfo::exists(m_config + "/default/icons"));
    if (watch)
        QVERIFY(!watch->was_opened());
}

// Chooses between the two roles of the program. The child's arguments are examined first, because
// QtTest would try to read them as its own options; the child needs the switch, the step as a
// number and the configuration folder, in that order.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kRenameAndDie) == 0)
        return rename_and_die(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
    // Has to exist before the tests run, since the rename test asks it for the path of this
    // program.
    QCoreApplication app(argc, argv);
    TestConfigService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_config_service.moc"
