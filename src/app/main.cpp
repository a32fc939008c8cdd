#include "AddPhotosCommand.h"
#include "CommandLine.h"
#include "CopyCommand.h"
#include "ExportCommand.h"
#include "PrintCommands.h"
#include "Program.h"
#include "ServerAddress.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // Read before any window: --help, --version and a bad option need no display.
    const CommandLine commandLine(argc, argv);
    if (commandLine.outcome() != CommandLine::Outcome::Run) {
        return commandLine.report(argc, argv);
    }
    if (commandLine.isSet(QStringLiteral("copiar-catalogo"))) {
        return CopyCommand::main(commandLine.value(QStringLiteral("copiar-catalogo")),
                                 commandLine.positionalArguments().constFirst());
    }
    if (!commandLine.catalogServer().isEmpty()) {
        QString error;
        if (!ServerAddress::parse(commandLine.catalogServer(), &error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 2;
        }
    }
    // The commands for scripts: no window, no display needed.
    if (AddPhotosCommand::wanted(commandLine)) {
        if (!commandLine.catalogServer().isEmpty()) {
            // It works on a catalog file and its folders; a server's catalog would not see its changes.
            std::fprintf(stderr, "Las fotos se agregan a un catálogo en archivo, no a uno del servidor.\n");
            return 2;
        }
        return AddPhotosCommand::main(commandLine, argc, argv);
    }
    if (ExportCommand::wanted(commandLine)) {
        if (commandLine.catalogServer().isEmpty()) {
            return ExportCommand::main(commandLine, argc, argv, PrintCommands::dealerStyle());
        }
        // The server's catalog is exported from a fresh copy, so the export reads exactly what the server holds.
        const QTemporaryDir copy;
        const CopyCommand::Outcome fetched = CopyCommand::runOnTerminal(commandLine.catalogServer(), copy.path());
        if (fetched.exitCode != 0) {
            std::fprintf(stderr, "%s\n", fetched.message.toLocal8Bit().constData());
            return 1;
        }
        return ExportCommand::main(
            commandLine, argc, argv, PrintCommands::dealerStyle(), copy.filePath(QStringLiteral("tesmar.xml")));
    }
    QApplication app(argc, argv);
    Program program(Program::optionsFor(commandLine));
    if (!program.lockCatalog()) {
        return 1;
    }
    program.Main();
    return app.exec();
}
