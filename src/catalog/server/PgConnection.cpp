/*
 * Wraps one libpq connection: connect() opens it, prepare() registers statements on it, and the
 * exec and send methods run them with their values bound by BoundValues. The shared state is
 * m_conn, null while there is no connection, and m_lastError. Methods that return a bool mostly
 * record their own failure there, while those that return a PgResult leave it to the caller to
 * pass a bad result to fail(). Prepared statements belong to the server session, so they must be
 * prepared again after each connect().
 */
#include "PgConnection.h"

#include "ServerAddress.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>

namespace {

// The server's notices ("already exists, skipping") are of no use to the operator and must not reach stderr.
void ignoreNotice(void*, const char*) {}

// Enough statements per round trip to hide the latency, few enough that neither side's buffers fill up while the
// other waits (libpq's pipeline mode would deadlock a blocking client otherwise).
constexpr std::size_t kPipelineBatch = 500;
// Compared before each run is queued, so a batch can pass the limit by its last run: with runs of
// 3 MB, the second still goes out at 3 MB sent and the third waits for the next batch.
constexpr qsizetype kPipelineBytes = 4 * 1024 * 1024;

} // namespace

PgConnection::PgConnection() = default;

PgConnection::~PgConnection()
{
    close();
}

// Resetting the pointer makes a second call harmless, which matters because connect() and the
// destructor both call this whatever happened before.
void PgConnection::close()
{
    if (m_conn != nullptr) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

namespace {

// Why a connection that demands TLS failed, in the operator's words, when libpq's reason is one of TLS; empty
// otherwise.
QString tlsReason(const ServerAddress& address, const QString& detail)
{
    const QString certificate = QDir::toNativeSeparators(address.certificate);
    // These tests look for libpq's and the TLS library's English wording. Any other wording gives
    // an empty string, and connect() then shows its general message with the detail as it came.
    if (detail.contains(QLatin1String("certificate verify failed"))) {
        return QStringLiteral("su certificado no está firmado por la autoridad de %1, así que no se sabe si es el "
                              "servidor verdadero.")
            .arg(certificate);
    }
    if (detail.contains(QLatin1String("does not match host name"))) {
        return QStringLiteral("su certificado es de otro nombre que %1, así que no se sabe si es el servidor "
                              "verdadero.")
            .arg(address.host);
    }
    if (detail.contains(QLatin1String("root certificate file")) || detail.contains(QLatin1String("certificate file"))) {
        return QStringLiteral("no se pudo leer el certificado %1.").arg(certificate);
    }
    if (detail.contains(QLatin1String("does not support SSL"))) {
        return QStringLiteral("no acepta conexiones cifradas (TLS), y con un certificado indicado el programa no se "
                              "conecta sin cifrar.");
    }
    return {};
}

} // namespace

bool PgConnection::connect(const ServerAddress& address, const QString& password, const QString& applicationName)
{
    // Drops any earlier connection and clears both password flags, so that they describe this
    // attempt alone.
    close();
    m_needsPassword = false;
    m_passwordRefused = false;
    // The arrays handed to libpq hold bare pointers into these byte arrays, so each needs a named
    // variable that lives until PQconnectdbParams() returns.
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    const QByteArray database = address.database.toUtf8();
    const QByteArray user = address.user.toUtf8();
    QByteArray secret = password.toUtf8();
    const QByteArray application = applicationName.toUtf8();
    const QByteArray certificate = QFile::encodeName(address.certificate);

    // Keyword arrays keep every value out of any connection string that would need quoting.
    std::vector<const char*> keys = {"host",
                                     "port",
                                     "dbname",
                                     "user",
                                     "application_name",
                                     "client_encoding",
                                     "connect_timeout"};
    // Values pair with keys by position; an entry added to one list needs its partner at the same
    // place in the other.
    std::vector<const char*> values = {
        host.constData(), port.constData(), database.constData(), user.constData(), application.constData(),
        "UTF8",           "5"};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(secret.constData());
    }
    // verify-full checks both the signing authority and the host name. Without a certificate no
    // sslmode is passed, and libpq's own default decides about encryption.
    if (!address.certificate.isEmpty()) {
        keys.push_back("sslmode");
        values.push_back("verify-full");
        keys.push_back("sslrootcert");
        values.push_back(certificate.constData());
    }
    // libpq is given no count: it reads the keywords until it meets this null.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: a database name that looks like a connection string stays a name, so an address cannot
    // smuggle options in.
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // Wiped only after the call, because values still pointed at these bytes while connecting.
    secret.fill('\0');
    if (m_conn == nullptr) {
        m_lastError = QStringLiteral("No queda memoria para conectar con el servidor.");
        return false;
    }
    PQsetNoticeProcessor(m_conn, &ignoreNotice, nullptr);
    // A failed attempt still yields a handle, which holds the reason. The flags and the message
    // must be read from it before close() frees it.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_needsPassword = PQconnectionNeedsPassword(m_conn) != 0;
        // The flags exclude each other: the first means a password was wanted and none was
        // available, the second that one was used and the connection failed all the same.
        m_passwordRefused = !m_needsPassword && PQconnectionUsedPassword(m_conn) != 0;
        const QString detail = connectionError();
        const QString tls = address.certificate.isEmpty() ? QString() : tlsReason(address, detail);
        if (m_needsPassword) {
            m_lastError = QStringLiteral("El servidor %1 pide una contraseña.").arg(address.host);
        } else if (!tls.isEmpty()) {
            m_lastError =
                QStringLiteral("No se conectó con el servidor %1: %2 (%3)").arg(address.host, tls, detail.simplified());
        } else {
            m_lastError = QStringLiteral("No se pudo conectar con el servidor %1: %2").arg(address.host, detail);
        }
        close();
        return false;
    }
    return true;
}

