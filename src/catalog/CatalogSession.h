#pragma once

#include "VehicleCatalog.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class CGoXML;
class ParseErrorReporter;

// The state the windows share about the open catalog: the document, its path and the shown record. One
// instance, owned by the program and handed to the windows.
class CatalogSession
{
public:
    // programFolder: the folder beside the program that holds the catalog and its photo folder.
    // reporter: shown a catalog file that does not load (may be null).
    explicit CatalogSession(QString programFolder, ParseErrorReporter* reporter = nullptr);
    ~CatalogSession();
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
    };
    // Writes the whole document to CatalogPath; the file is left as it was when this fails.
    SaveStatus save();

    // The document; created on first use.
    CGoXML& CatalogDoc();
    // The records of the document.
    VehicleCatalog catalog() { return VehicleCatalog(CatalogDoc()); }

    // Full path of the catalog file; set by open().
    QString CatalogPath;
    // Index of the shown record.
    qint16 CurrentRecord = 0;
    // Records last counted; -1 when no document is loaded.
    qint16 RecordCount = -1;

private:
    QString m_programFolder;
    ParseErrorReporter* m_reporter;
    std::unique_ptr<CGoXML> m_doc;
};
