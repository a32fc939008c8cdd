#pragma once

#include "PgResult.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct ServerAddress;
struct pg_conn;

// A value bound to a statement: text (UTF-8) unless binary, SQL NULL when empty.
struct PgParam
{
    std::optional<QByteArray> value;
    bool binary = false;

    static PgParam text(const std::optional<QString>& text)
    {
        return text ? PgParam{text->toUtf8(), false} : PgParam{};
    }
    static PgParam bytes(QByteArray bytes) { return PgParam{std::move(bytes), true}; }
};

// A notification the server delivered on a channel this connection listens to.
struct PgNotification
{
    QString channel;
    QString payload;
    // Whether this very connection sent it.
    bool own = false;
};

// One connection to a PostgreSQL server over libpq. Every statement that carries a value is prepared and given its
// values bound, never spliced into the SQL text; exec() is for fixed statements only.
class PgConnection
{
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects to address with password (empty: libpq looks in ~/.pgpass), over TLS verified against the address's
    // certificate when it names one. False, with a Spanish reason in lastError(), when it could not.
    bool connect(const ServerAddress& address, const QString& password, const QString& applicationName);
    // Whether the last connect() failed because the server asked for a password that was not given.
    bool needsPassword() const { return m_needsPassword; }
    // Whether the last connect() failed after the server was given a password (a wrong one, most likely).
    bool passwordRefused() const { return m_passwordRefused; }
    // Whether the connection is up (false after a failed connect or once the server went away).
    bool isOpen() const;
    void close();

    // Prepares sql under name, with parameters $1..$parameterCount. False (see lastError) when the server refused.
    bool prepare(const char* name, const QByteArray& sql, int parameterCount);
    // Runs the prepared statement with the values; binaryResults asks for the columns' raw bytes.
    PgResult execPrepared(const char* name, const std::vector<PgParam>& params, bool binaryResults = false);
    // Runs a fixed statement with no values ("BEGIN", "COMMIT", "LISTEN x").
    PgResult exec(const char* sql);

    // Sends a fixed statement without waiting for its answer, which takeResult() then gives; meanwhile the caller
    // may work on an earlier result while the server prepares this one. False when it could not be sent.
    bool send(const char* sql);
    // The answer to the statement send() sent, waiting for it (a null result when the connection was lost).
    PgResult takeResult();

    // Sends many runs of one prepared statement in one round trip (libpq's pipeline mode), inside the caller's
    // transaction. False, see lastError, when one failed; those after it are then not run.
    bool execMany(const char* name, const std::vector<std::vector<PgParam>>& runs);

    // Notifications that arrived since the last call (reads what the socket holds without waiting).
    std::vector<PgNotification> takeNotifications();
    // The socket to watch for notifications; -1 when not connected.
    int socket() const;

    // The reason of the last failure, in Spanish with the server's own words.
    const QString& lastError() const { return m_lastError; }
    // Remembers a failure of a statement's result as lastError() and returns false.
    bool fail(const PgResult& result, const QString& what);

private:
    bool sendPrepared(const char* name, const std::vector<PgParam>& params, bool binaryResults);
    QString connectionError() const;

    pg_conn* m_conn = nullptr;
    bool m_needsPassword = false;
    bool m_passwordRefused = false;
    QString m_lastError;
};
