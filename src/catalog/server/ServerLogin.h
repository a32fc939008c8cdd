#pragma once

#include <QString>

#include <functional>
#include <optional>

class PgConnection;
struct ServerAddress;

// Logs in to the server of a catalog and checks its tables.
namespace ServerLogin {

// Asks the operator for the password of the address; nullopt when the operator declined.
using AskPassword = std::function<std::optional<QString>(const ServerAddress&)>;

// Connects with knownPassword (empty: libpq's own ~/.pgpass, or no password); when the server wants a password
// that did not work, asks for it once (ask may be empty: then it fails). On success the tables are there and of a
// version this program knows, and password holds the one that worked (empty when none was needed or it came from
// ~/.pgpass). False with a Spanish reason in error otherwise.
bool open(PgConnection& connection,
          const ServerAddress& address,
          const QString& knownPassword,
          const AskPassword& ask,
          QString& password,
          QString& error);

// This desk as changes are signed: "usuario@puesto".
QString deskName();

} // namespace ServerLogin
