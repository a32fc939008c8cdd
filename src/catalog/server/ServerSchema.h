#pragma once

#include <QString>

class PgConnection;

// The program's tables on the server, and their version. Version 1:
//   tesmar_version    (version)                      one row: the version of the tables below
//   tesmar_vehiculos  (id, the sixteen fields as text (NULL: the record lacked the element), galeria,
//                      revision, cambiado_por, cambiado_en)   one row per vehicle, in catalog order by id
//   tesmar_fotos      (nombre, datos, sha256)       thumbnails and gallery pictures by file name
namespace ServerSchema {

// The version this program reads and writes.
constexpr int CurrentVersion = 1;

// Creates the tables in a database that has none of them (two desks starting at once create them once), and checks
// the version of tables already there. False, with a Spanish reason in error, when the server failed or the tables
// are of a version this program does not know (a newer program made them): nothing is then changed.
bool ensure(PgConnection& connection, QString& error);

} // namespace ServerSchema
