#include "QtSoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

namespace {

QStringList& searchFolders()
{
    static QStringList folders;
    return folders;
}

} // namespace

void QtSoundPlayer::setSearchFolders(QStringList folders)
{
    searchFolders() = std::move(folders);
}

QString QtSoundPlayer::locate(const QString& path, const QStringList& folders)
{
    if (path.isEmpty()) {
        return QString();
    }
    if (QFileInfo(path).isFile() || QDir::isAbsolutePath(path)) {
        return path;
    }
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(path);
        if (QFileInfo(candidate).isFile()) {
            return QDir::cleanPath(candidate);
        }
    }
    return QString();
}

QtSoundPlayer::QtSoundPlayer(QObject* parent)
    : QObject(parent)
{}

QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const QString& path)
{
    const QString found = locate(path, searchFolders());
    if (found.isEmpty()) {
        return;
    }
    const QFileInfo file(found);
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
