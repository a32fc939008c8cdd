/*
 * Turns the argument list into an outcome: run, print a text and end, or fail with a Spanish
 * message. The constructor does all the deciding: it goes through its checks in a fixed order and
 * the first one that applies settles the outcome, so later checks may rely on the earlier ones
 * having passed. The option table feeds both the Qt parser and the scan for single-dash words that
 * runs before it. For an outcome that ends the program, report() creates an application object,
 * parses the same arguments a second time for translated texts and prints the result.
 */
#include "CommandLine.h"

#include "CatalogPaths.h"
#include "ProgramVersion.h"
#include "SpanishQtTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// Names without their dashes, shared by the table and the lookups. The Spanish messages below
// spell the names out again, so a renamed option must be changed there too.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kCatalog = QStringLiteral("catalogo");
const QString kCsv = QStringLiteral("exportar-csv");
const QString kPriceList = QStringLiteral("lista-precios-pdf");
const QString kIncludeSold = QStringLiteral("incluir-vendidos");
const QString kSheet = QStringLiteral("ficha-pdf");
const QString kAddPhotos = QStringLiteral("agregar-fotos");
const QString kCopy = QStringLiteral("copiar-catalogo");
const QString kSite = QStringLiteral("sitio-web");

// The program's options.
QList<QCommandLineOption> options()
{
    // An entry with a third part takes exactly one value; without it the option is a plain flag.
    // In "--ficha-pdf 12 salida.pdf" the 12 is therefore the option's value, and salida.pdf
    // arrives as a positional argument.
    return {
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Muestra esta ayuda y termina.")},
        {{QStringLiteral("v"), kVersion}, QStringLiteral("Muestra la versión del programa y termina.")},
        {kCatalog,
         QStringLiteral("Abre el catálogo RUTA (un archivo tesmar.xml o la carpeta que lo tiene); sus fotos están en "
                        "la carpeta jpg a su lado. RUTA también puede ser un catálogo compartido en un servidor, "
                        "postgresql://usuario@servidor:5432/base."),
         QStringLiteral("RUTA")},
        {kCsv,
         QStringLiteral("Sin abrir ninguna ventana, exporta el catálogo a la hoja de cálculo SALIDA.csv y termina."),
         QStringLiteral("SALIDA.csv")},
        {kPriceList,
         QStringLiteral("Sin abrir ninguna ventana, guarda la lista de precios en SALIDA.pdf y termina."),
         QStringLiteral("SALIDA.pdf")},
        {kIncludeSold, QStringLiteral("Con --lista-precios-pdf: incluye también los vehículos vendidos.")},
        {kSheet,
         QStringLiteral("Seguido de SALIDA.pdf: sin abrir ninguna ventana, guarda la ficha del vehículo CODIGO en "
                        "SALIDA.pdf y termina."),
         QStringLiteral("CODIGO")},
        {kSite,
         QStringLiteral("Sin abrir ninguna ventana, escribe el sitio web del catálogo en la carpeta CARPETA (solo "
                        "dentro de ella) y termina."),
         QStringLiteral("CARPETA")},
        {kAddPhotos,
         QStringLiteral("Seguido de una o más FOTOS: sin abrir ninguna ventana, las agrega a la galería del vehículo "
                        "CODIGO, guarda el catálogo y termina."),
         QStringLiteral("CODIGO")},
        {kCopy,
         QStringLiteral("Seguido de DESTINO: sin abrir ninguna ventana, copia el catálogo ORIGEN con sus fotos a "
                        "DESTINO y termina. Uno es un archivo tesmar.xml (o su carpeta) y el otro la dirección de un "
                        "servidor, postgresql://usuario@servidor:5432/base; al servidor solo se sube a un catálogo "
                        "vacío, y un archivo existente no se sobrescribe."),
         QStringLiteral("ORIGEN")},
    };
}

