#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CommandLine;
class PictureLoader;

// --agregar-fotos CODIGO FOTO...: adds pictures to a vehicle's gallery without a window (a folder of photos copied
// from a phone), on the catalog the program would open or the one given with --catalogo, and saves the catalog as
// "Guardar" does: under the catalog's lock, with a backup of the file it replaces, written whole or not at all.
namespace AddPhotosCommand {

// Whether the command line asks for it.
bool wanted(const CommandLine& commandLine);

struct Outcome
{
    // 0 when every picture was added (or was already in the gallery) and the catalog saved; 1 otherwise.
    int exitCode = 1;
    // What was done, for standard output.
    QStringList report;
    // One Spanish line per refused picture, and the reason when nothing could be done, for standard error.
    QStringList errors;
};

// Adds the pictures to the gallery of the first vehicle whose code is code, in the order given. When the gallery
// was empty and the vehicle has no photo, its first picture becomes the vehicle's photo (thumbnail and Foto).
// keepBackups: how many backups of the catalog to keep. loader: reads the pictures (default: the real one).
Outcome run(const QString& catalogFile,
            const QString& code,
            const QStringList& pictures,
            int keepBackups,
            std::shared_ptr<PictureLoader> loader = {});

// For main(): makes an application object without a display, finds the catalog, runs, prints the lines and returns
// the exit code.
int main(const CommandLine& commandLine, int& argc, char** argv);

} // namespace AddPhotosCommand
