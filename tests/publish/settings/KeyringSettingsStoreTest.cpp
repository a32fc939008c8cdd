/*
 * Checks where a password ends up among three places: the keyring, the memory of the running
 * program, and the settings file. The fixture's tests use a fake keyring that answers inside the
 * call, and tell a running program from a restarted one by whether two stores share the same
 * SessionPasswords object. File and keyring outlive such a restart, memory does not. The last test
 * uses the real keyring without a session bus, where answers may need the event loop to run.
 */
#include "settings/KeyringSettingsStore.h"

#include "settings/FileSettingsStore.h"
#include "settings/Keyring.h"
#include "settings/QtKeychainKeyring.h"
#include "settings/SessionPasswords.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

// A keyring in memory that can be switched off; it answers at once.
class FakeKeyring : public Keyring
{
public:
    // The switch is looked at before the lookup result, so a stored entry stays hidden while the
    // keyring is off. The callback runs before the call returns, which passwordOf depends on.
    void readPassword(const QString& account, std::function<void(Entry)> done) override
    {
        const auto it = entries.find(account);
        done(!running ? Entry{} : it == entries.end() ? Entry{Result::NotFound, {}} : Entry{Result::Ok, it->second});
    }
    // While off, nothing is stored and the callback reports Unavailable, which is how the store
    // learns that it must keep the password elsewhere.
    void writePassword(const QString& account, const QString& password, std::function<void(Result)> done) override
    {
        if (running) {
            entries[account] = password;
        }
        done(running ? Result::Ok : Result::Unavailable);
    }
    void deletePassword(const QString& account) override
    {
        if (running) {
            entries.erase(account);
        }
    }

    // Turning this off leaves entries as they are; they can be read again once it is back on.
    bool running = true;
    std::map<QString, QString> entries;
};

// The password a store gives for its settings: at once, or from its keyring.
QString passwordOf(PublishSettingsStore&& store)
{
    // The callback writes to a local variable, so this suits only a keyring that answers before
    // findPassword returns, as FakeKeyring does. An empty result means that neither load nor the
    // keyring gave a password.
    const PublishSettings settings = store.load();
    QString password = settings.password;
    if (password.isEmpty()) {
        store.findPassword(settings, [&password](const QString& found) { password = found; });
    }
    return password;
}

// gtest builds a new fixture for each test, so file, keyring and memory are shared by the stores
// within one test and never between tests.
class KeyringSettingsStoreTest : public ::testing::Test
{
protected:
    // A store as a new run of the program makes it: same file and keyring, empty memory.
    KeyringSettingsStore afterRestart() const
    {
        return {std::make_shared<FileSettingsStore>(path), keyring, std::make_shared<SessionPasswords>()};
    }
    KeyringSettingsStore sameProgram() const { return {std::make_shared<FileSettingsStore>(path), keyring, memory}; }

    // A missing file reads as empty text, so a check that something is absent passes then too;
    // pair it with one that proves the file was written.
    QByteArray fileText() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static PublishSettings typed(bool remember = false)
    {
        PublishSettings s;
        s.server = QStringLiteral("ftp.concesionario.es");
        s.user = QStringLiteral("vendedor");
        s.password = QStringLiteral("Cl@ve,2024 \"x\"");
        s.rememberPassword = remember;
        return s;
    }

    // Must stay declared before path, whose initialiser calls it: members are initialised in
    // declaration order.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("tesmar/publicacion.ini"));
    std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
    std::shared_ptr<SessionPasswords> memory = std::make_shared<SessionPasswords>();
};

TEST_F(KeyringSettingsStoreTest, PasswordGoesToTheKeyringNotTheFile)
{
    ASSERT_TRUE(sameProgram().save(typed(true)));
    // The account name is user@server. If no entry were stored, the index operator would create an
    // empty one and the comparison would fail.
    EXPECT_EQ(keyring->entries[QStringLiteral("vendedor@ftp.concesionario.es")], typed().password);
    // Searches for the start of the password only, because its quotes might be escaped in the file
    // and the whole text would then not match.
    EXPECT_FALSE(fileText().contains("Cl@ve"));
    EXPECT_TRUE(fileText().contains("servidor=ftp.concesionario.es"));
    EXPECT_EQ(afterRestart().load().password, QString()); // not in the file
    EXPECT_EQ(passwordOf(afterRestart()), typed().password);
}