// "-catalogo": a word after a single dash, which the parser would take for the letters c, a, t… and report
// letter by letter. Empty when there is none. Values of options are not looked at: they may start with a dash.
QString singleDashWord(const QStringList& arguments, const QList<QCommandLineOption>& known)
{
    // An unknown name gives false here, so the word after it is examined in its own right; the
    // parser reports the unknown option later.
    const auto takesValue = [&known](const QString& name) {
        return std::any_of(known.begin(), known.end(), [&name](const QCommandLineOption& option) {
            return option.names().contains(name) && !option.valueName().isEmpty();
        });
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After a bare "--" the parser takes every word as positional, so a photo named
        // "-foto.jpg" can be passed there.
        if (argument == QLatin1String("--")) {
            break;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            // Steps over the value in "--catalogo -datos", which would otherwise be taken for a
            // mistyped option. With "--catalogo=datos" the value is inside the same word, so the
            // next word must still be examined.
            if (!argument.contains(QLatin1Char('=')) && takesValue(argument.mid(2))) {
                ++i;
            }
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 2) {
            // "-h", "-v" and a lone "-" are too short to get here. Joined short options do, so
            // "-hv" is refused as one unknown word.
            return argument;
        }
    }
    return QString();
}

// What is wrong with the export options given; empty when nothing is.
QString exportOptionsError(const QCommandLineParser& parser)
{
    int exports = 0;
    // Counts different options, not repetitions: --exportar-csv given twice is still one export.
    // An empty value, as in "--exportar-csv=", is reported before the count is looked at.
    for (const QString& name : {kCsv, kPriceList, kSheet, kCopy, kAddPhotos, kSite}) {
        if (parser.isSet(name)) {
            ++exports;
            if (parser.value(name).isEmpty()) {
                return QStringLiteral("--%1 necesita un valor.").arg(name);
            }
        }
    }
    if (exports > 1) {
        return QStringLiteral(
            "Pida una sola exportación a la vez (--exportar-csv, --lista-precios-pdf, --ficha-pdf, "
            "--copiar-catalogo, --agregar-fotos o --sitio-web).");
    }
    if (parser.isSet(kIncludeSold) && !parser.isSet(kPriceList)) {
        return QStringLiteral("--incluir-vendidos solo vale junto con --lista-precios-pdf.");
    }
    // What may stand outside the options depends on the export, and at most one is set by now.
    // Each branch returns by itself, so the final check serves only runs that take no loose
    // argument.
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(kAddPhotos)) {
        if (positional.isEmpty()) {
            return QStringLiteral("--agregar-fotos necesita el código del vehículo y una o más fotos: --agregar-fotos "
                                  "CODIGO FOTO...");
        }
        return QString();
    }
    if (parser.isSet(kSheet)) {
        if (positional.size() != 1 || positional.constFirst().isEmpty()) {
            return QStringLiteral("--ficha-pdf necesita el código del vehículo y el archivo: --ficha-pdf CODIGO "
                                  "SALIDA.pdf.");
        }
        return QString();
    }
    if (parser.isSet(kCopy)) {
        if (positional.size() != 1 || positional.constFirst().isEmpty()) {
            return QStringLiteral("--copiar-catalogo necesita el origen y el destino: --copiar-catalogo ORIGEN "
                                  "DESTINO.");
        }
        if (parser.isSet(kCatalog)) {
            return QStringLiteral("--copiar-catalogo no usa --catalogo: el origen es el catálogo que se copia.");
        }
        return QString();
    }
    // Reached by a plain start and by the CSV, price list and web site exports. An unquoted path
    // with a space, "--exportar-csv mi lista.csv", stops here on "lista.csv" instead of writing to
    // a file called "mi".
    if (!positional.isEmpty()) {
        return QStringLiteral("Argumento inesperado: «%1».").arg(positional.constFirst());
    }
    return QString();
}

// Whether --catalogo names a catalog on a server rather than a file.
bool isServerAddress(const QString& value)
{
    // The "://" is part of the match, so a relative path such as "postgres/tesmar.xml" still
    // counts as a file.
    return value.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           value.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The catalog file --catalogo names, absolute; an empty string and a Spanish error when it names none.
QString catalogFileOf(const QString& value, QString& error)
{
    if (value.isEmpty()) {
        error = QStringLiteral("--catalogo necesita la ruta de un catálogo.");
        return QString();
    }
    const QFileInfo given(value);
    // Tested before the name, so a folder that is itself called tesmar.xml is treated as a folder.
    if (given.isDir()) {
        return CatalogPaths::catalogFile(QDir::cleanPath(given.absoluteFilePath()));
    }
    // The program keeps its catalog as tesmar.xml (it is published under that name) with jpg/ beside it.
    if (given.fileName() != QLatin1String("tesmar.xml")) {
        error = QStringLiteral("--catalogo: «%1» no es una carpeta ni un archivo tesmar.xml.").arg(value);
        return QString();
    }
    // Made absolute against the working directory of this moment: "../tesmar.xml" given in
    // /home/datos becomes /home/tesmar.xml. Existence is not checked, so a file that is not there
    // yet passes.
    return QDir::cleanPath(given.absoluteFilePath());
}

} // namespace

