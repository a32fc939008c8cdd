#pragma once

#include "ServerLogin.h"

#include <QString>

// tesmar --copiar-catalogo ORIGEN DESTINO: copies a catalog between a tesmar.xml (with its photos) and a server
// address, either way, without a window.
namespace CopyCommand {

struct Outcome
{
    // 0 when copied, 1 when not.
    int exitCode = 1;
    // One Spanish line: what was copied, or why nothing was.
    QString message;
};

// Runs the copy; ask is used when the server wants a password that neither ~/.pgpass nor anything else gave.
Outcome run(const QString& origin, const QString& destination, const ServerLogin::AskPassword& ask);

// For main(): runs the copy, asking for a password on the terminal when there is one, prints the line (standard
// output, or standard error on failure) and returns the exit code.
int main(const QString& origin, const QString& destination);

} // namespace CopyCommand
