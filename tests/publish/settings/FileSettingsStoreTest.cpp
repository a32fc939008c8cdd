/*
 * Checks how publish settings travel through an ini file: defaults when keys are missing, literal
 * reading of hand-written text, and values that come back unchanged after a save. Each test or
 * case works in its own temporary directory and makes a new FileSettingsStore for each save and
 * load, so the path is what links one step to the next. Input is either saved through the store or
 * written as raw bytes by writeIni, and modeOf then shows whether the file is private to its
 * owner. Saving over an existing file must also leave foreign lines in place.
 */
#include "settings/FileSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Masks off the file type bits so the result compares directly with 0600. The check is an EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value; if stat fails,
// the zeroed struct gives 0 and the caller's comparison fails too.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

TEST(FileSettingsStore, WithoutAFileGivesTheDefaults)
{
    QTemporaryDir dir;
    // The directory "no" does not exist either, so load has to cope with a missing parent as well
    // as a missing file.
    const PublishSettings s = FileSettingsStore(dir.filePath(QStringLiteral("no/such.ini"))).load();
    EXPECT_EQ(s.server, QString());
    EXPECT_EQ(s.user, QStringLiteral("tesmarcar"));
    EXPECT_EQ(s.password, QString());
    EXPECT_EQ(s.remoteFolder, QStringLiteral("/torvane"));
    EXPECT_FALSE(s.tlsRequired);
}

TEST(FileSettingsStore, SavesOwnerOnlyAndLoadsBack)
{
    QTemporaryDir dir;
    // Nothing here creates the "tesmar" directory, so save must make it.
    const QString path = dir.filePath(QStringLiteral("tesmar/publicacion.ini"));
    PublishSettings s;
    s.server = QStringLiteral("ftp.concesionario.es:2121");
    s.user = QStringLiteral("vendedor");
    // Puts the characters with a role in ini syntax into one value, with a non-ASCII letter and a
    // final backslash that could swallow a closing quote.
    s.password = QStringLiteral("a=b;c \"d\" #ñ\\");
    s.remoteFolder = QStringLiteral("/web/");
    s.tlsRequired = true;
    ASSERT_TRUE(FileSettingsStore(path).save(s));
    EXPECT_EQ(modeOf(path), 0600u);

    const PublishSettings back = FileSettingsStore(path).load();
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.user, s.user);
    EXPECT_EQ(back.password, s.password);
    EXPECT_EQ(back.remoteFolder, s.remoteFolder);
    EXPECT_TRUE(back.tlsRequired);

    // Saving again keeps the file private.
    s.password = QStringLiteral("otra");
    ASSERT_TRUE(FileSettingsStore(path).save(s));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(FileSettingsStore(path).load().password, QStringLiteral("otra"));
}

TEST(FileSettingsStore, NarrowsAFileOthersCanRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
    {
        // The inner block closes the file, which flushes the text to disk before chmod and load
        // reach it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[ftp]\nservidor=ftp.example.com\n");
    }
    // The mode is set explicitly because the one a new file gets depends on the umask of whoever
    // runs the test.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // No save follows, so load itself must bring the mode from 0644 down to 0600.
    const PublishSettings s = FileSettingsStore(path).load();
    EXPECT_EQ(s.server, QStringLiteral("ftp.example.com"));
    EXPECT_EQ(s.user, QStringLiteral("tesmarcar"));
    EXPECT_EQ(modeOf(path), 0600u);
}

// The file is closed when the function returns, so the text is on disk for the caller. The name is
// fixed: a second call with the same directory replaces the earlier content.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// A file written by hand reads as typed: no character of a value has a meaning of its own.
TEST(FileSettingsStore, ReadsHandWrittenValuesLiterally)
{
    struct Case
    {
        const char* line;
        QString password;
    };
    // Blanks around a bare value are dropped and inner ones kept, so " a=b #c " gives "a=b #c".
    // Quotes keep the outer blanks, and inside them \" stands for a quote. In the bare c:\clave\n
    // the last two characters stay a backslash and an n, not a line break.
    const Case cases[] = {
        {"contrasena=Cl@ve,2024", QStringLiteral("Cl@ve,2024")},
        {"contrasena=x;y", QStringLiteral("x;y")},
        {"contrasena=c:\\clave\\n", QStringLiteral("c:\\clave\\n")},
        {"contrasena = a=b #c ", QStringLiteral("a=b #c")},
        {"contrasena=\"  con blancos \\\" \"", QStringLiteral("  con blancos \" ")},
        {"contrasena=ñandú€", QStringLiteral("ñandú€")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        // The lines end in CRLF, so a carriage return left on a value would fail both comparisons.
        const QString path = writeIni(dir, QByteArray("[ftp]\r\nservidor=ftp.example.com\r\n") + c.line + "\r\n");
        const PublishSettings s = FileSettingsStore(path).load();
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.server, QStringLiteral("ftp.example.com"));
    }
}

