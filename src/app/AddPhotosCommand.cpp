/*
 * Adds pictures to a vehicle's gallery from the command line. main sets up Qt without a display,
 * makes the picture paths absolute, calls run and prints its lines. run holds the catalog's lock
 * while it opens the session, finds the vehicle, lets the pool bring the pictures into the gallery
 * folder, and then lists the new names in the catalog and saves it. A problem found before the
 * pool starts ends the run at once, while a refused picture only adds an error line and the others
 * go on.
 */
#include "AddPhotosCommand.h"

#include "CatalogLock.h"
#include "CatalogSafety.h"
#include "CatalogSession.h"
#include "CommandLine.h"
#include "DataFolder.h"
#include "GalleryFolder.h"
#include "GalleryPool.h"
#include "ParseErrorReporter.h"
#include "PictureFolderMemory.h"
#include "RaisedError.h"
#include "XmlParseError.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

const QString kAddPhotos = QStringLiteral("agregar-fotos");

class KeptParseError : public ParseErrorReporter
{
public:
    // simplified() folds line breaks into spaces, so the error fits on one line of output.
    void showParseError(const XmlParseError& error) override { message = error.message().simplified(); }
    QString message;
};

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

AddPhotosCommand::Outcome Failed(const QString& why)
{
    // exitCode keeps its default of 1, so each early return made through here reports failure.
    AddPhotosCommand::Outcome outcome;
    outcome.errors.append(why);
    return outcome;
}

QString Photos(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 foto") : QStringLiteral("%1 fotos").arg(count);
}

} // namespace

