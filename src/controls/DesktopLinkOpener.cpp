/*
 * Passes links to the desktop through QDesktopServices, dropping browser addresses that
 * QUrl::fromUserInput cannot turn into a valid URL.
 */
#include "DesktopLinkOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

void DesktopLinkOpener::OpenMail(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void DesktopLinkOpener::OpenInBrowser(const QString& address)
{
    const QUrl url = QUrl::fromUserInput(address);
    if (url.isValid()) {
        QDesktopServices::openUrl(url);
    }
}
