#pragma once

#include "FilePicker.h"

// The file-open dialog for JPEG pictures.
class QtFilePicker : public FilePicker
{
public:
    QString pickPicture(QWidget* parent) override;
};
