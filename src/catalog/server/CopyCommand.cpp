/*
 * Runs one catalog copy from the command line, either from a file to a server or back. main()
 * calls run() with a terminal prompt as the password source, then prints the one-line outcome and
 * hands back its exit code. run() settles the direction first, then checks the address and the
 * file, logs in, prepares the server's catalog and only then starts the copy. A step that fails
 * ends the run with its own message and exit code 1.
 */
#include "CopyCommand.h"

#include "CatalogCopy.h"
#include "PgConnection.h"
#include "ServerAddress.h"
#include "ServerCatalog.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// The tesmar.xml a path stands for: a folder (existing, or named without ".xml") holds it; a file is itself.
QString catalogFileOf(const QString& path)
{
    const QFileInfo given(path);
    // The folder test comes first, so a folder named viejo.xml is still taken as the place that
    // holds tesmar.xml. A path that does not exist and lacks .xml counts as a folder too:
    // /datos/copia becomes /datos/copia/tesmar.xml.
    if (given.isDir() || !given.fileName().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        return QDir::cleanPath(QDir(given.absoluteFilePath()).filePath(QStringLiteral("tesmar.xml")));
    }
    return QDir::cleanPath(given.absoluteFilePath());
}

CopyCommand::Outcome failed(const QString& why)
{
    return CopyCommand::Outcome{1, why};
}

// Reads the password from the terminal without showing it; nullopt when there is no terminal.
std::optional<QString> askOnTerminal(const ServerAddress& address)
{
    if (::isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    const QByteArray prompt = QStringLiteral("Contraseña de %1: ").arg(address.display()).toLocal8Bit();
    // The prompt goes to standard error, which leaves standard output to the result line.
    std::fwrite(prompt.constData(), 1, static_cast<std::size_t>(prompt.size()), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        // Only ECHO is cleared, so the terminal still delivers whole lines; the saved settings are
        // put back once the line is read.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    QByteArray line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        line.append(static_cast<char>(c));
    }
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    std::fputc('\n', stderr);
    QString password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return password;
}

} // namespace

CopyCommand::Outcome CopyCommand::run(const QString& origin,
                                      const QString& destination,
                                      const ServerLogin::AskPassword& ask)
{
    const bool fromServer = ServerAddress::looksLikeAddress(origin);
    const bool toServer = ServerAddress::looksLikeAddress(destination);
    // Equal flags mean two servers or two files, and this command copies neither pair.
    if (fromServer == toServer) {
        return failed(QStringLiteral("--copiar-catalogo copia entre un archivo tesmar.xml y la dirección de un "
                                     "servidor (postgresql://usuario@servidor:5432/base): uno de los dos debe ser "
                                     "un servidor y el otro un archivo."));
    }
    QString error;
    const std::optional<ServerAddress> address = ServerAddress::parse(fromServer ? origin : destination, &error);
    if (!address) {
        return failed(error);
    }
    const QString file = catalogFileOf(fromServer ? destination : origin);
    // Checked before logging in, so a mistyped path fails without a password prompt. In the other
    // direction serverToFile() deals with a target that exists already.
    if (toServer && !QFileInfo(file).isFile()) {
        return failed(QStringLiteral("No existe el catálogo %1.").arg(QDir::toNativeSeparators(file)));
    }
    PgConnection connection;
    QString password;
    if (!ServerLogin::open(connection, *address, QString(), ask, password, error)) {
        return failed(error);
    }
    ServerCatalog server(connection, ServerLogin::deskName());
    if (!server.prepare()) {
        return failed(server.lastError());
    }
    const CatalogCopy::Result copied =
        toServer ? CatalogCopy::fileToServer(file, server) : CatalogCopy::serverToFile(server, file);
    return Outcome{copied ? 0 : 1, copied.message};
}

int CopyCommand::main(const QString& origin, const QString& destination)
{
    const Outcome outcome = run(origin, destination, &askOnTerminal);
    const QByteArray line = (outcome.message + QLatin1Char('\n')).toLocal8Bit();
    std::FILE* stream = outcome.exitCode == 0 ? stdout : stderr;
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
    std::fflush(stream);
    return outcome.exitCode;
}
