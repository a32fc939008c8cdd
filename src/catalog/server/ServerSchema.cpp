/*
 * Makes sure that the database holds the catalog's tables in a version this program can use. The
 * whole check runs in one transaction: take the lock, look for tesmar_version, then either create
 * everything or read the version, and commit. Each early exit rolls back, so that neither
 * half-made tables nor the lock outlive a failure.
 */
#include "ServerSchema.h"

#include "PgConnection.h"
#include "VehicleRecord.h"

namespace {

// The vehicle columns come from VehicleRecord::fields(), lower-cased, so their order and names
// follow that list. Nothing here alters tables that already exist: a field added to the list
// reaches only databases created afterwards.
QByteArray createTables()
{
    QByteArray fields;
    for (VehicleField field : VehicleRecord::fields()) {
        fields += "    " + VehicleRecord::elementName(field).toLower().toLatin1() + " text,\n";
    }
    return "CREATE TABLE tesmar_version (version integer NOT NULL);\n"
           "CREATE TABLE tesmar_vehiculos (\n"
           "    id bigserial PRIMARY KEY,\n" +
           fields +
           "    galeria text,\n"
           "    revision integer NOT NULL DEFAULT 1,\n"
           "    cambiado_por text NOT NULL DEFAULT '',\n"
           "    cambiado_en timestamptz NOT NULL DEFAULT now()\n"
           ");\n"
           "CREATE TABLE tesmar_fotos (\n"
           "    nombre text PRIMARY KEY,\n"
           "    datos bytea NOT NULL,\n"
           "    sha256 text NOT NULL\n"
           ");\n"
           "INSERT INTO tesmar_version (version) VALUES (1);\n";
}

// The reason is copied into error before ROLLBACK runs, so that it is the one of the failed step.
// The result is false in every case, which lets callers return it directly.
bool failed(PgConnection& connection, const PgResult& result, QString& error)
{
    connection.fail(result, QStringLiteral("No se pudieron preparar las tablas del catálogo en el servidor"));
    error = connection.lastError();
    connection.exec("ROLLBACK");
    return false;
}

} // namespace

bool ServerSchema::ensure(PgConnection& connection, QString& error)
{
    PgResult result = connection.exec("BEGIN");
    if (!result.ok()) {
        return failed(connection, result, error);
    }
    // Serialises the check-and-create of desks that start at the same moment; released at COMMIT.
    result = connection.exec("SELECT pg_advisory_xact_lock(7466173801)");
    if (!result.ok()) {
        return failed(connection, result, error);
    }
    result = connection.exec("SELECT to_regclass('tesmar_version') IS NOT NULL");
    if (!result.ok() || result.rows() != 1) {
        return failed(connection, result, error);
    }
    // to_regclass gives NULL for a table that does not exist, so "f" means that nothing was
    // created yet.
    if (result.text(0, 0) == QLatin1String("f")) {
        result = connection.exec(createTables().constData());
        if (!result.ok()) {
            return failed(connection, result, error);
        }
    } else {
        result = connection.exec("SELECT max(version) FROM tesmar_version");
        if (!result.ok() || result.rows() != 1) {
            return failed(connection, result, error);
        }
        const std::optional<QString> text = result.text(0, 0);
        bool number = false;
        // max() over an empty table still gives one row, holding NULL: text is then empty, number
        // stays false and the tables are refused as incomplete.
        const int version = text ? text->toInt(&number) : 0;
        if (!number || version < 1) {
            error = QStringLiteral("Las tablas del catálogo en el servidor están incompletas (falta su versión). No "
                                   "se tocan; consulte a quien administra el servidor.");
            connection.exec("ROLLBACK");
            return false;
        }
        // With CurrentVersion 1, a stored 1 goes on to COMMIT and a stored 2 is refused.
        if (version > CurrentVersion) {
            error = QStringLiteral("El catálogo del servidor tiene el formato %1, más nuevo que el que conoce este "
                                   "programa (%2). Actualice el programa en este puesto para abrirlo; el catálogo "
                                   "no se ha tocado.")
                        .arg(version)
                        .arg(CurrentVersion);
            connection.exec("ROLLBACK");
            return false;
        }
    }
    result = connection.exec("COMMIT");
    if (!result.ok()) {
        return failed(connection, result, error);
    }
    return true;
}
