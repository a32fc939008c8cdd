/*
 * Opens the login to a catalog server in two stages: a connection through PgConnection, tried a
 * second time if the operator types a password, and then the check of the tables by
 * ServerSchema::ensure. The caller gets the password of the last attempt back in password, and
 * error is filled from whichever stage failed.
 */
#include "ServerLogin.h"

#include "PgConnection.h"
#include "ServerAddress.h"
#include "ServerSchema.h"

#include <QSysInfo>

bool ServerLogin::open(PgConnection& connection,
                       const ServerAddress& address,
                       const QString& knownPassword,
                       const AskPassword& ask,
                       QString& password,
                       QString& error)
{
    const QString application = QStringLiteral("tesmar ") + deskName();
    password = knownPassword;
    bool connected = connection.connect(address, password, application);
    // A kept password that no longer works is asked for again, like one that was never kept.
    if (!connected && ask && (connection.needsPassword() || connection.passwordRefused())) {
        if (const std::optional<QString> typed = ask(address)) {
            password = *typed;
            connected = connection.connect(address, password, application);
        }
    }
    if (!connected) {
        error = connection.lastError();
        if (connection.needsPassword()) {
            error += QStringLiteral(" Guárdela en el llavero del escritorio (al abrir el catálogo desde la ventana) o "
                                    "en ~/.pgpass.");
        }
        return false;
    }
    return ServerSchema::ensure(connection, error);
}

// USER comes first and LOGNAME stands in when it is unset or empty; with neither, the result is
// just "@" and the host name.
QString ServerLogin::deskName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("LOGNAME");
    }
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}
