#pragma once

#include "ServerDialogs.h"

// The server catalog's questions in Qt's own dialogs, in Spanish.
class QtServerDialogs : public ServerDialogs
{
public:
    std::optional<QString> address(QWidget* parent, const QString& title, const QStringList& remembered) override;
    QString catalogToUpload(QWidget* parent, const QString& suggested) override;
    QString copyFolder(QWidget* parent) override;
};
