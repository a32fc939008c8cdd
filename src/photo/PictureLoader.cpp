#include "PictureLoader.h"

#include "Thumbnail.h"

ReducedPicture PictureLoader::LoadReduced(const QString& strFileName, QSize previewMax)
{
    const cDIBSection picture = LoadPicture(strFileName);
    ReducedPicture reduced;
    reduced.size = QSize(picture.Width(), picture.Height());
    reduced.thumbnail = MakeThumbnail(picture);
    reduced.preview = PreviewImage(picture, previewMax);
    return reduced;
}
