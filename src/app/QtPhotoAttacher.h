#pragma once

#include "PhotoAttacher.h"

// Loads the picture with Qt's image reader and writes the thumbnail with Qt's smooth scaler and JPEG writer
// (quality 90), fitted into 186 x 134 pixels.
class QtPhotoAttacher : public PhotoAttacher
{
public:
    Result attach(const QString& pickedPath,
                  const QString& photoFolder,
                  const QString& photoFolderToCreate,
                  const QString& fileName) override;

    // The thumbnail size for a picture of the given size: 186 wide when that keeps the height under 134,
    // otherwise 134 high (halves rounded to even). An empty size gives an empty size.
    static QSize thumbnailSize(const QSize& picture);
};
