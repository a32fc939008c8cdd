/*
 * Tests the program's command line at two levels. Most of the work is a table of argument lists,
 * each parsed in-process and compared with the expected outcome, catalog path and message text; a
 * smaller test covers relative paths. The last test runs the built executable through a shell,
 * using run to collect its standard output and wait status, because only a real process shows that
 * version, help and errors work without a display.
 */
#include "CommandLine.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace {

// Puts a program name in front, since the first entry of an argument list is the program itself
// and not an option.
CommandLine parse(const QStringList& arguments)
{
    return CommandLine(QStringList{QStringLiteral("tesmar")} + arguments);
}

TEST(CommandLineTest, ReadsTheOptions)
{
    // The folder has to exist, because a row that names it expects tesmar.xml to be appended.
    // Nothing creates that file, so the rows that pass its full path also show that the catalog
    // need not exist yet.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString absolute = QDir(folder.path()).filePath("tesmar.xml");
    struct Case
    {
        QStringList arguments;
        CommandLine::Outcome outcome;
        // Empty when no catalog path is expected, either because none was given or because parsing
        // did not end in Run.
        QString catalogFile;
        // A part of the message, not the whole. Left empty it matches any message, so for the Run
        // rows the emptiness check in the loop does the real work.
        QString inMessage;
    };
    using O = CommandLine::Outcome;
    // clang-format off
    const Case cases[] = {
        {{},                                      O::Run,   {},       {}},
        {{"--version"},                           O::Print, {},       "tesmar " TESMAR_PROJECT_VERSION "\n"},
        {{"-v"},                                  O::Print, {},       "tesmar " TESMAR_PROJECT_VERSION "\n"},
        {{"--help"},                              O::Print, {},       "--catalogo <RUTA>"},
        {{"--catalogo", folder.path()},           O::Run,   absolute, {}},
        {{"--catalogo", absolute},                O::Run,   absolute, {}}, // checked before the window opens
        {{"--catalogo=" + folder.path() + "/"},   O::Run,   absolute, {}},
        {{"--catalogo", "/srv/otro.xml"},         O::Fail,  {},       "«/srv/otro.xml» no es una carpeta ni un archivo tesmar.xml"},
        {{"--catalogo", ""},                      O::Fail,  {},       "--catalogo necesita"},
        {{"--catalogo"},                          O::Fail,  {},       "--catalogo"},
        {{"--nada"},                              O::Fail,  {},       "nada"},
        // A word after one dash is named as typed, not letter by letter.
        {{"-catalogo", absolute},                 O::Fail,  {},       "Opción desconocida: «-catalogo». ¿Quiso decir --catalogo?"},
        {{"-catalogo=" + absolute},               O::Fail,  {},       "«-catalogo=" + absolute + "». ¿Quiso decir --catalogo=" + absolute + "?"},
        {{"-xyz"},                                O::Fail,  {},       "Opción desconocida: «-xyz».\n"},
        {{"--ficha-pdf", "-A1", "f.pdf"},         O::Run,   {},       {}}, // a value may start with a dash
        {{"--", "-x"},                            O::Fail,  {},       "«-x»"}, // after "--" no option: an unexpected argument
        {{"tesmar.xml"},                          O::Fail,  {},       "«tesmar.xml»"},
        {{"--exportar-csv", "a.csv"},             O::Run,   {},       {}},
        {{"--lista-precios-pdf", "l.pdf", "--incluir-vendidos"}, O::Run, {}, {}},
        {{"--ficha-pdf", "A-1", "f.pdf"},         O::Run,   {},       {}},
        {{"--ficha-pdf", "A-1"},                  O::Fail,  {},       "--ficha-pdf CODIGO SALIDA.pdf"},
        {{"--ficha-pdf", "A-1", "f.pdf", "g.pdf"}, O::Fail, {},       "--ficha-pdf CODIGO SALIDA.pdf"},
        {{"--exportar-csv", ""},                  O::Fail,  {},       "--exportar-csv necesita un valor"},
        {{"--exportar-csv", "a.csv", "b.csv"},    O::Fail,  {},       "«b.csv»"},
        {{"--exportar-csv", "a.csv", "--lista-precios-pdf", "l.pdf"}, O::Fail, {}, "una sola exportación"},
        {{"--incluir-vendidos"},                  O::Fail,  {},       "solo vale junto con --lista-precios-pdf"},
        {{"--agregar-fotos", "A-1", "a.jpg", "b.heic"}, O::Run, {},   {}},
        {{"--agregar-fotos", "A-1"},              O::Fail,  {},       "--agregar-fotos CODIGO FOTO"},
        {{"--agregar-fotos", "A-1", "a.jpg", "--ficha-pdf", "A-1"}, O::Fail, {}, "una sola exportación"},
        {{"--copiar-catalogo", "a/tesmar.xml", "postgresql://ana@s/b"}, O::Run, {}, {}},
        {{"--copiar-catalogo", "postgresql://ana@s/b"}, O::Fail, {},  "--copiar-catalogo ORIGEN DESTINO"},
        {{"--copiar-catalogo", "a", "b", "c"},    O::Fail,  {},       "--copiar-catalogo ORIGEN DESTINO"},
        {{"--copiar-catalogo", "a", "b", "--exportar-csv", "c.csv"}, O::Fail, {}, "una sola exportación"},
        {{"--copiar-catalogo", "a", "b", "--catalogo", folder.path()}, O::Fail, {}, "no usa --catalogo"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parse(c.arguments);
        EXPECT_EQ(line.outcome(), c.outcome);
        EXPECT_EQ(line.catalogFile(), c.catalogFile);
        EXPECT_TRUE(line.message().contains(c.inMessage)) << line.message().toStdString();
        // Works in both directions: Run must leave the message empty, while Print and Fail must
        // supply one.
        EXPECT_EQ(line.message().isEmpty(), c.outcome == O::Run);
        if (c.outcome == O::Fail) {
            // Errors must end with the pointer to the help, whatever their first part says.
            EXPECT_TRUE(line.message().endsWith("Pruebe «tesmar --help».\n"));
        }
    }
}

TEST(CommandLineTest, ARelativeCatalogIsTakenFromTheCurrentFolder)
{
    const CommandLine line = parse({"--catalogo", "respaldo/tesmar.xml"});
    // catalogFile() gives the resolved path, while value() below still returns the text as it was
    // typed.
    EXPECT_EQ(line.catalogFile(), QDir::current().filePath("respaldo/tesmar.xml"));
    EXPECT_TRUE(line.isSet("catalogo"));
    EXPECT_EQ(line.value("catalogo"), "respaldo/tesmar.xml");
}

// Runs a shell command and returns what it printed on standard output, and its exit status.
std::pair<QByteArray, int> run(const QByteArray& command)
{
    // popen passes the command to a shell, which is what lets callers use env and redirections in
    // it.
    std::FILE* pipe = ::popen(command.constData(), "r");
    if (pipe == nullptr) {
        return {QByteArray(), -1};
    }
    QByteArray output;
    char buffer[4096];
    std::size_t n = 0;
    // Reads until fread returns 0, so output longer than the 4096-byte buffer arrives whole, and
    // the program is not cut off by a pipe closed too early.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, static_cast<qsizetype>(n));
    }
    // pclose waits for the command and returns a wait status, not the bare exit code. Zero still
    // means a normal exit with code 0, but other codes have to be unpacked with WIFEXITED and
    // WEXITSTATUS.
    return {output, ::pclose(pipe)};
}

TEST(CommandLineTest, TheProgramPrintsItsVersionAndHelpWithoutADisplay)
{
    // Removing the three variables hides any display and platform choice of the test environment.
    // The C.UTF-8 locale asks for no Spanish, so the Spanish headings checked below cannot come
    // from the user's language settings.
    const QByteArray program = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 " TESMAR_EXECUTABLE;
    auto [version, status] = run(program + " --version");
    EXPECT_EQ(version, "tesmar " TESMAR_PROJECT_VERSION "\n");
    EXPECT_EQ(status, 0);

    // The help's own headings come in Spanish too.
    auto [help, helpStatus] = run(program + " --help");
    EXPECT_TRUE(help.contains("Opciones:")) << help.toStdString();
    EXPECT_TRUE(help.contains("--catalogo <RUTA>"));
    EXPECT_EQ(helpStatus, 0);

    // Standard error is discarded, so the empty result shows that the error text does not end up
    // on standard output, where a script might take it for data.
    auto [nothing, failStatus] = run(program + " --catalogo /srv/otro.xml 2>/dev/null");
    EXPECT_EQ(nothing, "");
    EXPECT_TRUE(WIFEXITED(failStatus) && WEXITSTATUS(failStatus) == 2) << failStatus;
}

} // namespace
