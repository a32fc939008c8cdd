#pragma once

#include "BackupFolder.h"

#include <QDialog>

#include <functional>

class MessageBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// Lists the backups of the catalog (date, size, vehicles; a damaged copy is listed as unreadable and cannot be
// chosen) and restores the chosen one after the operator confirmed. Remembers its size in the settings file.
class frmRestaurar : public QDialog
{
    Q_OBJECT
public:
    // Puts the copy in the catalog's place and reopens it; returns why it failed, empty on success.
    using Restore = std::function<QString(const BackupFolder::Entry&)>;

    // entries: the copies, newest first. settingsFile: where the window's size is kept.
    frmRestaurar(QList<BackupFolder::Entry> entries,
                 MessageBox& messages,
                 Restore restore,
                 QString settingsFile,
                 QWidget* parent = nullptr);
    ~frmRestaurar() override;

    // "Restaurar" of the chosen row: asks, restores, and closes the window when the copy is in place.
    void restoreChosen();

private:
    void updateButtons();

    QList<BackupFolder::Entry> m_entries;
    MessageBox& m_messages;
    Restore m_restore;
    QString m_settingsFile;
    QTreeWidget* lstCopias = nullptr;
    QPushButton* cmdRestaurar = nullptr;
};
