#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's command line. Every option is declared in the table at the top of CommandLine.cpp: a new option
// is a line there, and its callers read it with isSet() and value(). Parsing needs no application object, so
// --help and --version work without a display.
class CommandLine
{
public:
    enum class Outcome
    {
        // Start the program.
        Run,
        // Print message() to standard output and end with code 0 (--help, --version).
        Print,
        // Print message() to standard error and end with code 2 (an unknown option, a missing value...).
        Fail,
    };

    // arguments: the program's name, then its arguments.
    explicit CommandLine(QStringList arguments);
    CommandLine(int argc, char** argv);

    Outcome outcome() const { return m_outcome; }
    // The help, the version line or the error, as the outcome calls for; empty for Run.
    QString message() const;
    // For outcomes other than Run: prints message() as outcome() says, with Qt's own texts of the help in
    // Spanish, and returns the exit code. Makes an application object of its own without a display.
    int report(int& argc, char** argv) const;

    // The catalog file named with --catalogo, absolute (a folder stands for the tesmar.xml in it); empty when the
    // option was not given.
    const QString& catalogFile() const { return m_catalogFile; }
    // Whether an option was given, and its value (empty when it takes none or was not given).
    bool isSet(const QString& name) const;
    QString value(const QString& name) const;
    // The arguments that are no option (--ficha-pdf and --copiar-catalogo take one: the output file, the destination;
    // --agregar-fotos takes its pictures).
    QStringList positionalArguments() const;

private:
    QStringList m_arguments;
    QCommandLineParser m_parser;
    Outcome m_outcome = Outcome::Run;
    QString m_error;
    bool m_version = false;
    QString m_catalogFile;
};
