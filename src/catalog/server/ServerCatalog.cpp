/*
 * Keeps the vehicle catalog and its photo files in PostgreSQL tables and tells other desks about
 * changes to vehicles. The SQL texts, the bound values, the rows read and the notices decoded all
 * follow the order of VehicleRecord::fields(), so they must change together. A write names the
 * revision it started from; when no row matches, the vehicle is read again to tell a conflict from
 * a deletion. The full load streams through a cursor into an XML document, and the import is one
 * transaction. Failures detected here go into m_error, those of the server into the connection.
 */
#include "ServerCatalog.h"

#include "PgConnection.h"
#include "XmlRowBuilder.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>


namespace {

// Names under which prepare() registers the statements and the other methods run them. PostgreSQL
// keeps prepared statements per session, so a new connection knows none of them until prepare()
// has run again.
const char* const kAll = "tesmar_todos";
const char* const kOne = "tesmar_uno";
const char* const kCount = "tesmar_cuantos";
const char* const kUpdate = "tesmar_cambiar";
const char* const kUpdateGallery = "tesmar_cambiar_galeria";
const char* const kInsert = "tesmar_agregar";
const char* const kDelete = "tesmar_borrar";
const char* const kImport = "tesmar_importar";
const char* const kPutPhoto = "tesmar_foto_poner";
const char* const kPhoto = "tesmar_foto";
const char* const kPhotos = "tesmar_fotos";
const char* const kGalleries = "tesmar_galerias";
const char* const kSomePhotos = "tesmar_algunas_fotos";

// The gallery's folders under the photo folder, as the gallery keeps its pictures there.
const QString kGalleryFolder = QStringLiteral("galeria/");
const QString kPreviewFolder = QStringLiteral("galeria/480/");

// Accepts one path component only: with separators, "." and ".." refused, a name appended to a
// folder cannot lead out of it. Backslashes count as separators too, and a NUL is refused because
// C file functions would end the name there.
bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// A text[] literal of the names, for binding as one value.
QString arrayLiteral(const QStringList& names)
{
    // Every name is quoted, so commas, braces, spaces, an empty name or the word NULL stay plain
    // text; inside the quotes only the quote and the backslash need escaping. The names a.jpg and
    // b"c.jpg give {"a.jpg","b\"c.jpg"}, and no names give {}, which matches nothing.
    QString literal = QStringLiteral("{");
    for (const QString& name : names) {
        // Only the opening brace is there before the first name, so a longer literal means a name
        // precedes this one and needs a comma.
        if (literal.size() > 1) {
            literal += QLatin1Char(',');
        }
        literal += QLatin1Char('"');
        for (const QChar c : name) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
                literal += QLatin1Char('\\');
            }
            literal += c;
        }
        literal += QLatin1Char('"');
    }
    return literal + QLatin1Char('}');
}

// The catalog is read in batches of this many rows.
constexpr int kBatch = 2000;

// Columns of a vehicle as read: id, revision, who, when, gallery, then the sixteen fields.
constexpr int kFirstField = 5;

// The table's column for a field is its XML element name in lower case. The result is spliced
// unquoted into the SQL, so an element name has to be a valid plain identifier as well.
QByteArray column(VehicleField field)
{
    return VehicleRecord::elementName(field).toLower().toLatin1();
}

QByteArray fieldColumns()
{
    QByteArrayList names;
    for (VehicleField field : VehicleRecord::fields()) {
        names.append(column(field));
    }
    return names.join(", ");
}

// "$first, $first+1, ..." for the sixteen fields.
QByteArray fieldParams(int first)
{
    QByteArrayList params;
    for (int i = 0; i < VehicleRecord::FieldCount; ++i) {
        params.append('$' + QByteArray::number(first + i));
    }
    return params.join(", ");
}

// The argument is a prefix with its dot ("w.") or nothing. The time is converted to UTC before it
// is formatted because the Z is just a quoted letter in the pattern: without the conversion it
// would label the session's local time as UTC.
QByteArray changedAt(const QByteArray& table)
{
    return "to_char(" + table + "cambiado_en AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";
}

// recordAt() reads these by position, so a column added or moved here needs the same change there
// and in kFirstField.
QByteArray selectColumns()
{
    return "id, revision, cambiado_por, " + changedAt({}) + ", galeria, " + fieldColumns();
}

// A notification payload can be this long at most, less one byte.
constexpr int kPayloadLimit = 8000;

