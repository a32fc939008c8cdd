#pragma once

#include <QImage>
#include <QString>

// Turns a picked picture into the vehicle's photo: loads it and writes its thumbnail into the photo folder.
class PhotoAttacher
{
public:
    struct Result
    {
        // The picture as loaded from the picked file (shown at once); null on failure.
        QImage picture;
        // What went wrong, for the operator; empty on success.
        QString error;
        explicit operator bool() const { return error.isEmpty() && !picture.isNull(); }
    };

    virtual ~PhotoAttacher() = default;
    // Loads pickedPath and writes its thumbnail as photoFolder + fileName, making the folder when it is missing
    // (photoFolderToCreate is its path without the trailing separator). On failure nothing is shown and the
    // returned error says why.
    virtual Result attach(const QString& pickedPath,
                          const QString& photoFolder,
                          const QString& photoFolderToCreate,
                          const QString& fileName) = 0;
};
