#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Asks the operator for a picture file to attach. Tests pass a stand-in that returns a chosen path.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // The chosen file's full path, or an empty string when the operator cancelled.
    virtual QString pickPicture(QWidget* parent) = 0;
    // Several picture files at once, their full paths; empty when the operator cancelled. This one asks for one.
    virtual QStringList pickPictures(QWidget* parent)
    {
        const QString picked = pickPicture(parent);
        return picked.isEmpty() ? QStringList() : QStringList{picked};
    }
};
