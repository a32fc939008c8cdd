/*
 * Runs the real executable with export options and checks its exit code, its two output streams
 * and the files it leaves. Every test gets a temporary home with a small catalogue, and run()
 * starts the program there in an environment without a display. Successful exports are checked by
 * the text inside the files, failures by their one-line reason and by the absence of new files.
 * The web site test compares the files in the home before and after the export.
 */
#include "ExportTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests count on these three vehicles: T-2 is the only one marked as sold, so price lists hold
// two by default and three with the sold ones. The third has a space, a slash and a non-ASCII
// letter in its code, no Vendido element, and remarks that look like a formula.
const QByteArray kCatalog = R"(<?xml version="1.0" encoding="UTF-8"?>
<Catalogo><Vehiculo><Codigo>T-1</Codigo><Marca>Mazda</Marca><Modelo>2012</Modelo><Precio>$ 12.345.678</Precio>
<Foto>no-esta.jpg</Foto><Vendido>No</Vendido></Vehiculo>
<Vehiculo><Codigo>T-2</Codigo><Marca>Kia</Marca><Modelo>2015</Modelo><Vendido>Si</Vendido></Vehiculo>
<Vehiculo><Codigo>T 3/ñ</Codigo><Marca>Audi</Marca><Observaciones>=1+1</Observaciones></Vehiculo></Catalogo>
)";