CommandLine::CommandLine(QStringList arguments)
    : m_arguments(std::move(arguments))
{
    m_parser.setApplicationDescription(
        QStringLiteral("Administrador de Autos: el catálogo de vehículos del concesionario, sus fotos y su "
                       "publicación en el sitio web."));
    const QList<QCommandLineOption> known = options();
    m_parser.addOptions(known);
    // Has to come before parse(), which would split the word into letters and report those
    // instead.
    if (const QString word = singleDashWord(m_arguments, known); !word.isEmpty()) {
        m_outcome = Outcome::Fail;
        m_error = QStringLiteral("Opción desconocida: «%1».").arg(word);
        // Only the part before "=" is looked up, but the hint repeats the whole word:
        // "-catalogo=/datos" suggests "--catalogo=/datos".
        const QString name = word.mid(1).section(QLatin1Char('='), 0, 0);
        if (std::any_of(known.begin(), known.end(), [&name](const QCommandLineOption& option) {
                return option.names().contains(name);
            })) {
            m_error += QStringLiteral(" ¿Quiso decir --%1?").arg(word.mid(1));
        }
    } else if (!m_parser.parse(m_arguments)) {
        m_outcome = Outcome::Fail;
        m_error = m_parser.errorText();
    } else if (m_parser.isSet(kHelp)) {
        m_outcome = Outcome::Print;
    } else if (m_parser.isSet(kVersion)) {
        m_outcome = Outcome::Print;
        m_version = true;
    } else if (const QString wrong = exportOptionsError(m_parser); !wrong.isEmpty()) {
        m_outcome = Outcome::Fail;
        m_error = wrong;
    } else if (m_parser.isSet(kCatalog) && isServerAddress(m_parser.value(kCatalog))) {
        m_catalogServer = m_parser.value(kCatalog);
    } else if (m_parser.isSet(kCatalog)) {
        m_catalogFile = catalogFileOf(m_parser.value(kCatalog), m_error);
        if (m_catalogFile.isEmpty()) {
            m_outcome = Outcome::Fail;
        }
    }
}

// Decodes the arguments from the system's 8-bit encoding by hand, since no application object
// exists yet to supply them.
CommandLine::CommandLine(int argc, char** argv)
    : CommandLine([argc, argv] {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            arguments.append(QString::fromLocal8Bit(argv[i]));
        }
        return arguments;
    }())
{}

QString CommandLine::message() const
{
    switch (m_outcome) {
    case Outcome::Run:
        return QString();
    case Outcome::Print:
        return m_version ? QStringLiteral("tesmar %1\n").arg(QLatin1String(ProgramVersion)) : m_parser.helpText();
    case Outcome::Fail:
        break;
    }
    return m_error + QStringLiteral("\nPruebe «tesmar --help».\n");
}

int CommandLine::report(int& argc, char** argv) const
{
    // Leaves before an application object is made: Qt allows one at a time, and a program that
    // goes on needs its own.
    if (m_outcome == Outcome::Run) {
        return 0;
    }
    // Order matters: the application comes first, then the Spanish texts, then the second parse
    // that uses them. Qt keeps references to argc and argv, so both must outlive this object.
    QCoreApplication application(argc, argv);
    const SpanishQtTexts spanish;
    // Parsed again now that Qt's texts are Spanish, for its own error texts and the help's headings.
    const CommandLine translated(m_arguments);
    const QByteArray text = translated.message().toLocal8Bit();
    std::FILE* stream = m_outcome == Outcome::Print ? stdout : stderr;
    // The length is in encoded bytes, not characters; an accented letter can take more than one.
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stream);
    std::fflush(stream);
    return m_outcome == Outcome::Print ? 0 : 2;
}

bool CommandLine::isSet(const QString& name) const
{
    // The name goes without dashes and must be in the option table; for any other, Qt prints a
    // warning and answers false.
    return m_parser.isSet(name);
}

QString CommandLine::value(const QString& name) const
{
    // When an option is given several times, the last value counts.
    return m_parser.value(name);
}

QStringList CommandLine::positionalArguments() const
{
    return m_parser.positionalArguments();
}
