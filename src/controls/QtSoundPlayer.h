#pragma once

#include "SoundPlayer.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSoundEffect;

// SoundPlayer over Qt Multimedia's QSoundEffect: each file is loaded once, on first use, and
// played asynchronously; QSoundEffect decodes in the background and stays silent without an
// audio device.
class QtSoundPlayer final : public QObject, public SoundPlayer
{
    Q_OBJECT

public:
    explicit QtSoundPlayer(QObject* parent = nullptr);
    ~QtSoundPlayer() override;

    void Play(const QString& path) override;

    // Folders where a relative path is looked up when the current folder does not hold it (the program's own
    // folders, set once at start).
    static void setSearchFolders(QStringList folders);
    // The file a path stands for: itself when it is absolute or names a file from the current folder, else the
    // first of the folders that holds it; empty when there is none.
    static QString locate(const QString& path, const QStringList& folders);

private:
    QHash<QString, QSoundEffect*> m_effects;
};
