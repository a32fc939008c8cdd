#include "CopyCommand.h"

#include "ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString addressText(const ServerAddress& address)
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(address.user).arg(address.port).arg(address.database);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The password is asked for (no ~/.pgpass here) and given.
class CopyCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SERVER();
        qputenv("PGPASSFILE", QFile::encodeName(folder.filePath(QStringLiteral("sin-pgpass"))));
        server = addressText(sharedServer().newDatabase());
    }
    void TearDown() override { qunsetenv("PGPASSFILE"); }

    ServerLogin::AskPassword ask = [this](const ServerAddress& address) -> std::optional<QString> {
        asked.append(address.display());
        return PgTestServer::password();
    };
    QTemporaryDir folder;
    QString server;
    QStringList asked;
};

TEST_F(CopyCommandTest, CopiesAFolderToTheServerAndTheServerToANewFolder)
{
    const QString sample = QStringLiteral(TESMAR_SOURCE_DIR "/assets");
    const CopyCommand::Outcome up = CopyCommand::run(sample, server, ask);
    ASSERT_EQ(up.exitCode, 0) << up.message.toStdString();
    EXPECT_TRUE(up.message.startsWith(QStringLiteral("Se copiaron 12 vehículos"))) << up.message.toStdString();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked.constFirst().contains(PgTestServer::password()));

    const QString copy = folder.filePath(QStringLiteral("copia"));
    const CopyCommand::Outcome down = CopyCommand::run(server, copy, ask);
    ASSERT_EQ(down.exitCode, 0) << down.message.toStdString();
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral("/tesmar.xml")));
    const QStringList photos = QDir(sample + QStringLiteral("/jpg")).entryList(QDir::Files);
    ASSERT_FALSE(photos.isEmpty());
    for (const QString& photo : photos) {
        SCOPED_TRACE(photo.toStdString());
        EXPECT_EQ(contents(copy + QStringLiteral("/jpg/") + photo), contents(sample + QStringLiteral("/jpg/") + photo));
    }
}

TEST_F(CopyCommandTest, SaysWhyNothingWasCopied)
{
    const QString file = folder.filePath(QStringLiteral("tesmar.xml"));
    struct Case
    {
        QString origin;
        QString destination;
        const char* reasonHas;
    };
    const Case cases[] = {
        {file, folder.filePath(QStringLiteral("otra")), "uno de los dos debe ser un servidor"},
        {server, server, "uno de los dos debe ser un servidor"},
        {QStringLiteral("postgresql://ana:clave@127.0.0.1/x"), file, "no puede llevar la contraseña"},
        {folder.filePath(QStringLiteral("no-hay")), server, "No existe el catálogo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasonHas);
        const CopyCommand::Outcome outcome = CopyCommand::run(c.origin, c.destination, ask);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.reasonHas))) << outcome.message.toStdString();
    }
    EXPECT_TRUE(asked.isEmpty());

    // Declining the password leaves with the server's demand and where to keep it.
    const CopyCommand::Outcome declined =
        CopyCommand::run(server, file, [](const ServerAddress&) { return std::optional<QString>(); });
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(declined.message.contains(QStringLiteral("~/.pgpass"))) << declined.message.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
