#include "QtSoundPlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

QtSoundPlayer::QtSoundPlayer(QObject* parent)
    : QObject(parent)
{}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo file(path);
    // Checking first keeps a missing file quiet (QSoundEffect would warn on the console).
    if (!file.isFile() || !file.isReadable()) {
        return;
    }
    const QString key = file.absoluteFilePath();
    QSoundEffect* effect = m_effects.value(key);
    if (effect != nullptr && effect->status() == QSoundEffect::Error) {
        // A file that failed to decode may have been replaced since; try it afresh.
        m_effects.remove(key);
        delete effect;
        effect = nullptr;
    }
    if (effect == nullptr) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(key));
        m_effects.insert(key, effect);
    }
    // Playing before the file has loaded queues the sound until it is ready.
    effect->play();
}