TEST(FileSettingsStore, YesNoValuesReadAsWritten)
{
    struct Case
    {
        const char* text;
        bool value;
    };
    // Letter case and surrounding blanks must not matter, as " FALSE " shows.
    const Case cases[] = {{"no", false},
                          {"false", false},
                          {"0", false},
                          {"No", false},
                          {" FALSE ", false},
                          {"off", false},
                          {"yes", true},
                          {"true", true},
                          {"1", true},
                          {"sí", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QTemporaryDir dir;
        // Both keys get the same text because their defaults differ: tlsRequired starts false and
        // onlyChanges true. A word that was ignored would leave one of them at its default and
        // fail there, "yes" on the first and "no" on the second.
        const QByteArray text = QByteArray("[ftp]\ntls_obligatorio=") + c.text + "\nsolo_cambios=" + c.text + "\n";
        const PublishSettings s = FileSettingsStore(writeIni(dir, text)).load();
        EXPECT_EQ(s.tlsRequired, c.value);
        EXPECT_EQ(s.onlyChanges, c.value);
    }
    // Missing or empty: the defaults.
    QTemporaryDir dir;
    // One key is present but empty and the other absent, which covers both ways of having no
    // value.
    const PublishSettings s = FileSettingsStore(writeIni(dir, "[ftp]\ntls_obligatorio=\n")).load();
    EXPECT_FALSE(s.tlsRequired);
    EXPECT_TRUE(s.onlyChanges);
}

TEST(FileSettingsStore, AwkwardValuesRoundTrip)
{
    // Several of these look like syntax when written bare: a comment, a section header, a quoted
    // string. "entre comillas" must keep its own quotes although the reader strips an enclosing
    // pair, so the writer has to escape them.
    const QString values[] = {
        QStringLiteral("Cl@ve,2024"),
        QStringLiteral("x;y"),
        QStringLiteral("\\"),
        QStringLiteral("\""),
        QStringLiteral("\"entre comillas\""),
        QStringLiteral("a=b=c"),
        QStringLiteral("  blancos a los lados  "),
        QStringLiteral("#no es comentario"),
        QStringLiteral(";tampoco"),
        QStringLiteral("[ftp]"),
        QStringLiteral("fin en barra\\"),
        QStringLiteral("\\\"\\n"),
        QStringLiteral("tab\tdentro"),
        QStringLiteral("ñandú €"),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
        PublishSettings s;
        // The same value goes into five text fields, so a field written without the quoting shows
        // up by name.
        s.server = value;
        s.user = value;
        s.password = value;
        s.remoteFolder = value;
        s.certificateFile = value;
        ASSERT_TRUE(FileSettingsStore(path).save(s));
        const PublishSettings back = FileSettingsStore(path).load();
        EXPECT_EQ(back.server, value);
        EXPECT_EQ(back.user, value);
        EXPECT_EQ(back.password, value);
        EXPECT_EQ(back.remoteFolder, value);
        EXPECT_EQ(back.certificateFile, value);
    }
}

TEST(FileSettingsStore, SavingKeepsWhatItDoesNotSet)
{
    QTemporaryDir dir;
    // The comment, the unknown key and the second section are not part of PublishSettings and must
    // survive the save.
    const QString path = writeIni(dir,
                                  "; ajustes de publicacion\n"
                                  "[ftp]\n"
                                  "servidor=viejo.example.com\n"
                                  "contrasena=vieja\n"
                                  "otra_clave=se queda\n"
                                  "[otro]\n"
                                  "x=1\n");
    PublishSettings s;
    s.server = QStringLiteral("nuevo.example.com");
    // Differs from the default of true, so reading false back proves the key was written.
    s.onlyChanges = false;
    ASSERT_TRUE(FileSettingsStore(path).save(s));
    EXPECT_EQ(modeOf(path), 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The new server must replace the old line where it stood, directly under the section header.
    EXPECT_TRUE(text.startsWith("; ajustes de publicacion\n[ftp]\nservidor=nuevo.example.com\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("otra_clave=se queda\n"));
    // Keys the old file lacked have to go inside [ftp]; appended at the end they would land in
    // [otro] and break this match.
    EXPECT_TRUE(text.endsWith("[otro]\nx=1\n"));
    // An empty password is not written: the old one goes.
    EXPECT_FALSE(text.contains("\ncontrasena="));
    const PublishSettings back = FileSettingsStore(path).load();
    EXPECT_FALSE(back.onlyChanges);
    EXPECT_EQ(back.password, QString());
}

TEST(FileSettingsStore, ProtocolRoundTripsAndDefaultsToFtp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
    EXPECT_FALSE(FileSettingsStore(path).load().sftp);
    // Both rounds use the same file, so saving false has to override the true left by the first
    // round.
    for (const bool sftp : {true, false}) {
        PublishSettings s;
        s.sftp = sftp;
        ASSERT_TRUE(FileSettingsStore(path).save(s));
        EXPECT_EQ(FileSettingsStore(path).load().sftp, sftp);
    }
    // The protocol name is matched without regard to case or surrounding blanks.
    EXPECT_TRUE(FileSettingsStore(writeIni(dir, "[ftp]\nprotocolo= SFTP \n")).load().sftp);
}

// "Publicar el sitio web" is kept only once the operator has chosen; before that the form decides.
TEST(FileSettingsStore, SiteChoiceRoundTripsAndIsAbsentUntilMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publicacion.ini"));
    EXPECT_EQ(FileSettingsStore(path).load().publishSite, std::nullopt);
    // The order matters: the empty choice comes last, when the file already holds false, so saving
    // it must take the earlier answer away and not merely skip the key.
    for (const std::optional<bool> choice : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        PublishSettings s;
        s.publishSite = choice;
        ASSERT_TRUE(FileSettingsStore(path).save(s));
        EXPECT_EQ(FileSettingsStore(path).load().publishSite, choice);
    }
    EXPECT_EQ(FileSettingsStore(writeIni(dir, "[ftp]\npublicar_sitio=\n")).load().publishSite, std::nullopt);
    // An explicit "no" is a made choice: an empty optional does not compare equal to false, so
    // this fails if the answer is lost.
    EXPECT_EQ(FileSettingsStore(writeIni(dir, "[ftp]\npublicar_sitio=no\n")).load().publishSite, false);
}

} // namespace
