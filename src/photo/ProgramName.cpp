#include "ProgramName.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString ProgramName()
{
    QString path;
    if (QCoreApplication::instance() != nullptr) {
        path = QCoreApplication::applicationFilePath();
    } else {
        // Without an application object Qt does not know its executable; the kernel does.
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    }
    return QFileInfo(path).completeBaseName();
}
