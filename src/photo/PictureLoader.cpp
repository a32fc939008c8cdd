/*
 * Makes the thumbnail and the preview separately from the same whole picture, so the preview is
 * sampled from full detail and not from the thumbnail.
 */
#include "PictureLoader.h"

#include "Thumbnail.h"

ReducedPicture ReducePicture(const cDIBSection& picture, QSize previewMax)
{
    ReducedPicture reduced;
    reduced.size = QSize(picture.Width(), picture.Height());
    reduced.thumbnail = MakeThumbnail(picture);
    reduced.preview = PreviewImage(picture, previewMax);
    return reduced;
}

ReducedPicture PictureLoader::LoadReduced(const QString& strFileName, QSize previewMax)
{
    return ReducePicture(LoadPicture(strFileName), previewMax);
}
