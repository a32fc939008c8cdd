#pragma once

#include "FilePicker.h"
#include "PictureFolderMemory.h"

// The file-open dialog for pictures (JPEG, HEIC, WebP, PNG, TIFF, BMP; or any file): Qt's own dialog with Spanish texts in every locale, opening where
// the folder memory says and remembering the folder of each picked file.
class QtFilePicker : public FilePicker
{
public:
    explicit QtFilePicker(PictureFolderMemory folders = PictureFolderMemory());

    QString pickPicture(QWidget* parent) override;
    QStringList pickPictures(QWidget* parent) override;

private:
    QStringList pick(QWidget* parent, bool several);

    PictureFolderMemory m_folders;
};