// The program run as a script would: no display, no platform chosen, a home of its own.
class ExportCommandTest : public ::testing::Test
{
protected:
    // The photo folder is left out on purpose of the tests below: one checks that failures do not
    // create it, another makes it itself.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir(m_home.path()).mkpath("catalogo"));
        QFile file(path("catalogo/tesmar.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kCatalog);
    }
    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // An exit code of -1 means that the program did not start, crashed or ran out of time.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Starts the program on the test's catalogue with the given arguments added and waits up to
    // two minutes. Only the child's environment is altered, not that of the test process.
    Run run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // Home, data and settings all point into the temporary folder, so the user's own files
        // play no part and anything stray lands where a test can find it.
        environment.insert("HOME", m_home.path());
        environment.insert("XDG_DATA_HOME", path("datos"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        // Colombian Spanish: decimals with a comma, so the spreadsheet file takes semicolons.
        environment.insert("LC_ALL", "es_CO.UTF-8");
        process.setProcessEnvironment(environment);
        // The catalogue option comes first; a case that brings its own --catalogo expects that
        // later one to count.
        process.start(TESMAR_EXECUTABLE, QStringList{"--catalogo", path("catalogo")} + arguments);
        Run result;
        if (process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QTemporaryDir m_home;
};

TEST_F(ExportCommandTest, EachExportWritesItsFileAndSaysSoOnOneLine)
{
    // The strings of inFile must appear in the file in the given order. The price list expects T
    // 3/ñ, T-2, T-1, the reverse of the catalogue but the order of the makes Audi, Kia, Mazda.
    struct Case
    {
        QStringList arguments;
        QString output;
        QString line;
        QStringList inFile;
    };
    const QString csv = path("salida.csv");
    const QString list = path("lista.pdf");
    const QString sheet = path("ficha.pdf");
    // clang-format off
    const Case cases[] = {
        {{"--exportar-csv", csv}, csv,
         "Se exportaron 3 vehículos a «" + csv + "».\n", {"Codigo;Fecha;Marca", "'=1+1"}},
        {{"--lista-precios-pdf", list}, list,
         "Lista de precios de 2 vehículos (1 página) guardada en «" + list + "».\n", {"T 3/ñ", "T-1", "Página 1 de 1"}},
        {{"--lista-precios-pdf", list, "--incluir-vendidos"}, list,
         "Lista de precios de 3 vehículos (1 página) guardada en «" + list + "».\n", {"T 3/ñ", "T-2", "T-1"}},
        {{"--ficha-pdf", "T 3/ñ", sheet}, sheet,
         "Ficha del vehículo «T 3/ñ» guardada en «" + sheet + "».\n", {"Audi", "=1+1"}},
        {{"--ficha-pdf", "T-1", sheet}, sheet,
         "Ficha del vehículo «T-1» guardada en «" + sheet + "».\n", {"Mazda 2012", "$ 12.345.678"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Several cases share an output path; without this, the file of an earlier case could pass
        // for the result of the current one.
        QFile::remove(c.output);
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        // The whole output is compared, so any extra line on it fails the case.
        EXPECT_EQ(result.out, c.line);
        EXPECT_EQ(result.err, "");
        QString content;
        // PDF text has to be extracted by a tool, while the CSV can be searched as plain UTF-8.
        if (c.output.endsWith(".pdf")) {
            content = pdfText(c.output);
        } else {
            QFile file(c.output);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            content = QString::fromUtf8(file.readAll());
        }
        QString missing;
        EXPECT_TRUE(appearInOrder(content, c.inFile, &missing)) << missing.toStdString();
    }
}

TEST_F(ExportCommandTest, FailuresGiveTheReasonAndLeaveNoFile)
{
    QFile damaged(path("rota/tesmar.xml"));
    // The folder must exist before the file in it can be opened; the QFile above only holds the
    // path.
    ASSERT_TRUE(QDir(m_home.path()).mkpath("rota"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The elements are never closed, so the catalogue exists but cannot be parsed.
    damaged.write("<Catalogo><Vehiculo>");
    damaged.close();
    ASSERT_TRUE(QDir(m_home.path()).mkpath("vacia"));

    // The reason is only the start of the message, which leaves room for details such as the
    // parser's own text after "rota/tesmar.xml»: ".
    struct Case
    {
        QStringList arguments;
        QString reason;
    };
    // The parent folder does not exist and must not be created by the attempt either, as checked
    // after the loop.
    const QString target = path("no-existe/salida.pdf");
    // clang-format off
    const Case cases[] = {
        {{"--ficha-pdf", "T-9", path("x.pdf")},         "No hay ningún vehículo con el código «T-9» en el catálogo."},
        {{"--lista-precios-pdf", target},               "No se pudo crear el archivo «" + target + "»"},
        {{"--exportar-csv", path("no-existe/a.csv")},   "No se pudo escribir el archivo «" + path("no-existe/a.csv") + "»"},
        {{"--exportar-csv", path("catalogo/tesmar.xml")}, "«" + path("catalogo/tesmar.xml") + "» es el catálogo mismo"},
        {{"--ficha-pdf", "T-1", path("catalogo/jpg/a.jpg")}, "«" + path("catalogo/jpg/a.jpg") + "» está en la carpeta de fotos"},
        {{"--sitio-web", path("catalogo")},             "El sitio web no se puede escribir en «" + path("catalogo") + "»"},
        {{"--sitio-web", path("catalogo/jpg/sitio")},   "El sitio web no se puede escribir en «" + path("catalogo/jpg/sitio") + "»"},
        {{"--sitio-web", path("catalogo/tesmar.xml")},  "«" + path("catalogo/tesmar.xml") + "» no es una carpeta."},
        {{"--catalogo", path("vacia"), "--exportar-csv", path("x.csv")},
                                                        "No hay ningún catálogo en «" + path("vacia/tesmar.xml") + "»."},
        {{"--catalogo", path("rota"), "--exportar-csv", path("x.csv")},
                                                        "No se pudo leer el catálogo «" + path("rota/tesmar.xml") + "»: "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Run result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.startsWith(c.reason)) << result.err.toStdString();
        // Exactly one line break: the reason fills a single line with nothing before or after it.
        EXPECT_EQ(result.err.count(u'\n'), 1) << result.err.toStdString();
    }
    // Checked once after all cases, so a file left by any of them is caught.
    EXPECT_FALSE(QFileInfo::exists(path("x.pdf")));
    EXPECT_FALSE(QFileInfo::exists(path("x.csv")));
    EXPECT_FALSE(QFileInfo::exists(path("no-existe")));
    EXPECT_FALSE(QFileInfo::exists(path("catalogo/jpg")));
    EXPECT_FALSE(QFileInfo::exists(path("catalogo/index.html")));
    QFile catalog(path("catalogo/tesmar.xml"));
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    // The catalogue was itself an export target above and must come through byte for byte.
    EXPECT_EQ(catalog.readAll(), kCatalog);
}

TEST_F(ExportCommandTest, SiteIsWrittenIntoItsOwnFolderOnly)
{
    // Lists every file under the home, hidden ones included, by its path relative to the home, so
    // that two listings can be compared.
    const auto filesUnderHome = [this] {
        QStringList files;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(QDir(m_home.path()).relativeFilePath(it.next()));
        }
        return files;
    };
    ASSERT_TRUE(QDir(m_home.path()).mkpath("catalogo/jpg"));
    // Supplies the file that T-1 names in Foto, so the site has a picture to take along.
    QFile photo(path("catalogo/jpg/no-esta.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray("\xff\xd8\xff\xe0 foto \xff\xd9"));
    photo.close();
    // Taken before the first run, so settings or caches the program writes outside "web/" count as
    // new files and fail the test.
    const QStringList before = filesUnderHome();

    const QString site = path("web");
    Run result = run({"--sitio-web", site});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The sold ones too, marked "Vendido": their days on the site count from today.
    EXPECT_TRUE(result.out.startsWith("Sitio web de 3 vehículos escrito en «" + site + "» (")) << result.out.toStdString();
    for (const QString& file : filesUnderHome()) {
        if (!before.contains(file)) {
            EXPECT_TRUE(file.startsWith("web/")) << file.toStdString();
        }
    }
    QFile index(path("web/index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("Mazda 2012"));
    // The page name joins make, model and code in lower case with hyphens: Mazda, 2012 and T-1
    // give mazda-2012-t-1.
    EXPECT_TRUE(QFileInfo(path("web/vehiculo/mazda-2012-t-1.html")).isFile());
    EXPECT_TRUE(QFileInfo(path("web/img/no-esta.jpg")).isFile());

    // A second export of the same catalogue must find every file already up to date, which holds
    // only if the pages come out identical each time.
    result = run({"--sitio-web", site});
    EXPECT_TRUE(result.out.endsWith("(0 archivos nuevos o cambiados).\n")) << result.out.toStdString();
}

} // namespace
