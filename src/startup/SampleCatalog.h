#pragma once

#include <QString>

// The sample catalog the program brings along: tesmar.xml and its photos in jpg/.
class SampleCatalog
{
public:
    enum class Status
    {
        Copied,
        // A catalog was already in the target folder: nothing was copied.
        CatalogExists,
        Failed,
    };
    struct Result
    {
        Status status = Status::Failed;
        // What went wrong, in Spanish, when the status is Failed.
        QString error;
        explicit operator bool() const { return status == Status::Copied; }
    };

    // Copies the sample from sampleFolder into targetFolder, making the folders it needs: first the photos the
    // target's jpg/ folder lacks, then the catalog. Nothing that exists is overwritten, and a target that already
    // has a catalog is left untouched. On failure the catalog is not placed, so the next start tries again.
    static Result copy(const QString& sampleFolder, const QString& targetFolder);
};
