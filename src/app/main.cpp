#include "AddPhotosCommand.h"
#include "CommandLine.h"
#include "CopyCommand.h"
#include "ExportCommand.h"
#include "PrintCommands.h"
#include "Program.h"

#include <QApplication>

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
    // The commands for scripts: no window, no display needed.
    if (AddPhotosCommand::wanted(commandLine)) {
        return AddPhotosCommand::main(commandLine, argc, argv);
    }
    if (ExportCommand::wanted(commandLine)) {
        return ExportCommand::main(commandLine, argc, argv, PrintCommands::dealerStyle());
    }
    QApplication app(argc, argv);
    Program program(Program::optionsFor(commandLine));
    if (!program.lockCatalog()) {
        return 1;
    }
    program.Main();
    return app.exec();
}