TEST_F(KeyringSettingsStoreTest, WithoutKeyringThePasswordLastsUntilTheProgramEnds)
{
    keyring->running = false;
    ASSERT_TRUE(sameProgram().save(typed()));
    EXPECT_FALSE(fileText().contains("Cl@ve"));
    EXPECT_EQ(sameProgram().load().password, typed().password);
    // The new store has an empty memory and the keyring is off, so no place is left that holds the
    // password, while the server still comes from the file.
    EXPECT_EQ(passwordOf(afterRestart()), QString());
    const PublishSettings restarted = afterRestart().load();
    EXPECT_EQ(restarted.server, typed().server);
}

TEST_F(KeyringSettingsStoreTest, WithoutKeyringRememberKeepsItInTheOwnerOnlyFile)
{
    keyring->running = false;
    ASSERT_TRUE(sameProgram().save(typed(true)));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const PublishSettings restarted = afterRestart().load();
    EXPECT_EQ(restarted.password, typed().password);
    EXPECT_TRUE(restarted.rememberPassword);

    // Once a keyring runs, the password leaves the file.
    keyring->running = true;
    // The settings just loaded carry the password out of the file, so saving them moves it to the
    // keyring. It leaves the file even though rememberPassword is still true.
    ASSERT_TRUE(afterRestart().save(restarted));
    EXPECT_FALSE(fileText().contains("Cl@ve"));
    EXPECT_EQ(passwordOf(afterRestart()), typed().password);
}

TEST_F(KeyringSettingsStoreTest, EmptyPasswordForgetsTheKeptOne)
{
    ASSERT_TRUE(sameProgram().save(typed()));
    // User and server stay the same, so the second save concerns the same keyring account as the
    // first.
    PublishSettings netrc = typed();
    netrc.password.clear();
    ASSERT_TRUE(sameProgram().save(netrc));
    EXPECT_TRUE(keyring->entries.empty());
    // Sharing the first store's memory shows that the password is forgotten there too, not just in
    // the keyring.
    EXPECT_EQ(passwordOf(sameProgram()), QString());
    EXPECT_EQ(passwordOf(afterRestart()), QString());
}

// The real keyring with no desktop session: every call says so at once, and the store falls
// back to memory.
TEST(QtKeychainKeyring, WithoutSessionBusIsUnavailable)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    // D-Bus can also find a session through the X display, so both variables have to go, and
    // before the application and the keyring are created.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    {
        // QCoreApplication keeps references to argc and argv, so they are declared before it and
        // outlive it.
        int argc = 1;
        char name[] = "publish_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);

        const auto start = std::chrono::steady_clock::now();
        auto keyring = std::make_shared<QtKeychainKeyring>(QStringLiteral("tesmar-prueba"));
        std::optional<Keyring::Result> read;
        std::optional<Keyring::Result> written;
        keyring->readPassword(QStringLiteral("a@b"), [&read](const Keyring::Entry& e) { read = e.result; });
        keyring->writePassword(
            QStringLiteral("a@b"), QStringLiteral("x"), [&written](Keyring::Result r) { written = r; });
        // Answers may arrive through the event loop, so it is run in slices of up to 20 ms. After
        // ten seconds the loop gives up, and an optional still empty fails the checks below
        // instead of hanging the run.
        while ((!read || !written) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(read, Keyring::Result::Unavailable);
        EXPECT_EQ(written, Keyring::Result::Unavailable);

        // The store falls back to memory, and to the file when asked to remember.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
        auto memory = std::make_shared<SessionPasswords>();
        PublishSettings s;
        s.server = QStringLiteral("ftp.example.com");
        s.password = QStringLiteral("x;y");
        ASSERT_TRUE(KeyringSettingsStore(std::make_shared<FileSettingsStore>(path), keyring, memory).save(s));
        // Loads without running the event loop in between, so the password must already be in
        // memory when save returns.
        EXPECT_EQ(KeyringSettingsStore(std::make_shared<FileSettingsStore>(path), keyring, memory).load().password,
                  s.password);
        s.rememberPassword = true;
        ASSERT_TRUE(KeyringSettingsStore(std::make_shared<FileSettingsStore>(path), keyring, memory).save(s));
        // Reads through a plain file store, which has no access to the session memory, so a
        // password found here really is in the file.
        const auto remembered = [&path] { return FileSettingsStore(path).load().password; };
        // The file may get the password only after the keyring has answered, so this polls. The
        // limit counts from the start of the test and is shared with the loop above.
        while (remembered().isEmpty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(remembered(), s.password);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // A null value means the variable was not set at all, so it stays unset; one set to an empty
    // string is put back.
    if (!bus.isNull()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
    if (!display.isNull()) {
        qputenv("DISPLAY", display);
    }
}

} // namespace
