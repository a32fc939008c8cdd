#pragma once

#include <QString>

class QWidget;

// Asks the operator for a picture file to attach. Tests pass a stand-in that returns a chosen path.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // The chosen file's full path, or an empty string when the operator cancelled.
    virtual QString pickPicture(QWidget* parent) = 0;
};
