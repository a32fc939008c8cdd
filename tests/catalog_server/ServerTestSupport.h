#pragma once

#include "PgConnection.h"
#include "PgTestServer.h"
#include "ServerCatalog.h"
#include "ServerSchema.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>

// One program's view of the server catalog: its connection and its rows, tables checked and statements prepared.
struct Desk
{
    explicit Desk(const QString& name)
        : catalog(connection, name)
    {}

    // Connects to address; false (with the reason in error) when connecting, the tables or the statements failed.
    bool open(const ServerAddress& address)
    {
        if (!connection.connect(address, PgTestServer::password(), QStringLiteral("pruebas"))) {
            error = connection.lastError();
            return false;
        }
        if (!ServerSchema::ensure(connection, error)) {
            return false;
        }
        if (!catalog.prepare()) {
            error = catalog.lastError();
            return false;
        }
        return true;
    }

    // The notifications that arrive within timeoutMs (at least one, unless none comes in time).
    std::vector<PgNotification> waitForNotifications(int timeoutMs = 5000)
    {
        std::vector<PgNotification> arrived = connection.takeNotifications();
        if (arrived.empty()) {
            pollfd watched{connection.socket(), POLLIN, 0};
            if (::poll(&watched, 1, timeoutMs) > 0) {
                arrived = connection.takeNotifications();
            }
        }
        return arrived;
    }

    PgConnection connection;
    ServerCatalog catalog;
    QString error;
};

// A vehicle whose fields say which field and which vehicle they belong to.
inline VehicleRecord vehicleNamed(const QString& code)
{
    VehicleRecord record;
    for (VehicleField field : VehicleRecord::fields()) {
        record[field] = VehicleRecord::elementName(field) + QLatin1Char(' ') + code;
    }
    record[VehicleField::Codigo] = code;
    record[VehicleField::Vendido] = QStringLiteral("No");
    return record;
}

// One PostgreSQL server for every test of the program (made when the first test asks for it).
inline PgTestServer& sharedServer()
{
    static PgTestServer server;
    return server;
}

#define REQUIRE_SERVER()                                                                                             \
    ASSERT_TRUE(sharedServer().running()) << sharedServer().error().toStdString()