namespace AddPhotosCommand {

bool wanted(const CommandLine& commandLine)
{
    return commandLine.isSet(kAddPhotos);
}

Outcome run(const QString& catalogFile,
            const QString& code,
            const QStringList& pictures,
            int keepBackups,
            std::shared_ptr<PictureLoader> loader)
{
    if (!QFileInfo(catalogFile).isFile()) {
        return Failed(QStringLiteral("No hay ningún catálogo en «%1».").arg(Shown(catalogFile)));
    }
    // A local of run, so it lives past the save at the end. It must come before the session opens:
    // otherwise the catalog could change between the reading and the saving.
    CatalogLock lock(catalogFile);
    if (lock.acquire() == CatalogLock::Status::HeldElsewhere) {
        return Failed(QStringLiteral("El catálogo «%1» está abierto en el programa: ciérrelo y vuelva a intentarlo.")
                          .arg(Shown(catalogFile)));
    }
    const QString folder = QFileInfo(catalogFile).absolutePath();
    // Declared before the session, which is given its address, so that it is destroyed after it.
    KeptParseError parseError;
    CatalogSession session(folder, &parseError);
    // A negative count is treated as an unreadable catalog, even when open() succeeded.
    if (!session.open() || session.catalog().count() < 0) {
        return Failed(QStringLiteral("No se pudo leer el catálogo «%1»: %2").arg(Shown(catalogFile), parseError.message));
    }
    QString backupWarning;
    CatalogSafety::Hooks hooks;
    // The warning is only kept here; it is reported once the save has succeeded. The string is
    // captured by reference and so is declared before the hooks.
    hooks.warn = [&backupWarning](const QString& why) { backupWarning = why; };
    const CatalogSafety safety(session, hooks, keepBackups);

    VehicleCatalog catalog = session.catalog();
    int index = -1;
    for (int i = 0, n = catalog.count(); i < n && index < 0; ++i) {
        // Nothing keeps codes unique: the first vehicle with the code is the one given the photos.
        if (catalog.read(i)[VehicleField::Codigo] == code) {
            index = i;
        }
    }
    if (index < 0) {
        return Failed(QStringLiteral("No hay ningún vehículo con el código «%1» en el catálogo.").arg(code));
    }

    const QStringList own = catalog.galleryNames(index);
    const GalleryFolder gallery(QDir(folder).filePath(QStringLiteral("jpg")));
    // Outside the block below, because the callback fills it and it is read after the pool is
    // gone.
    std::vector<GalleryPool::Report> reports;
    {
        GalleryPool pool(gallery, std::move(loader));
        pool.Start(pictures, own, catalog.galleryNamesOfOthers(index), [&reports](const GalleryPool::Report& r) {
            reports.push_back(r);
        });
        // Reports may still arrive until this returns, so sorting or reading them earlier would
        // miss some.
        pool.Wait();
    }
    // The gallery keeps the order the pictures were given in, whichever worker finished first.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) { return a.index < b.index; });

    Outcome outcome;
    QStringList added;
    for (const GalleryPool::Report& r : reports) {
        switch (r.status) {
        case GalleryPool::Report::Status::Added:
            added.append(r.name);
            break;
        case GalleryPool::Report::Status::AlreadyThere:
            // A duplicate is a report line, not an error, so it does not turn the exit code into
            // 1.
            outcome.report.append(
                QStringLiteral("«%1» ya está en la galería como «%2».").arg(Shown(r.file), r.name));
            break;
        case GalleryPool::Report::Status::Refused:
        case GalleryPool::Report::Status::Stopped:
            outcome.errors.append(QStringLiteral("%1: %2").arg(Shown(r.file), r.message));
            break;
        }
    }
    // With nothing new the catalog is neither changed nor saved. Two duplicates give exit code 0;
    // one duplicate and one refused picture give 1.
    if (added.isEmpty()) {
        outcome.report.append(QStringLiteral("No se agregó ninguna foto a la galería del vehículo «%1».").arg(code));
        outcome.exitCode = outcome.errors.isEmpty() ? 0 : 1;
        return outcome;
    }

    // New names go after the existing ones: a, b plus c gives a, b, c.
    session.setGallery(index, own + added);
    VehicleRecord record = catalog.read(index);
    // own is the gallery as it was before this run. A missing Foto counts as empty, and a vehicle
    // that has either a gallery or a photo keeps its photo as it is.
    if (own.isEmpty() && record[VehicleField::Foto].value_or(QString()).isEmpty()) {
        try {
            const AttachedPhoto cover = gallery.MakeCover(added.constFirst(), QString(), catalog.photoNames(index));
            record[VehicleField::Foto] = cover.name;
            session.writeBack(index, record);
        } catch (const RaisedError& e) {
            // MakeCover throws before the record is touched, so the gallery is still saved without
            // a cover, and this line makes the exit code 1.
            outcome.errors.append(QStringLiteral("No se pudo hacer la foto del vehículo: %1").arg(e.description()));
        }
    }
    switch (session.save()) {
    case CatalogSession::SaveStatus::Saved:
        break;
    case CatalogSession::SaveStatus::NoDocument:
    case CatalogSession::SaveStatus::WriteFailed:
    case CatalogSession::SaveStatus::Cancelled:
        // The exit code is still the default 1 here, and the picture files already added are left
        // in the gallery folder.
        outcome.errors.append(QStringLiteral("No se pudo guardar el catálogo «%1»: las fotos están en la galería "
                                             "pero el vehículo no las lista.")
                                  .arg(Shown(catalogFile)));
        return outcome;
    }
    if (!backupWarning.isEmpty()) {
        outcome.report.append(QStringLiteral("El catálogo se guardó sin copia de respaldo: %1").arg(backupWarning));
    }
    outcome.report.append(QStringLiteral("Se agregaron %1 a la galería del vehículo «%2».").arg(Photos(added.size()), code));
    // One refused picture out of three still saves the other two and reports "2 fotos", but the
    // exit code is 1.
    outcome.exitCode = outcome.errors.isEmpty() ? 0 : 1;
    return outcome;
}

int main(const CommandLine& commandLine, int& argc, char** argv)
{
    // A script reads our lines only: Qt's notes about the environment are not for it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const QGuiApplication application(argc, argv);
    const DataFolder folder = DataFolder::forThisProgram(commandLine.catalogFile());
    QStringList pictures;
    for (const QString& picture : commandLine.positionalArguments()) {
        // Relative names are resolved against the folder the command was started in.
        pictures.append(QFileInfo(picture).absoluteFilePath());
    }
    const Outcome outcome = run(folder.catalogFile(),
                                commandLine.value(kAddPhotos),
                                pictures,
                                CatalogSafety::keepSetting(PictureFolderMemory::defaultSettingsFile()));
    for (const QString& line : outcome.report) {
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    }
    // Flushed before the errors are written, so the report comes first when both streams go to the
    // same place.
    std::fflush(stdout);
    for (const QString& line : outcome.errors) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    return outcome.exitCode;
}

} // namespace AddPhotosCommand