// After "FROM w": the notice of the row w wrote (RETURNING id, revision, cambiado_por, cambiado_en, galeria and the
// fields), with the row when it fits; pg_notify would fail the statement for a longer payload.
QByteArray noticeOfRow(char kind)
{
    // The order is who, when, gallery, then the fields: parseNotice() takes them by index. The
    // limit is checked in bytes, not characters, as accented text takes more bytes than letters.
    // With the head "c 7 3" (5 bytes) and the separating space, a row of up to 7993 bytes fits, as
    // 5 + 1 + 7993 = 7999 is below 8000. When w wrote no row, FROM w is empty and no notice is
    // sent.
    QByteArrayList values{"w.cambiado_por", changedAt("w."), "w.galeria"};
    for (VehicleField field : VehicleRecord::fields()) {
        values.append("w." + column(field));
    }
    return "pg_notify('" + QByteArray(ServerCatalog::Channel) +
           "', CASE WHEN octet_length(n.head) + 1 + octet_length(n.body) < " + QByteArray::number(kPayloadLimit) +
           " THEN n.head || ' ' || n.body ELSE n.head END) FROM w, LATERAL (SELECT '" + QByteArray(1, kind) +
           " ' || w.id || ' ' || w.revision AS head, json_build_array(" + values.join(", ") + ")::text AS body) n";
}

// Expects the columns of selectColumns(). A NULL author or time becomes an empty string, while the
// gallery and the fields keep the difference between NULL and empty text.
ServerRecord recordAt(const PgResult& result, int row)
{
    ServerRecord found;
    found.id = result.integer(row, 0);
    found.revision = static_cast<int>(result.integer(row, 1));
    found.changedBy = result.text(row, 2).value_or(QString());
    found.changedAt = result.text(row, 3).value_or(QString());
    found.gallery = result.text(row, 4);
    int column = kFirstField;
    for (VehicleField field : VehicleRecord::fields()) {
        found.record[field] = result.text(row, column++);
    }
    return found;
}

// The record's sixteen values, after the params already in list.
void bindFields(std::vector<PgParam>& list, const VehicleRecord& record)
{
    for (VehicleField field : VehicleRecord::fields()) {
        list.push_back(PgParam::text(record[field]));
    }
}

QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Whether a field's UTF-8 bytes hold characters a document cannot hold (control characters other than tab, line
// feed and carriage return; U+FFFE, U+FFFF): then true, with the text without them in kept.
bool dropUnstorable(const char* p, const char* end, QByteArray& kept)
{
    // Gives the number of bytes to skip at this position, 0 for a byte to keep. Walking byte by
    // byte is sound in UTF-8: the bytes of a multibyte character are all 0x80 or above, so none
    // can pass for a control character.
    const auto unstorable = [end](const char* at) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20) {
            return c != '\t' && c != '\n' && c != '\r' ? 1 : 0;
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8. The length check comes first so
        // that a field ending in EF is not read past its end.
        if (c == 0xEF && end - at >= 3 && static_cast<unsigned char>(at[1]) == 0xBF &&
            (static_cast<unsigned char>(at[2]) == 0xBE || static_cast<unsigned char>(at[2]) == 0xBF)) {
            return 3;
        }
        return 0;
    };
    // A first pass only looks. A field with nothing to drop, an empty one included, returns false
    // without being copied, and kept is then left as it was, so the caller must use its own bytes.
    const char* at = p;
    while (at < end && unstorable(at) == 0) {
        ++at;
    }
    if (at == end) {
        return false;
    }
    // The second pass starts again from the beginning and copies what may stay: the bytes 41 01 42
    // leave "AB" in kept.
    kept.resize(0);
    while (p < end) {
        if (const int skip = unstorable(p)) {
            p += skip;
        } else {
            kept.append(*p++);
        }
    }
    return true;
}

} // namespace

