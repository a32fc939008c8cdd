#include "Program.h"

#include "CatalogSession.h"
#include "FormStyle.h"
#include "ParseErrorBox.h"
#include "PictureFileLoader.h"
#include "QtMessageBox.h"
#include "RaisedError.h"
#include "frmFtp.h"
#include "frmPrincipal.h"
#include "frmSplash.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The largest picture, in pixels, that the operator may attach: "fotos/limite_megapixeles" in the program's
// settings file (~/.config/tesmar/tesmar.ini), 100 megapixels when it is missing or not a positive number.
qint64 photoPixelBudget()
{
    const QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/tesmar/tesmar.ini"),
                             QSettings::IniFormat);
    bool ok = false;
    const qint64 megapixels = settings.value(QStringLiteral("fotos/limite_megapixeles")).toLongLong(&ok);
    if (!ok || megapixels <= 0 || megapixels > 10'000) {
        return PictureFileLoader::DefaultPixelBudget;
    }
    return megapixels * 1'000'000;
}

} // namespace

Program::Program()
    : Program(Options{})
{}

Program::Program(Options options)
    : m_options(std::move(options))
{
    FormStyle::installFontSubstitutions();
    // The program ends only through the main window's exit; closing the splash must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_options.programFolder.isEmpty()) {
        m_options.programFolder = QCoreApplication::applicationDirPath();
    }
    if (m_options.services.messages == nullptr) {
        m_ownMessages = std::make_unique<QtMessageBox>();
        m_options.services.messages = m_ownMessages.get();
    }
    m_options.services.reloadCatalog = [this] { Main(); };
    if (!m_options.services.pictureLoader) {
        m_options.services.pictureLoader = std::make_shared<PictureFileLoader>(photoPixelBudget());
    }
    if (!m_options.services.showPublishingForm) {
        m_options.services.showPublishingForm = [this] { showPublishingForm(); };
    }
    m_parseErrors = std::make_unique<ParseErrorBox>(*m_options.services.messages);
    m_session = std::make_unique<CatalogSession>(m_options.programFolder, m_parseErrors.get());
}

Program::~Program()
{
    delete m_frmFtp.data();
    delete m_splash.data();
}

frmSplash* Program::splash() const
{
    return m_splash;
}

void Program::Main()
{
    QCoreApplication::processEvents();
    try {
        m_session->open();
    } catch (const RaisedError& error) {
        // No XML parser at all: say so and go on without a catalog, as with a file that does not load.
        m_options.services.messages->warning(
            QStringLiteral("XML Parse Error"),
            QStringLiteral("Error %1 (%2)\r\n\r\n%3").arg(error.number()).arg(error.source(), error.description()));
    }
    m_session->CurrentRecord = 0;
    if (!m_principal) {
        m_principal = std::make_unique<frmPrincipal>(*m_session, m_options.services);
        if (m_ownMessages) {
            m_ownMessages->setParent(m_principal.get());
        }
    }
    m_principal->Registro(m_session->CurrentRecord);
    if (m_principal->isVisible()) {
        return;
    }
    if (m_splash.isNull()) {
        auto* splash = new frmSplash([this] { splashTimeUp(); }, m_options.splashIntervalMs);
        splash->setAttribute(Qt::WA_DeleteOnClose);
        m_splash = splash;
    }
    m_splash->show();
    FormStyle::centreOnScreen(m_splash);
    m_splash->repaint();
}

void Program::showPublishingForm()
{
    if (m_frmFtp.isNull()) {
        m_frmFtp = new frmFtp(m_options.programFolder, m_principal.get());
    }
    m_frmFtp->exec();
}

void Program::splashTimeUp()
{
    m_principal->show();
    m_principal->repaint();
}
