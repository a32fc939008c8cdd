/*
 * Tests encrypted connections to a PostgreSQL server that has TLS on, from both sides: sessions
 * that must open and sessions that must be refused. The server is started once and shared, while
 * SetUp gives each test a new database whose address the test completes with a certificate.
 * Accepted sessions go through Desk, so tables and statements are exercised too; refusals use a
 * bare PgConnection, since only connecting matters there.
 */
#include "ServerLogin.h"
#include "ServerTestSupport.h"


namespace {

// A server of its own with TLS on: the shared one runs without.
PgTestServer& tlsServer()
{
    // Built on the first call and kept until the program ends, so the tests share one server
    // start.
    static PgTestServer server(PgTestServer::Tls::On);
    return server;
}

class ServerTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty address.
        ASSERT_TRUE(tlsServer().running()) << tlsServer().error().toStdString();
        address = tlsServer().newDatabase();
    }

    ServerAddress address;
};

TEST_F(ServerTlsTest, TheAuthorityGivenVerifiesTheServerAndTheSessionIsEncrypted)
{
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        address.host = host;
        address.certificate = tlsServer().authority();
        Desk desk(QStringLiteral("ana@mostrador"));
        ASSERT_TRUE(desk.open(address)) << desk.error.toStdString();
        // pg_stat_ssl has a row per server process; filtering by this session's own pid leaves
        // one, whose boolean arrives as the text "t".
        const PgResult result = desk.connection.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
        ASSERT_TRUE(result.ok() && result.rows() == 1);
        EXPECT_EQ(result.text(0, 0), QStringLiteral("t"));
        // Both passes use the same database, so the second adds another row with the same code.
        EXPECT_TRUE(desk.catalog.insert(vehicleNamed(QStringLiteral("TLS"))));
        EXPECT_EQ(desk.catalog.readAll()->back().record.values, vehicleNamed(QStringLiteral("TLS")).values);
    }
}

TEST_F(ServerTlsTest, AServerThatCannotProveItselfIsRefusedInSpanish_error)
{
    struct Case
    {
        const char* what;
        QString certificate;
        // The shared server, which speaks no TLS.
        bool plainServer;
        QString expected;
    };
    const std::vector<Case> cases{
        {"signed by another authority", tlsServer().otherAuthority(), false, QStringLiteral("no está firmado")},
        {"no such file", tlsServer().authority() + QStringLiteral(".falta"), false, QStringLiteral("no se pudo leer")},
        {"a server without TLS", tlsServer().authority(), true, QStringLiteral("no acepta conexiones cifradas")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerAddress target = address;
        if (c.plainServer) {
            REQUIRE_SERVER();
            target = sharedServer().newDatabase();
        }
        // Set after the target is chosen, because the plain server's case replaces the whole
        // address.
        target.certificate = c.certificate;
        PgConnection connection;
        EXPECT_FALSE(connection.connect(target, PgTestServer::password(), QStringLiteral("pruebas")));
        EXPECT_TRUE(connection.lastError().startsWith(QStringLiteral("No se conectó con el servidor ")))
            << connection.lastError().toStdString();
        EXPECT_TRUE(connection.lastError().contains(c.expected)) << connection.lastError().toStdString();
        // Never asked for a password the server could then read: the refusal is not taken for a wrong one.
        EXPECT_FALSE(connection.passwordRefused());
        EXPECT_FALSE(connection.needsPassword());
    }
}

} // namespace