bool PgConnection::isOpen() const
{
    // PQstatus() reports what libpq last saw and does not probe the network, so a dropped server
    // shows up only after some call has failed on it.
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK;
}

QString PgConnection::connectionError() const
{
    return m_conn != nullptr ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
}

bool PgConnection::fail(const PgResult& result, const QString& what)
{
    // The statement's own message is preferred, then the connection's, then a fixed text, so
    // lastError() always ends in a reason. A null result has no message and goes straight to the
    // second.
    QString why = result.error();
    if (why.isEmpty()) {
        why = connectionError();
    }
    if (why.isEmpty()) {
        why = QStringLiteral("se perdió la conexión con el servidor");
    }
    m_lastError = what + QStringLiteral(": ") + why;
    return false;
}

bool PgConnection::prepare(const char* name, const QByteArray& sql, int parameterCount)
{
    if (m_conn == nullptr) {
        m_lastError = QStringLiteral("No hay conexión con el servidor.");
        return false;
    }
    // No parameter types are given, so the server infers each from its place in the SQL.
    const PgResult result(PQprepare(m_conn, name, sql.constData(), parameterCount, nullptr));
    return result.ok() || fail(result, QStringLiteral("El servidor no aceptó una consulta del programa"));
}

namespace {

// The pointer arrays libpq takes for one run of a statement; they point into params, which must outlive them.
struct BoundValues
{
    explicit BoundValues(const std::vector<PgParam>& params)
    {
        for (const PgParam& param : params) {
            // A null pointer is how libpq takes SQL NULL. A present but empty value has a valid
            // pointer and length 0, so it stays an empty string. Lengths count only for binary
            // values; text is read up to its zero byte.
            values.push_back(param.value ? param.value->constData() : nullptr);
            lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
            formats.push_back(param.binary ? 1 : 0);
        }
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

} // namespace

PgResult PgConnection::execPrepared(const char* name, const std::vector<PgParam>& params, bool binaryResults)
{
    if (m_conn == nullptr) {
        // The null result counts as failed in ok(), so callers need no separate test for a missing
        // connection.
        return PgResult();
    }
    const BoundValues bound(params);
    return PgResult(PQexecPrepared(m_conn,
                                   name,
                                   static_cast<int>(params.size()),
                                   bound.values.data(),
                                   bound.lengths.data(),
                                   bound.formats.data(),
                                   binaryResults ? 1 : 0));
}

PgResult PgConnection::exec(const char* sql)
{
    if (m_conn == nullptr) {
        return PgResult();
    }
    return PgResult(PQexec(m_conn, sql));
}

// Each successful send must be followed by takeResult(): libpq refuses another send until the
// earlier results have been read to the end.
bool PgConnection::send(const char* sql)
{
    return m_conn != nullptr && PQsendQuery(m_conn, sql) == 1;
}

PgResult PgConnection::takeResult()
{
    if (m_conn == nullptr) {
        return PgResult();
    }
    PgResult result(PQgetResult(m_conn));
    // One statement gives one result, then a null that frees the connection for the next.
    while (PGresult* extra = PQgetResult(m_conn)) {
        PQclear(extra);
    }
    return result;
}

bool PgConnection::sendPrepared(const char* name, const std::vector<PgParam>& params, bool binaryResults)
{
    // The pointer arrays may go when this returns, because libpq copies the values into its own
    // output buffer.
    const BoundValues bound(params);
    return PQsendQueryPrepared(m_conn,
                               name,
                               static_cast<int>(params.size()),
                               bound.values.data(),
                               bound.lengths.data(),
                               bound.formats.data(),
                               binaryResults ? 1 : 0) == 1;
}

bool PgConnection::execMany(const char* name, const std::vector<std::vector<PgParam>>& runs)
{
    const QString what = QStringLiteral("No se pudo escribir en el servidor");
    // Pipeline mode can be entered only while the connection is idle, with no answer from send()
    // still to be read.
    if (m_conn == nullptr || PQenterPipelineMode(m_conn) != 1) {
        m_lastError = what + QStringLiteral(": ") + connectionError();
        return false;
    }
    bool ok = true;
    std::size_t next = 0;
    while (ok && next < runs.size()) {
        // Send one batch, then read all its answers.
        std::size_t sent = 0;
        qsizetype bytes = 0;
        // Either limit closes the batch: 1,200 small runs go out as 500, 500 and 200.
        while (next < runs.size() && sent < kPipelineBatch && bytes < kPipelineBytes) {
            if (!sendPrepared(name, runs[next], false)) {
                ok = false;
                break;
            }
            for (const PgParam& param : runs[next]) {
                bytes += param.value ? param.value->size() : 0;
            }
            ++next;
            ++sent;
        }
        if (PQpipelineSync(m_conn) != 1) {
            ok = false;
        }
        // Each statement gives its result then a null; the batch ends with the sync's result.
        for (;;) {
            PGresult* raw = PQgetResult(m_conn);
            if (raw == nullptr) {
                // A null between two results is normal, but a lost connection gives nulls with no
                // sync result to follow, so isOpen() is what ends the loop then.
                if (!isOpen()) {
                    ok = ok && fail(PgResult(), what);
                    break;
                }
                continue;
            }
            PgResult result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_PIPELINE_SYNC) {
                break;
            }
            // After an error the server skips the rest of the batch up to the sync. If run 3 of 10
            // fails, runs 1 and 2 report success, run 3 its error and runs 4 to 10
            // PGRES_PIPELINE_ABORTED. Testing ok keeps run 3's message, the one that explains the
            // failure.
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED &&
                ok) {
                ok = fail(result, what);
            } else if (status == PGRES_PIPELINE_ABORTED) {
                ok = false;
            }
        }
    }
    // Also done after a failed run, since the caller needs the connection in normal mode to roll
    // back with exec(). An earlier error message is kept.
    if (PQexitPipelineMode(m_conn) != 1 && ok) {
        m_lastError = what + QStringLiteral(": ") + connectionError();
        ok = false;
    }
    return ok;
}

std::vector<PgNotification> PgConnection::takeNotifications()
{
    std::vector<PgNotification> arrived;
    // A failed read gives the same empty list as no news; isOpen() tells the two apart.
    if (m_conn == nullptr || PQconsumeInput(m_conn) != 1) {
        return arrived;
    }
    // Each notification carries the process ID of the server session that sent it, so comparing it
    // with this session's marks our own.
    const int self = PQbackendPID(m_conn);
    while (PGnotify* note = PQnotifies(m_conn)) {
        arrived.push_back({QString::fromUtf8(note->relname), QString::fromUtf8(note->extra), note->be_pid == self});
        PQfreemem(note);
    }
    return arrived;
}

// A new connect() may bring another descriptor, so whoever watches this one must ask again
// afterwards.
int PgConnection::socket() const
{
    return m_conn != nullptr ? PQsocket(m_conn) : -1;
}
