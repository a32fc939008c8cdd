#include "PhotoNames.h"

QString FreePhotoName(const QString& wanted,
                      const QString& own,
                      const QStringList& namedByOthers,
                      const std::function<bool(const QString&)>& inFolder)
{
    const auto isOwn = [&](const QString& name) { return !own.isEmpty() && name.compare(own, Qt::CaseInsensitive) == 0; };
    const auto isFree = [&](const QString& name) {
        return !namedByOthers.contains(name, Qt::CaseInsensitive) && (isOwn(name) || !inFolder(name));
    };
    // The record's own photo keeps its own spelling, so that its file is the one replaced.
    const auto spelled = [&](const QString& name) { return isOwn(name) ? own : name; };
    if (isFree(wanted)) {
        return spelled(wanted);
    }
    // "photo.tar.jpg" keeps ".jpg" only; a name starting with its only dot has no extension.
    const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? wanted.left(dot) : wanted;
    const QString extension = dot > 0 ? wanted.mid(dot) : QString();
    for (int n = 2; n < 100'000; ++n) {
        const QString candidate = stem + QLatin1Char('-') + QString::number(n) + extension;
        if (isFree(candidate)) {
            return spelled(candidate);
        }
    }
    return {};
}
