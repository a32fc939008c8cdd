#pragma once

#include "VehicleCatalog.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class CGoXML;
class CatalogStore;
class ParseErrorReporter;
class SaveGuard;

// The state the windows share about the open catalog: the document, its path and the shown record. One
// instance, owned by the program and handed to the windows.
//
// Every change to the document goes through this class (writeBack, append, remove, open, save), which announces
// it; windows that show the catalog listen to the announcements instead of calling each other. Reads go through
// catalog().
class CatalogSession : public QObject
{
    Q_OBJECT
public:
    // programFolder: the folder beside the program that holds the catalog and its photo folder.
    // reporter: shown a catalog file that does not load (may be null).
    explicit CatalogSession(QString programFolder, ParseErrorReporter* reporter = nullptr);
    ~CatalogSession() override;
    CatalogSession(const CatalogSession&) = delete;
    CatalogSession& operator=(const CatalogSession&) = delete;

    const QString& programFolder() const { return m_programFolder; }

    // Rebuilds CatalogPath, creates the document object on first use, chooses the newest parser and opens the
    // catalog file, reporting a file that does not load to the reporter; sets CurrentRecord to 0. False when
    // the file did not load (no document is then loaded). Throws RaisedError when no parser is available.
    bool open();

    enum class SaveStatus
    {
        Saved,
        NoDocument,
        WriteFailed,
        // The save guard stopped the save.
        Cancelled,
    };
    // Writes the whole document to CatalogPath; the file is left as it was when this fails.
    SaveStatus save();
    // Consulted before each save replaces the file (may be null, the default: nothing is consulted).
    void setSaveGuard(SaveGuard* guard) { m_saveGuard = guard; }

    // Where the catalog is kept besides the file (a server); null, the default, for the catalog file alone. Set before
    // open(); not owned.
    void setStore(CatalogStore* store) { m_store = store; }
    CatalogStore* store() const { return m_store; }

    // The document; created on first use.
    CGoXML& CatalogDoc();
    // The records of the document, for reading. Changes go through the methods below.
    VehicleCatalog catalog() { return VehicleCatalog(CatalogDoc()); }

    // Writes the record's texts into record index (VehicleCatalog::writeBack); announces recordChanged when a
    // text of the document changed. Returns the number of fields written.
    int writeBack(int index, const VehicleRecord& record);
    // Appends the record (VehicleCatalog::append); announces recordInserted when one was appended.
    VehicleCatalog::AppendResult append(const VehicleRecord& record);
    // Removes record index (VehicleCatalog::remove); announces recordRemoved when it existed.
    bool remove(int index);
    // Makes record index's gallery list names (VehicleCatalog::setGalleryNames); announces recordChanged when
    // the list changed. False when the record does not exist, or when the store did not keep the list (it refused,
    // or another desk's version or deletion of the vehicle came first: the document then holds that).
    bool setGallery(int index, const QStringList& names);
    // The pictures named of record index's gallery were changed in place. False when the store refused: the
    // caller puts them back as they were.
    bool galleryPicturesChanged(int index, const QStringList& names);

    // Changes made by another desk, reported by the store: each changes the document and announces it as the
    // methods above do, then announces changedElsewhere.
    // A gallery list, when given, replaces the record's.
    void applyChangeFromElsewhere(int index,
                                  const VehicleRecord& record,
                                  const std::optional<QStringList>& gallery = std::nullopt);
    void applyAppendFromElsewhere(const VehicleRecord& record, const QStringList& gallery = {});
    void applyRemoveFromElsewhere(int index);
    // The store replaced the whole document (it reconnected and read everything again): announces reloaded, keeping
    // the shown record's index.
    void reloadedByStore();

    // Full path of the catalog file; set by open().
    QString CatalogPath;
    // Index of the shown record.
    qint16 CurrentRecord = 0;
    // Records last counted; -1 when no document is loaded.
    qint16 RecordCount = -1;

    // How another desk changed a record, for changedElsewhere.
    enum class Elsewhere
    {
        Changed,
        // The operator chose the other desk's version over the one just written back.
        Replaced,
        Appended,
        Removed,
    };

Q_SIGNALS:
    // A write-back changed at least one text of record index.
    void recordChanged(int index);
    // A record was appended at index (always the last one).
    void recordInserted(int index);
    // Record index was removed; later records moved down one index.
    void recordRemoved(int index);
    // open() replaced the document (or left none loaded): everything known about it is stale.
    void reloaded();
    // save() wrote the document to CatalogPath.
    void saved();
    // Another desk changed record index (kind says how), or the operator took another desk's version of it over the
    // one written back: what a window shows of it is stale.
    void changedElsewhere(int index, CatalogSession::Elsewhere kind);

private:
    QString m_programFolder;
    ParseErrorReporter* m_reporter;
    std::unique_ptr<CGoXML> m_doc;
    SaveGuard* m_saveGuard = nullptr;
    CatalogStore* m_store = nullptr;
};
