#pragma once

#include "AppServices.h"

#include <QPointer>
#include <QString>

#include <memory>

class CatalogSession;
class ParseErrorBox;
class QtMessageBox;
class frmPrincipal;
class frmFtp;
class frmSplash;

// The program: owns the catalog session and the windows, and runs the start-up routine.
class Program
{
public:
    struct Options
    {
        // The folder that holds the catalog and the photo folder; empty means the executable's folder.
        QString programFolder;
        // How long the splash stays, in milliseconds.
        int splashIntervalMs = 2500;
        // The main window's services; a null message box means the real one.
        AppServices services;
    };

    Program();
    explicit Program(Options options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up, and the reload of Cancel: reopens the catalog file (a file that does not load is reported and
    // the program goes on without a document), shows record 0 in the main window and, while that window is
    // still hidden, shows the splash, whose timer then shows the main window.
    void Main();

    CatalogSession& session() { return *m_session; }
    // The main window (null before the first Main).
    frmPrincipal* principal() const { return m_principal.get(); }
    // The splash while it is open.
    frmSplash* splash() const;

private:
    void splashTimeUp();
    void showPublishingForm();

    Options m_options;
    std::unique_ptr<QtMessageBox> m_ownMessages;
    std::unique_ptr<ParseErrorBox> m_parseErrors;
    std::unique_ptr<CatalogSession> m_session;
    std::unique_ptr<frmPrincipal> m_principal;
    QPointer<frmSplash> m_splash;
    // The publishing form: made on first use, kept while hidden, gone once its window was closed.
    QPointer<frmFtp> m_frmFtp;
};
