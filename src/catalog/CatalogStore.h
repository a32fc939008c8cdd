#pragma once

#include "VehicleRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

class CGoXML;

// Where the catalog is kept beyond the document in memory, besides the catalog file. The catalog session asks it at
// each change it is about to announce; without a store (the single-file program) the document is the whole story
// until it is saved.
class CatalogStore
{
public:
    virtual ~CatalogStore() = default;

    // Fills doc with the catalog (catalogPath: the local copy beside the photos). False when it did not load; the
    // store has told the operator why, and doc holds whatever the store could offer for browsing (possibly nothing).
    virtual bool open(CGoXML& doc, const QString& catalogPath) = 0;

    // What becomes of a change the store was asked about.
    struct Verdict
    {
        enum class Kind
        {
            // The change is kept.
            Keep,
            // The change is undone (the store told the operator why).
            Refuse,
            // The record becomes replacement instead (another desk's version, chosen by the operator).
            Replace,
            // The record is no longer in the catalog (another desk deleted it): it goes from the document too.
            Removed,
        };
        Kind kind = Kind::Keep;
        VehicleRecord replacement;
        // With Replace: the record's gallery list becomes this one (nullopt: it stays as it is).
        std::optional<QStringList> replacementGallery;
    };

    // Record index changed from before to after in the document.
    virtual Verdict changed(int index, const VehicleRecord& before, const VehicleRecord& after) = 0;
    // Record index's gallery list changed from before to after in the document (never the same list).
    virtual Verdict galleryChanged(int index, const QStringList& before, const QStringList& after) = 0;
    // The pictures of record index's gallery named were changed in place (turned). False when the store refused
    // (and told the operator why): the pictures should then be put back as they were.
    virtual bool picturesChanged(int index, const QStringList& names) = 0;
    // Whether record may be appended (it is then kept as the last record, index).
    virtual bool append(const VehicleRecord& record, int index) = 0;
    // Record index is about to be removed: Keep removes it, Removed too (it is gone already), Refuse keeps it as it
    // is, Replace keeps it as replacement.
    virtual Verdict remove(int index) = 0;
};
