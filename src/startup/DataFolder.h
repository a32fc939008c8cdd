#pragma once

#include <QString>

// Where the catalog (tesmar.xml) and its photo folder (jpg/) live for a run, and whether the sample catalog is to be
// copied there first.
//
// - Chosen: the command line named a catalog; it is used as it is.
// - Portable: a catalog lies beside the executable, or the executable's folder is writable and holds the program's
//   sounds (the program was copied into a folder of its own): the catalog stays beside the executable.
// - Installed: otherwise the catalog lives in the user's data folder. When that folder holds no catalog yet and the
//   program's installed data has a sample, the sample is copied there first.
class DataFolder
{
public:
    enum class Mode
    {
        Chosen,
        Portable,
        Installed,
    };

    // What the choice depends on, as plain values.
    struct Facts
    {
        QString executableFolder;
        bool executableFolderWritable = false;
        // resources/over.wav or resources/click.wav beside the executable.
        bool soundsBesideExecutable = false;
        bool catalogBesideExecutable = false;
        // The user's data folder for the program (~/.local/share/tesmar).
        QString userDataFolder;
        bool catalogInUserDataFolder = false;
        // The installed data folder when it holds a sample catalog; empty otherwise.
        QString sampleFolder;
        // The catalog file named on the command line, absolute; empty when none was.
        QString chosenCatalog;
    };

    // The folder the facts call for.
    static DataFolder choose(const Facts& facts);
    // Reads the facts about these folders from the file system; whether the executable's folder is writable comes
    // from the process's own access rights.
    static Facts observe(const QString& executableFolder, const QString& userDataFolder, const QString& chosenCatalog);
    // The choice for the running program: its executable's folder, the user's data folder and the catalog named
    // with --catalogo (empty for none). Needs the application object; names the application "tesmar". This is
    // the catalog the program opens.
    static DataFolder forThisProgram(const QString& chosenCatalog);
    // The folder of the program's installed data (sounds, sample catalog) for an executable in executableFolder:
    // share/tesmar beside the bin folder.
    static QString installedDataFolder(const QString& executableFolder);

    Mode mode() const { return m_mode; }
    // The folder that holds the catalog file and the photo folder.
    const QString& catalogFolder() const { return m_catalogFolder; }
    QString catalogFile() const;
    QString photoFolder() const;
    // The folder to copy the sample catalog from before the first start; empty when nothing is to be copied.
    const QString& sampleToCopy() const { return m_sampleToCopy; }

private:
    DataFolder(Mode mode, QString catalogFolder, QString sampleToCopy);

    Mode m_mode;
    QString m_catalogFolder;
    QString m_sampleToCopy;
};
