#pragma once

#include "VehicleRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CGoXML;
class PgConnection;
class PgResult;

// One vehicle as the server keeps it.
struct ServerRecord
{
    qint64 id = 0;
    // Counts the changes of this vehicle; a write-back names the one it started from.
    int revision = 0;
    VehicleRecord record;
    // The vehicle's gallery list as kept (ServerCatalog::galleryText), when it has one.
    std::optional<QString> gallery;
    // Who changed it last ("usuario@puesto") and when (ISO 8601).
    QString changedBy;
    QString changedAt;
};

// A photo file kept on the server.
struct ServerPhoto
{
    QString name;
    QString sha256;
};

// The catalog's rows on a PostgreSQL server: the vehicles with their revisions, and the photo files. Works over a
// connection whose tables ServerSchema::ensure() has checked; prepare() once after each (re)connect.
//
// Every change is one statement (one transaction) that also notifies the channel, so other desks learn of it once
// it is committed, never before. Notification payloads: "c <id> <revision> <row>" changed, "i <id> <revision> <row>"
// appended, "d <id>" deleted, "r" everything replaced. The row, as written, spares the other desks a read: a JSON
// array of who, when, the gallery and the sixteen fields (null for NULL); it is left out, with the space before it,
// when the payload would not fit in the 8000 bytes a notification carries.
class ServerCatalog
{
public:
    static constexpr const char* Channel = "tesmar_catalogo";

    // A change announced on Channel.
    struct Notice
    {
        enum class Kind
        {
            Changed,
            Appended,
            Deleted,
            Replaced,
        };
        Kind kind = Kind::Replaced;
        qint64 id = 0;
        int revision = 0;
        // The row as written, when the notice carried it (changes and appends); otherwise read() it.
        std::optional<ServerRecord> row;
    };
    // The notice a payload on Channel holds; nullopt for a payload this program does not know.
    static std::optional<Notice> parseNotice(const QString& payload);

    // desk: who this program is, kept with each change ("usuario@puesto").
    ServerCatalog(PgConnection& connection, QString desk);

    // The gallery list as the gallery column keeps it (a JSON array of the names, as written in the document);
    // nullopt for an empty list, which the document keeps as no "Galeria" element at all.
    static std::optional<QString> galleryText(const QStringList& names);
    // The names of a gallery column's text; empty for NULL or for a text that is not a list of names.
    static QStringList galleryNames(const std::optional<QString>& text);
    // The photo files of a gallery picture, as named among the photos: the web picture and the preview, by their
    // path under the photo folder ("galeria/<name>", "galeria/480/<name>"). Empty when name is not a bare file name.
    static QStringList galleryFiles(const QString& name);
    // Whether a photo's name may name a file under the photo folder: a bare file name (a thumbnail), or one of the
    // gallery's two files (galleryFiles).
    static bool isPhotoPath(const QString& name);

    // Prepares the statements on the connection. False, see lastError, when the server refused.
    bool prepare();
    // Starts listening to other desks' changes on the connection.
    bool listen();
    // The Spanish reason of the last failure.
    const QString& lastError() const;

    // Every vehicle, in catalog order; nullopt when the server failed.
    std::optional<std::vector<ServerRecord>> readAll();
    // A vehicle's place on the server: its id and the revision read.
    struct Key
    {
        qint64 id = 0;
        int revision = 0;
    };
    // Replaces doc's document with every vehicle, in catalog order: the document that ServerStore::documentText
    // makes of readAll(), built as the rows arrive (one Vehiculo per row holding its non-NULL fields in table
    // order, without the characters a document cannot hold). keys gets each row's id and revision, in the same
    // order. False when the server failed (doc then holds no document or the one it had).
    bool readDocument(CGoXML& doc, std::vector<Key>& keys);
    // Every vehicle with a gallery: its id and its gallery list as kept, by id. False when the server failed.
    bool readGalleries(std::vector<std::pair<qint64, QString>>& galleries);
    // The vehicle id into found (nullopt when there is no such vehicle). False when the server failed.
    bool read(qint64 id, std::optional<ServerRecord>& found);
    // The number of vehicles; nullopt when the server failed.
    std::optional<qint64> count();

    struct Outcome
    {
        enum class Status
        {
            // Done; revision is the vehicle's new revision.
            Done,
            // Another desk changed the vehicle since the revision named: nothing was written; theirs holds the
            // server's version.
            Conflict,
            // The vehicle is no longer on the server: nothing was written.
            Gone,
            // The server failed (see lastError); nothing was written.
            Failed,
        };
        Status status = Status::Failed;
        int revision = 0;
        std::optional<ServerRecord> theirs;
    };
    // Writes the record over vehicle id, if it is still at revision, and its gallery list when one is given (nullopt
    // leaves the gallery as it is).
    Outcome update(qint64 id, int revision, const VehicleRecord& record,
                   const std::optional<QStringList>& gallery = std::nullopt);
    // Deletes vehicle id, if it is still at revision.
    Outcome remove(qint64 id, int revision);
    // Appends a vehicle with its gallery list; its id and revision, or nullopt when the server failed.
    std::optional<std::pair<qint64, int>> insert(const VehicleRecord& record, const QStringList& gallery = {});

    // Keeps the photo file's bytes under name, replacing what was kept.
    bool putPhoto(const QString& name, const QByteArray& bytes);
    // The photo's bytes, when they are kept and still match their SHA-256; nullopt otherwise.
    std::optional<QByteArray> photo(const QString& name);
    // The names and checksums of every photo kept; nullopt when the server failed.
    std::optional<std::vector<ServerPhoto>> photos();
    // The names and checksums of those of names that are kept; nullopt when the server failed.
    std::optional<std::vector<ServerPhoto>> photos(const QStringList& names);

    // Told how many records and photos went so far; false stops the import.
    using Progress = std::function<bool(qsizetype done)>;
    // Fills an empty catalog with the records (in order) with their gallery lists (galleries, by the same index;
    // a record beyond its end has none) and the named photos, whose bytes load gives (nullopt: the photo is left
    // out), all in one transaction that others see whole or not at all. progress is told after each batch. False when the catalog is not empty (nothing is then written), the server failed or progress
    // stopped it (nothing is written either).
    bool importAll(const std::vector<VehicleRecord>& records,
                   const QStringList& photoNames,
                   const std::function<std::optional<QByteArray>(const QString&)>& load,
                   const std::vector<QStringList>& galleries = {},
                   const Progress& progress = {});

private:
    Outcome whyNotWritten(qint64 id);
    // The names and checksums of a photo query's rows; nothing (the error kept) when it failed.
    std::optional<std::vector<ServerPhoto>> photoList(const PgResult& result);

    PgConnection& m_connection;
    QString m_desk;
    QString m_error;
};
