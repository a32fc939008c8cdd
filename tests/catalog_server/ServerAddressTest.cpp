#include "ServerAddress.h"

#include <gtest/gtest.h>

TEST(ServerAddressTest, ReadsUserHostPortDatabaseAndCertificate)
{
    const std::optional<ServerAddress> address =
        ServerAddress::parse(QStringLiteral("postgresql://ventas@lote-norte.example:6543/stock?certificado=/etc/ca.pem"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->user, "ventas");
    EXPECT_EQ(address->host, "lote-norte.example");
    EXPECT_EQ(address->port, 6543);
    EXPECT_EQ(address->database, "stock");
    EXPECT_EQ(address->certificate, "/etc/ca.pem");
    EXPECT_EQ(address->display(), "postgresql://ventas@lote-norte.example:6543/stock");

    const std::optional<ServerAddress> plain = ServerAddress::parse(QStringLiteral("postgres://ana@10.0.0.5/autos"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port, 5432);
    EXPECT_TRUE(plain->certificate.isEmpty());
}

TEST(ServerAddressTest, RefusesWhatIsNoUsableAddress)
{
    struct Case
    {
        const char* text;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"postgresql://ana:secreto@servidor/autos", "contraseña"},
        {"postgresql://ana:@servidor/autos", "contraseña"},
        {"postgresql://servidor/autos", "usuario"},
        {"postgresql://ana@servidor/", "usuario"},
        {"postgresql://ana@/autos", "usuario"},
        {"postgresql://ana@servidor/autos/otra", "usuario"},
        {"postgresql://ana@servidor:0/autos", "puerto"},
        {"postgresql://ana@servidor:99999/autos", "válida"},
        {"postgresql://ana@servidor/autos?sslmode=disable", "desconocida"},
        {"/home/ana/tesmar.xml", "no es la dirección"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(ServerAddress::parse(QString::fromUtf8(c.text), &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonHas))) << error.toStdString();
        // The password must not be echoed back in any message.
        EXPECT_FALSE(error.contains(QStringLiteral("secreto")));
    }
}
