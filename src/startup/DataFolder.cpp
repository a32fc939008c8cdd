/*
 * Decides which folder holds the catalog and photos for a run. observe() gathers the facts from
 * the file system, choose() turns them into a folder without touching the disk, and
 * forThisProgram() joins the two for the running program. Nothing is copied here: sampleToCopy()
 * only names the source.
 */
#include "DataFolder.h"

#include "CatalogPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

DataFolder::DataFolder(Mode mode, QString catalogFolder, QString sampleToCopy)
    : m_mode(mode)
    , m_catalogFolder(std::move(catalogFolder))
    , m_sampleToCopy(std::move(sampleToCopy))
{}

DataFolder DataFolder::choose(const Facts& facts)
{
    // The cases are tried in order of precedence, so a catalog named by the user wins even when
    // another lies beside the executable.
    if (!facts.chosenCatalog.isEmpty()) {
        return DataFolder(Mode::Chosen, QFileInfo(facts.chosenCatalog).absolutePath(), QString());
    }
    // An existing catalog is enough even in a read-only folder. Without one, a writable folder
    // needs the sounds too, so a freshly copied program starts as portable.
    if (facts.catalogBesideExecutable || (facts.executableFolderWritable && facts.soundsBesideExecutable)) {
        return DataFolder(Mode::Portable, facts.executableFolder, QString());
    }
    const bool firstStart = !facts.catalogInUserDataFolder && !facts.sampleFolder.isEmpty();
    return DataFolder(Mode::Installed, facts.userDataFolder, firstStart ? facts.sampleFolder : QString());
}

DataFolder::Facts
DataFolder::observe(const QString& executableFolder, const QString& userDataFolder, const QString& chosenCatalog)
{
    const QDir executable(executableFolder);
    Facts facts;
    facts.executableFolder = executableFolder;
    facts.executableFolderWritable = QFileInfo(executableFolder).isWritable();
    facts.soundsBesideExecutable = QFileInfo(executable.filePath(QStringLiteral("resources/over.wav"))).isFile() ||
                                   QFileInfo(executable.filePath(QStringLiteral("resources/click.wav"))).isFile();
    facts.catalogBesideExecutable = QFileInfo(CatalogPaths::catalogFile(executableFolder)).isFile();
    facts.userDataFolder = userDataFolder;
    // Anything at the catalog's place counts: the sample must never land over it.
    facts.catalogInUserDataFolder = QFileInfo::exists(CatalogPaths::catalogFile(userDataFolder));
    const QString installed = installedDataFolder(executableFolder);
    // The sample folder stays empty unless a catalog file is really there, and choose() then plans
    // no copy.
    if (QFileInfo(CatalogPaths::catalogFile(installed)).isFile()) {
        facts.sampleFolder = installed;
    }
    facts.chosenCatalog = chosenCatalog;
    return facts;
}

DataFolder DataFolder::forThisProgram(const QString& chosenCatalog)
{
    // The user's data folder is named after the program, whatever its executable is called.
    QCoreApplication::setApplicationName(QStringLiteral("tesmar"));
    // The name must be set before this call, because Qt builds the data location from it.
    return choose(observe(QCoreApplication::applicationDirPath(),
                          QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                          chosenCatalog));
}

QString DataFolder::installedDataFolder(const QString& executableFolder)
{
    // The path is relative to the executable's folder, not to the working directory.
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral(TESMAR_DATA_FROM_BIN)));
}

QString DataFolder::catalogFile() const
{
    return CatalogPaths::catalogFile(m_catalogFolder);
}

QString DataFolder::photoFolder() const
{
    return QDir(m_catalogFolder).filePath(QStringLiteral("jpg"));
}
