#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The questions of the server catalog's file menu entries: a server address, the catalog to upload, the folder for
// a copy. Tests pass a stand-in that answers from a script.
class ServerDialogs
{
public:
    virtual ~ServerDialogs() = default;
    // An address typed or picked from remembered (most recent first, the first one offered); nullopt when the
    // operator cancelled.
    virtual std::optional<QString> address(QWidget* parent, const QString& title, const QStringList& remembered) = 0;
    // A catalog file (tesmar.xml) to upload, the dialog starting at suggested; empty when cancelled.
    virtual QString catalogToUpload(QWidget* parent, const QString& suggested) = 0;
    // The folder that receives a copy (its tesmar.xml and jpg folder); empty when cancelled.
    virtual QString copyFolder(QWidget* parent) = 0;
};
