#pragma once

#include "LinkOpener.h"

// LinkOpener over QDesktopServices::openUrl.
class DesktopLinkOpener final : public LinkOpener
{
public:
    void OpenMail(const QString& link) override;
    // An address without a scheme ("www.example.com") is taken as a web address.
    void OpenInBrowser(const QString& address) override;
};
