#pragma once

class QString;

// Hands a link to the desktop: a mail address to the mail program, anything else to the browser.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;

    // Opens a new message in the mail program for a "mailto:" link. Reports nothing.
    virtual void OpenMail(const QString& link) = 0;
    // Shows the address in the default web browser. Reports nothing.
    virtual void OpenInBrowser(const QString& address) = 0;
};