// An empty list is stored as NULL rather than "[]", so that readGalleries(), which selects the
// rows whose gallery is not NULL, skips vehicles without pictures.
std::optional<QString> ServerCatalog::galleryText(const QStringList& names)
{
    if (names.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
}

QStringList ServerCatalog::galleryNames(const std::optional<QString>& text)
{
    QStringList names;
    if (!text) {
        return names;
    }
    // The list as galleryText writes it, names without escapes: read directly, as every vehicle's is at each open.
    const QStringView list(*text);
    // A backslash anywhere means an escape that needs decoding, so such a list goes to the JSON
    // parser below. Without one, every quote in the text is a delimiter.
    if (list.size() >= 2 && list.front() == u'[' && list.back() == u']' && !list.contains(u'\\')) {
        bool plain = true;
        qsizetype at = 1;
        const qsizetype end = list.size() - 1;
        while (plain && at < end) {
            // Each round takes one quoted name that must be followed by a comma or the closing
            // bracket. In ["a","b"], end is 8: the first name closes at 3 and at moves to 5, the
            // second closes at 7 and at becomes 9.
            const qsizetype close = list.indexOf(u'"', at + 1);
            plain = list[at] == u'"' && close > at && close < end && (close + 1 == end || list[close + 1] == u',');
            if (plain) {
                names.append(list.mid(at + 1, close - at - 1).toString());
                at = close + 2;
            }
        }
        // Nothing may follow the last name, not even a comma.
        if (plain && (names.isEmpty() ? end == 1 : at == end + 1)) {
            return names;
        }
        // Names gathered before the odd spot must go, or the parser below would add them a second
        // time.
        names.clear();
    }
    // Text that is not valid JSON, or not an array, parses to an empty array and so gives no
    // names. Elements that are not strings are passed over.
    const QJsonDocument parsed = QJsonDocument::fromJson(text->toUtf8());
    for (const QJsonValue& value : parsed.array()) {
        if (value.isString()) {
            names.append(value.toString());
        }
    }
    return names;
}

QStringList ServerCatalog::galleryFiles(const QString& name)
{
    if (!isBareFileName(name)) {
        return {};
    }
    return {kGalleryFolder + name, kPreviewFolder + name};
}

bool ServerCatalog::isPhotoPath(const QString& name)
{
    // The longer prefix is tested first because a preview path also starts with "galeria/". Under
    // that shorter prefix the rest would be "480/x.jpg", which is refused for its slash.
    if (name.startsWith(kPreviewFolder)) {
        return isBareFileName(name.mid(kPreviewFolder.size()));
    }
    if (name.startsWith(kGalleryFolder)) {
        return isBareFileName(name.mid(kGalleryFolder.size()));
    }
    return isBareFileName(name);
}

ServerCatalog::ServerCatalog(PgConnection& connection, QString desk)
    : m_connection(connection)
    , m_desk(std::move(desk))
{}

// A message set here wins over the connection's. That is why the calls that go to the server clear
// m_error first: an old message left there would hide the newer failure.
const QString& ServerCatalog::lastError() const
{
    return m_error.isEmpty() ? m_connection.lastError() : m_error;
}

bool ServerCatalog::prepare()
{
    m_error.clear();
    const QByteArray notify = "pg_notify('" + QByteArray(Channel) + "', ";
    QByteArrayList assignments;
    // $1 and $2 are the id and the revision in the WHERE clause, so the sixteen fields take $3 to
    // $18, the desk $19 and the gallery $20. update() must push its values in this same order.
    int param = 3;
    for (VehicleField field : VehicleRecord::fields()) {
        assignments.append(column(field) + " = $" + QByteArray::number(param++));
    }
    const QByteArray written = " RETURNING id, revision, cambiado_por, cambiado_en, galeria, " + fieldColumns();
    // The fields alone (a write-back), or the fields with the gallery list ($20): two statements, so that the
    // frequent write-back stays as lean as it was.
    const auto update = [&assignments, &written](const QByteArray& gallery) -> QByteArray {
        // The revision check and the increment are one statement, so of two desks that both start
        // from revision 3 only one finds it; the other updates no row. The outer SELECT then
        // returns no row either, which is how update() notices.
        return "WITH w AS (UPDATE tesmar_vehiculos SET " + assignments.join(", ") + gallery +
               ", revision = revision + 1, cambiado_por = $19, cambiado_en = now() "
               "WHERE id = $1 AND revision = $2" +
               written + ") SELECT w.revision, " + noticeOfRow('c');
    };
    const QByteArray insert = "WITH w AS (INSERT INTO tesmar_vehiculos (" + fieldColumns() +
                              ", cambiado_por, galeria) VALUES (" + fieldParams(1) + ", $17, $18)" + written +
                              ") SELECT w.id, w.revision, " + noticeOfRow('i');
    const QByteArray remove = "WITH d AS (DELETE FROM tesmar_vehiculos WHERE id = $1 AND revision = $2 RETURNING id) "
                              "SELECT id, " +
                              notify + "'d ' || id) FROM d";
    // Unlike the insert above, this one sends no notice: importAll() runs it once per vehicle and
    // announces the whole import with a single "r".
    const QByteArray import = "INSERT INTO tesmar_vehiculos (" + fieldColumns() + ", cambiado_por, galeria) VALUES (" +
                              fieldParams(1) + ", $17, $18)";
    // The last argument is the number of parameters, the highest $n in each text. The chain stops
    // at the first statement that the server refuses.
    return m_connection.prepare(kAll, "SELECT " + selectColumns() + " FROM tesmar_vehiculos ORDER BY id", 0) &&
           m_connection.prepare(kOne, "SELECT " + selectColumns() + " FROM tesmar_vehiculos WHERE id = $1", 1) &&
           m_connection.prepare(kCount, "SELECT count(*) FROM tesmar_vehiculos", 0) &&
           m_connection.prepare(kUpdate, update(QByteArray()), 19) &&
           m_connection.prepare(kUpdateGallery, update(", galeria = $20"), 20) &&
           m_connection.prepare(kInsert, insert, 18) &&
           m_connection.prepare(kDelete, remove, 2) && m_connection.prepare(kImport, import, 18) &&
           m_connection.prepare(kPutPhoto,
                                "INSERT INTO tesmar_fotos (nombre, datos, sha256) VALUES ($1, $2, $3) "
                                "ON CONFLICT (nombre) DO UPDATE SET datos = EXCLUDED.datos, sha256 = EXCLUDED.sha256",
                                3) &&
           m_connection.prepare(kPhoto, "SELECT datos, sha256 FROM tesmar_fotos WHERE nombre = $1", 1) &&
           m_connection.prepare(kPhotos, "SELECT nombre, sha256 FROM tesmar_fotos ORDER BY nombre", 0) &&
           m_connection.prepare(
               kGalleries, "SELECT id, galeria FROM tesmar_vehiculos WHERE galeria IS NOT NULL ORDER BY id", 0) &&
           m_connection.prepare(
               kSomePhotos, "SELECT nombre, sha256 FROM tesmar_fotos WHERE nombre = ANY($1::text[]) ORDER BY nombre", 1);
}

std::optional<ServerCatalog::Notice> ServerCatalog::parseNotice(const QString& payload)
{
    // Neither the kind nor the numbers can hold a bracket, so the first "[" starts the row. The
    // row must be cut off before splitting at spaces, since its values may contain spaces
    // themselves.
    const qsizetype bodyAt = payload.indexOf(QLatin1Char('['));
    const QStringList parts = payload.left(bodyAt < 0 ? payload.size() : bodyAt).split(QLatin1Char(' '));
    Notice notice;
    const QString kind = parts.value(0);
    if (kind == QLatin1String("r")) {
        return parts.size() == 1 ? std::optional<Notice>(notice) : std::nullopt;
    }
    // The word count is checked before parts[1] is touched, and a number that does not parse
    // rejects the whole payload.
    bool ok = parts.size() >= 2;
    notice.id = ok ? parts[1].toLongLong(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    if (kind == QLatin1String("d")) {
        notice.kind = Notice::Kind::Deleted;
        return parts.size() == 2 ? std::optional<Notice>(notice) : std::nullopt;
    }
    if (kind != QLatin1String("c") && kind != QLatin1String("i")) {
        return std::nullopt;
    }
    notice.kind = kind == QLatin1String("c") ? Notice::Kind::Changed : Notice::Kind::Appended;
    // "c <id> <revision>", then " <row>" or nothing.
    const qsizetype words = bodyAt < 0 ? 3 : 4;
    notice.revision = parts.size() == words ? parts[2].toInt(&ok) : 0;
    if (!ok || parts.size() != words || (bodyAt >= 0 && !parts[3].isEmpty())) {
        return std::nullopt;
    }
    if (bodyAt < 0) {
        return notice;
    }
    // A row that does not read as one is not trusted: the caller reads it instead.
    const QJsonDocument json = QJsonDocument::fromJson(payload.mid(bodyAt).toUtf8());
    const QJsonArray values = json.array();
    // Three leading values plus sixteen fields make 19. A row with another count, as from a desk
    // with a different set of fields, still gives a usable notice with id and revision but no row.
    if (!json.isArray() || values.size() != 3 + VehicleRecord::FieldCount) {
        return notice;
    }
    const auto text = [&values](qsizetype i) {
        return values[i].isString() ? std::optional<QString>(values[i].toString()) : std::nullopt;
    };
    // The types are checked before anything is filled in, because text() turns each value that is
    // not a string into nullopt: a number would otherwise pass silently for a NULL field.
    for (const QJsonValue& value : values) {
        if (!value.isString() && !value.isNull()) {
            return notice;
        }
    }
    ServerRecord row;
    row.id = notice.id;
    row.revision = notice.revision;
    row.changedBy = text(0).value_or(QString());
    row.changedAt = text(1).value_or(QString());
    row.gallery = text(2);
    qsizetype at = 3;
    for (VehicleField field : VehicleRecord::fields()) {
        row.record[field] = text(at++);
    }
    notice.row = std::move(row);
    return notice;
}

bool ServerCatalog::listen()
{
    m_error.clear();
    // LISTEN takes an identifier, which PostgreSQL folds to lower case when unquoted, while
    // pg_notify takes a string used exactly as given. Channel therefore has to stay a lower-case
    // plain identifier for the two to meet. The subscription belongs to the session and must be
    // made again after a reconnect.
    const QByteArray statement = QByteArray("LISTEN ") + Channel;
    const PgResult result = m_connection.exec(statement.constData());
    return result.ok() || m_connection.fail(result, QStringLiteral("No se pudo seguir los cambios de los otros puestos"));
}

std::optional<std::vector<ServerRecord>> ServerCatalog::readAll()
{
    m_error.clear();
    const PgResult result = m_connection.execPrepared(kAll, {});
    if (!result.ok()) {
        m_connection.fail(result, QStringLiteral("No se pudo leer el catálogo del servidor"));
        return std::nullopt;
    }
    std::vector<ServerRecord> records;
    records.reserve(static_cast<std::size_t>(result.rows()));
    for (int row = 0; row < result.rows(); ++row) {
        records.push_back(recordAt(result, row));
    }
    return records;
}

bool ServerCatalog::readDocument(CGoXML& doc, std::vector<Key>& keys)
{
    m_error.clear();
    keys.clear();
    const QString what = QStringLiteral("No se pudo leer el catálogo del servidor");
    // Used once BEGIN has succeeded: the transaction has to be closed, or later statements on this
    // connection would run inside it.
    const auto failed = [this, &what](const PgResult& result) {
        m_connection.fail(result, what);
        m_connection.exec("ROLLBACK");
        return false;
    };
    // Read through a cursor, a few thousand rows at a time, so that the server prepares the next batch while this
    // one becomes nodes; the cursor reads one snapshot, as a single query would. Every batch is kept until the
    // document is whole: freeing a large block while tens of thousands of small nodes are being allocated lets the
    // C library hand the heap's free top back to the system, and each of those nodes would then fault in a fresh
    // page (a single result of the whole table did that too, its row array moving as it grew).
    PgResult result = m_connection.exec("BEGIN READ ONLY");
    if (!result.ok()) {
        return m_connection.fail(result, what);
    }
    // The id and the revision come first, so field k is in column k + 2 below. The cursor exists
    // only inside the transaction begun above.
    const QByteArray declare = "DECLARE tesmar_lectura NO SCROLL CURSOR FOR SELECT id, revision, " + fieldColumns() +
                               " FROM tesmar_vehiculos ORDER BY id";
    result = m_connection.exec(declare.constData());
    if (!result.ok()) {
        return failed(result);
    }
    QStringList names;
    for (VehicleField field : VehicleRecord::fields()) {
        names.append(VehicleRecord::elementName(field));
    }
    XmlRowBuilder rows(QStringLiteral("Catalogo"), QStringLiteral("Vehiculo"), names);
    std::vector<PgResult> batches;
    batches.reserve(64);
    QByteArray kept;
    const QByteArray fetch = "FETCH " + QByteArray::number(kBatch) + " FROM tesmar_lectura";
    bool more = m_connection.send(fetch.constData());
    if (!more) {
        return failed(PgResult());
    }
    while (more) {
        PgResult batch = m_connection.takeResult();
        if (!batch.ok()) {
            return failed(batch);
        }
        const int count = batch.rows();
        // A full batch means there may be more; a short one is the last. With 5000 rows the
        // batches hold 2000, 2000 and 1000, with exactly 4000 they hold 2000, 2000 and 0.
        more = count == kBatch;
        // The next FETCH goes out before this batch is turned into nodes, so that server and
        // client work at the same time. It is sent only when a further round will take its result.
        if (more && !m_connection.send(fetch.constData())) {
            return failed(PgResult());
        }
        PGresult* raw = batch.raw();
        for (int row = 0; row < count; ++row) {
            rows.addRow();
            for (int k = 0; k < VehicleRecord::FieldCount; ++k) {
                const int column = k + 2;
                // A NULL field gets no element at all, whereas an empty text is still added with
                // length 0.
                if (PQgetisnull(raw, row, column) != 0) {
                    continue;
                }
                const char* value = PQgetvalue(raw, row, column);
                const int length = PQgetlength(raw, row, column);
                if (dropUnstorable(value, value + length, kept)) {
                    rows.addField(k, kept.constData(), kept.size());
                } else {
                    rows.addField(k, value, length);
                }
            }
        }
        batches.push_back(std::move(batch));
    }
    // The keys are gathered in a second pass, when the total is known and one reservation is
    // enough. The batches are walked in the order they arrived, so keys[i] belongs to the i-th
    // Vehiculo.
    std::size_t total = 0;
    for (const PgResult& batch : batches) {
        total += static_cast<std::size_t>(batch.rows());
    }
    keys.reserve(total);
    for (const PgResult& batch : batches) {
        PGresult* raw = batch.raw();
        for (int row = 0; row < batch.rows(); ++row) {
            keys.push_back({std::strtoll(PQgetvalue(raw, row, 0), nullptr, 10),
                            static_cast<int>(std::strtol(PQgetvalue(raw, row, 1), nullptr, 10))});
        }
    }
    result = m_connection.exec("COMMIT");
    if (!result.ok()) {
        return m_connection.fail(result, what);
    }
    if (!rows.finish(doc)) {
        m_error = QStringLiteral("No queda memoria para el catálogo del servidor.");
        return false;
    }
    return true;
}

bool ServerCatalog::readGalleries(std::vector<std::pair<qint64, QString>>& galleries)
{
    m_error.clear();
    galleries.clear();
    const PgResult result = m_connection.execPrepared(kGalleries, {});
    if (!result.ok()) {
        return m_connection.fail(result, QStringLiteral("No se pudo leer las galerías del servidor"));
    }
    galleries.reserve(static_cast<std::size_t>(result.rows()));
    for (int row = 0; row < result.rows(); ++row) {
        galleries.emplace_back(result.integer(row, 0), result.text(row, 1).value_or(QString()));
    }
    return true;
}

bool ServerCatalog::read(qint64 id, std::optional<ServerRecord>& found)
{
    m_error.clear();
    const PgResult result = m_connection.execPrepared(kOne, {PgParam::text(QString::number(id))});
    if (!result.ok()) {
        return m_connection.fail(result, QStringLiteral("No se pudo leer el vehículo en el servidor"));
    }
    // No such vehicle is a successful read with nothing found; callers must tell it apart from
    // false, which means the server could not answer.
    found = result.rows() == 1 ? std::optional<ServerRecord>(recordAt(result, 0)) : std::nullopt;
    return true;
}

std::optional<qint64> ServerCatalog::count()
{
    m_error.clear();
    const PgResult result = m_connection.execPrepared(kCount, {});
    if (!result.ok() || result.rows() != 1) {
        m_connection.fail(result, QStringLiteral("No se pudo contar los vehículos del servidor"));
        return std::nullopt;
    }
    return result.integer(0, 0);
}

// Called after an update or a delete matched no row, which happens when the id is gone or the
// revision differs. The read is a statement of its own, so theirs is the vehicle as it stands now.
// If it fails, the default status, Failed, is returned.
ServerCatalog::Outcome ServerCatalog::whyNotWritten(qint64 id)
{
    Outcome outcome;
    std::optional<ServerRecord> theirs;
    if (!read(id, theirs)) {
        return outcome;
    }
    outcome.status = theirs ? Outcome::Status::Conflict : Outcome::Status::Gone;
    outcome.theirs = std::move(theirs);
    return outcome;
}

ServerCatalog::Outcome ServerCatalog::update(qint64 id,
                                             int revision,
                                             const VehicleRecord& record,
                                             const std::optional<QStringList>& gallery)
{
    m_error.clear();
    std::vector<PgParam> params{PgParam::text(QString::number(id)), PgParam::text(QString::number(revision))};
    bindFields(params, record);
    params.push_back(PgParam::text(m_desk));
    // A given but empty list differs from no list: galleryText() turns it into nullopt, which
    // clears the column, whereas without a list the shorter statement does not mention the
    // gallery.
    if (gallery) {
        params.push_back(PgParam::text(galleryText(*gallery)));
    }
    const PgResult result = m_connection.execPrepared(gallery ? kUpdateGallery : kUpdate, params);
    if (!result.ok()) {
        m_connection.fail(result, QStringLiteral("No se pudo guardar el vehículo en el servidor"));
        return Outcome{};
    }
    if (result.rows() == 0) {
        return whyNotWritten(id);
    }
    // Column 0 is the revision after the increment, for example 4 for a write that started from 3;
    // the caller needs it for its next write.
    return Outcome{Outcome::Status::Done, static_cast<int>(result.integer(0, 0)), std::nullopt};
}

ServerCatalog::Outcome ServerCatalog::remove(qint64 id, int revision)
{
    m_error.clear();
    const PgResult result = m_connection.execPrepared(
        kDelete, {PgParam::text(QString::number(id)), PgParam::text(QString::number(revision))});
    if (!result.ok()) {
        m_connection.fail(result, QStringLiteral("No se pudo borrar el vehículo en el servidor"));
        return Outcome{};
    }
    if (result.rows() == 0) {
        return whyNotWritten(id);
    }
    // A deleted vehicle has no new revision, so the one passed in is handed back.
    return Outcome{Outcome::Status::Done, revision, std::nullopt};
}

std::optional<std::pair<qint64, int>> ServerCatalog::insert(const VehicleRecord& record, const QStringList& gallery)
{
    m_error.clear();
    std::vector<PgParam> params;
    bindFields(params, record);
    params.push_back(PgParam::text(m_desk));
    params.push_back(PgParam::text(galleryText(gallery)));
    const PgResult result = m_connection.execPrepared(kInsert, params);
    if (!result.ok() || result.rows() != 1) {
        m_connection.fail(result, QStringLiteral("No se pudo agregar el vehículo en el servidor"));
        return std::nullopt;
    }
    return std::make_pair(result.integer(0, 0), static_cast<int>(result.integer(0, 1)));
}

bool ServerCatalog::putPhoto(const QString& name, const QByteArray& bytes)
{
    // The checksum is computed from the same bytes and stored in the same row by one statement, so
    // replacing a photo replaces both together. The statement sends no notice on Channel.
    m_error.clear();
    const PgResult result =
        m_connection.execPrepared(kPutPhoto, {PgParam::text(name), PgParam::bytes(bytes), PgParam::text(sha256Of(bytes))});
    return result.ok() || m_connection.fail(result, QStringLiteral("No se pudo guardar la foto %1 en el servidor").arg(name));
}

std::optional<QByteArray> ServerCatalog::photo(const QString& name)
{
    m_error.clear();
    const PgResult result = m_connection.execPrepared(kPhoto, {PgParam::text(name)}, true);
    if (!result.ok()) {
        m_connection.fail(result, QStringLiteral("No se pudo leer la foto %1 del servidor").arg(name));
        return std::nullopt;
    }
    if (result.rows() != 1) {
        m_error = QStringLiteral("La foto %1 no está en el servidor.").arg(name);
        return std::nullopt;
    }
    QByteArray bytes = result.bytes(0, 0);
    // The stored sum is compared exactly with the lower-case hexadecimal text of sha256Of(), so a
    // sum written in capitals would count as a mismatch.
    if (sha256Of(bytes) != QString::fromLatin1(result.bytes(0, 1))) {
        m_error = QStringLiteral("La foto %1 del servidor está dañada (no coincide su suma SHA-256).").arg(name);
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<ServerPhoto>> ServerCatalog::photos()
{
    m_error.clear();
    return photoList(m_connection.execPrepared(kPhotos, {}));
}

std::optional<std::vector<ServerPhoto>> ServerCatalog::photos(const QStringList& names)
{
    m_error.clear();
    // Names without a photo are simply missing from the result, and a repeated name gives its
    // photo once. An empty list yields no photos, not all of them.
    return photoList(m_connection.execPrepared(kSomePhotos, {PgParam::text(arrayLiteral(names))}));
}

std::optional<std::vector<ServerPhoto>> ServerCatalog::photoList(const PgResult& result)
{
    if (!result.ok()) {
        m_connection.fail(result, QStringLiteral("No se pudo leer la lista de fotos del servidor"));
        return std::nullopt;
    }
    std::vector<ServerPhoto> list;
    for (int row = 0; row < result.rows(); ++row) {
        list.push_back({result.text(row, 0).value_or(QString()), result.text(row, 1).value_or(QString())});
    }
    return list;
}

bool ServerCatalog::importAll(const std::vector<VehicleRecord>& records,
                              const QStringList& photoNames,
                              const std::function<std::optional<QByteArray>(const QString&)>& load,
                              const std::vector<QStringList>& galleries,
                              const Progress& progress)
{
    m_error.clear();
    const QString what = QStringLiteral("No se pudo subir el catálogo al servidor");
    auto rollback = [this] {
        m_connection.exec("ROLLBACK");
        return false;
    };
    // The callback can still stop the import after the last batch, since nothing is committed
    // until later. Without a callback the import goes on.
    auto goOn = [this, &progress](qsizetype done) {
        if (!progress || progress(done)) {
            return true;
        }
        m_error = QStringLiteral("Se canceló la copia: el servidor no cambió.");
        return false;
    };
    PgResult result = m_connection.exec("BEGIN");
    if (!result.ok()) {
        return m_connection.fail(result, what);
    }
    // Keeps another desk from adding a vehicle between the check for an empty catalog and the commit.
    result = m_connection.exec("LOCK TABLE tesmar_vehiculos IN EXCLUSIVE MODE");
    if (!result.ok()) {
        m_connection.fail(result, what);
        return rollback();
    }
    // Counted inside the transaction and under the lock, so the answer still holds at the commit.
    // The lock mode blocks other desks' writes but lets their plain reads go on.
    const std::optional<qint64> existing = count();
    if (!existing) {
        return rollback();
    }
    if (*existing != 0) {
        m_error = QStringLiteral("El catálogo del servidor ya tiene %1 vehículos: solo se sube un catálogo a uno "
                                 "vacío, para no mezclar ni perder datos.")
                      .arg(*existing);
        return rollback();
    }
    constexpr std::size_t chunk = 2000;
    for (std::size_t start = 0; start < records.size(); start += chunk) {
        std::vector<std::vector<PgParam>> runs;
        // Vehicles are sent in list order because the reads sort by id. Sending them in chunks
        // bounds the memory for bound values and gives progress a regular turn.
        for (std::size_t i = start; i < std::min(records.size(), start + chunk); ++i) {
            std::vector<PgParam> params;
            bindFields(params, records[i]);
            params.push_back(PgParam::text(m_desk));
            params.push_back(PgParam::text(i < galleries.size() ? galleryText(galleries[i]) : std::nullopt));
            runs.push_back(std::move(params));
        }
        if (!m_connection.execMany(kImport, runs)) {
            return rollback();
        }
        if (!goOn(static_cast<qsizetype>(std::min(records.size(), start + chunk)))) {
            return rollback();
        }
    }
    // A smaller chunk than for records, since a run holds whole files: at most 100 photos are in
    // memory at once.
    constexpr qsizetype photoChunk = 100;
    for (qsizetype start = 0; start < photoNames.size(); start += photoChunk) {
        std::vector<std::vector<PgParam>> runs;
        for (qsizetype i = start; i < std::min(photoNames.size(), start + photoChunk); ++i) {
            std::optional<QByteArray> bytes = load(photoNames[i]);
            if (bytes) {
                // The sum has to be taken before the bytes are moved into the parameter.
                const QString sum = sha256Of(*bytes);
                runs.push_back({PgParam::text(photoNames[i]), PgParam::bytes(std::move(*bytes)), PgParam::text(sum)});
            }
        }
        if (!m_connection.execMany(kPutPhoto, runs)) {
            return rollback();
        }
        // Photos count on from the records, including those that load left out: 4500 records and
        // 150 photos report 2000, 4000, 4500, 4600 and 4650.
        if (!goOn(static_cast<qsizetype>(records.size()) + std::min(photoNames.size(), start + photoChunk))) {
            return rollback();
        }
    }
    // PostgreSQL delivers a notice only when its transaction commits, so sending it before COMMIT
    // means other desks reload when the new rows are visible, and hear nothing if the import is
    // rolled back.
    const QByteArray notify = QByteArray("SELECT pg_notify('") + Channel + "', 'r')";
    result = m_connection.exec(notify.constData());
    if (!result.ok()) {
        m_connection.fail(result, what);
        return rollback();
    }
    result = m_connection.exec("COMMIT");
    return result.ok() || m_connection.fail(result, what);
}
