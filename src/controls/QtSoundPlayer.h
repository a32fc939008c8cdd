#pragma once

#include "SoundPlayer.h"

#include <QHash>
#include <QObject>
#include <QString>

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

private:
    QHash<QString, QSoundEffect*> m_effects;
};
