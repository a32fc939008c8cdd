#pragma once

#include "SheetStyle.h"

#include <QDate>
#include <QLocale>
#include <QString>

class CommandLine;

// The exports a dealer's scripts run without a window: --exportar-csv, --lista-precios-pdf [--incluir-vendidos] and
// --ficha-pdf CODIGO SALIDA.pdf, on the catalog the program would open (or the one given with --catalogo).
namespace ExportCommand {

// Whether the command line asks for one of the exports.
bool wanted(const CommandLine& commandLine);

struct Outcome
{
    // 0 when the file was written; 1 when it was not (no catalog, no such code, a target that cannot be written).
    int exitCode = 1;
    // One Spanish line: the result for standard output, or the reason for standard error.
    QString message;
};

// Runs the export the command line asks for on the catalog file (its photos in the jpg folder beside it).
Outcome run(const CommandLine& commandLine,
            const QString& catalogFile,
            const QLocale& locale,
            const QDate& today,
            const SheetStyle& style);

// For main(): makes an application object on the offscreen platform (so no display is needed), finds the catalog
// the program would open (or takes catalogFile when given), runs the export, prints its line and returns the exit
// code.
int main(const CommandLine& commandLine,
         int& argc,
         char** argv,
         const SheetStyle& style,
         const QString& catalogFile = QString());

} // namespace ExportCommand
