/*
 * Keeps the open catalog document in step with the tables of a server shared by several desks.
 * m_keys holds the id and revision of the row behind each vehicle, in document order, and that
 * parallel order ties local positions to rows. Local changes go to the server first and return a
 * Verdict on what the document should show; changes of other desks arrive as notifications and are
 * applied through the session. m_busy holds notifications and reconnecting back during a change,
 * and m_online is false from a failure until a reconnect has read everything again.
 */
#include "ServerStore.h"

#include "CGoXML.h"
#include "CatalogSession.h"
#include "ServerLogin.h"
#include "VehicleCatalog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSocketNotifier>

#include <map>

namespace {

const QString kTitle = QStringLiteral("Catálogo del servidor");

QString offlineText()
{
    return QStringLiteral("No hay conexión con el servidor del catálogo: el cambio no se guardó. Puede seguir "
                          "viendo los vehículos; el programa vuelve a conectarse solo y entonces podrá repetirlo.");
}

// Accepts "a.jpg" but not "x/a.jpg", "..", or a name with a backslash or a null character, so that
// joining it to the photo folder names an entry directly inside that folder.
bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Works in a single pass over what CGoXML::StorableText returns, so the ampersand of an entity
// just written is not escaped again. Quotes stay as they are, because the text is used as element
// content and not in attributes.
void appendEscaped(QString& out, const QString& text)
{
    for (const QChar c : CGoXML::StorableText(text)) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'\r':
            // A bare carriage return would be read back as a line feed.
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
}

// A local photo file as last compared with the server's: its size and time of change, and its checksum.
struct HashedFile
{
    qint64 size = 0;
    qint64 modified = 0;
    QString sha256;
    bool operator==(const HashedFile&) const = default;
};

// Leaves sha256 empty, as only size and time are cheap to get; the caller fills it in. A missing
// path, or one that is a folder, gives nullopt.
std::optional<HashedFile> stamp(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return HashedFile{info.size(), info.lastModified().toMSecsSinceEpoch(), QString()};
}

// One line per file: checksum, size, time of change (ms), name. A damaged line is skipped: that file is read again.
std::map<QString, HashedFile> readHashIndex(const QString& path)
{
    std::map<QString, HashedFile> index;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return index;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The name last: it may hold spaces.
        const qsizetype a = line.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
        const qsizetype c = b < 0 ? -1 : line.indexOf(' ', b + 1);
        // A SHA-256 in hex has 64 digits, so the first space must be at 64. With size 2048 and a
        // time of 13 digits, the next spaces are at 69 and 83 and the name starts at 84. The empty
        // piece after the last line feed has no space and is dropped here too.
        if (a != 64 || c < 0 || c + 1 >= line.size()) {
            continue;
        }
        bool sizeOk = false;
        bool timeOk = false;
        HashedFile entry{line.mid(a + 1, b - a - 1).toLongLong(&sizeOk),
                         line.mid(b + 1, c - b - 1).toLongLong(&timeOk),
                         QString::fromLatin1(line.left(a))};
        if (sizeOk && timeOk) {
            index.emplace(QString::fromUtf8(line.mid(c + 1)), std::move(entry));
        }
    }
    return index;
}

// QSaveFile replaces the old index only at commit, so a failed write leaves the former one in
// place. Failures are not reported: the index merely saves work, and without it the files are
// hashed again.
void writeHashIndex(const QString& path, const std::map<QString, HashedFile>& index)
{
    QByteArray text;
    for (const auto& [name, entry] : index) {
        text += entry.sha256.toLatin1() + ' ' + QByteArray::number(entry.size) + ' ' +
                QByteArray::number(entry.modified) + ' ' + name.toUtf8() + '\n';
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size()) {
        file.commit();
    }
}

// The digest is lower-case hex, the form in which it is compared with the server's checksum and
// kept in the index. nullopt means that the file could not be opened.
std::optional<QString> sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

ServerStore::ServerStore(ServerAddress address, CatalogSession& session, ServerStoreServices& services)
    : m_address(std::move(address))
    , m_session(session)
    , m_services(services)
    , m_catalog(m_connection, ServerLogin::deskName())
{
    // In milliseconds: while offline, a new attempt is made every three seconds. The timer is
    // started by goOffline and not here.
    m_reconnect.setInterval(3000);
    connect(&m_reconnect, &QTimer::timeout, this, &ServerStore::tryReconnect);
}

ServerStore::~ServerStore()
{
    // The members, m_connection among them, are destroyed before QObject deletes its children. The
    // notifier is such a child and watches the connection's socket, so it has to go first.
    delete m_notifier.data();
}

// Builds the catalog XML from the rows in the order given. Galleries are not written here;
// readInto sets them afterwards. The reserve is a guess at the size, 600 characters a row: 1000
// rows reserve 600100.
QString ServerStore::documentText(const std::vector<ServerRecord>& rows)
{
    QString text;
    text.reserve(static_cast<qsizetype>(rows.size()) * 600 + 100);
    text += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Catalogo>");
    for (const ServerRecord& row : rows) {
        text += QLatin1String("<Vehiculo>");
        for (VehicleField field : VehicleRecord::fields()) {
            // A field without a value gets no element at all, while an empty one gets an empty
            // element, so the difference between NULL and empty text in the table survives in the
            // document.
            if (const std::optional<QString>& value = row.record[field]) {
                const QString& name = VehicleRecord::elementName(field);
                text += QLatin1Char('<') + name + QLatin1Char('>');
                appendEscaped(text, *value);
                text += QLatin1String("</") + name + QLatin1Char('>');
            }
        }
        text += QLatin1String("</Vehiculo>");
    }
    text += QLatin1String("</Catalogo>");
    return text;
}

// Login, preparing, listening and only then the socket notifier: all must succeed before true is
// returned. With mayAsk false, ask stays an empty function and ServerLogin::open fails instead of
// asking the operator. m_online is left to the callers, since the rows have still to be read.
bool ServerStore::connectToServer(bool mayAsk, QString& why)
{
    // The old notifier watches the socket of the previous connection, which the login below
    // replaces.
    delete m_notifier.data();
    ServerLogin::AskPassword ask;
    if (mayAsk) {
        ask = [this](const ServerAddress& address) { return m_services.password(address); };
    }
    QString used;
    if (!ServerLogin::open(m_connection, m_address, m_password, ask, used, why)) {
        return false;
    }
    // Listening starts before any row is read, so a change made during the reading is announced
    // rather than missed.
    if (!m_catalog.prepare() || !m_catalog.listen()) {
        why = m_catalog.lastError();
        m_connection.close();
        return false;
    }
    // Handed over for keeping only when it is new: a login with the password already known, or
    // with none, leaves the kept one alone.
    if (used != m_password && !used.isEmpty()) {
        m_services.keepPassword(m_address, used);
    }
    m_password = used;
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(m_connection.socket()), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ServerStore::readNotifications);
    m_notifier = notifier;
    return true;
}

bool ServerStore::connectNow(QString& why)
{
    return connectToServer(true, why);
}

// Logs in on a connection of the caller's and leaves the store's own connection and notifier
// untouched. The password that worked is dropped: m_password does not change and keepPassword is
// not called, so one typed here may be asked for again.
bool ServerStore::connectAnother(PgConnection& connection, QString& why)
{
    const ServerLogin::AskPassword ask = [this](const ServerAddress& address) { return m_services.password(address); };
    QString used;
    return ServerLogin::open(connection, m_address, m_password, ask, used, why);
}

// Replaces the content of doc with the server's rows and m_keys with their keys. Unknown elements
// must be collected before readDocument, which overwrites them, and put back after it. When only
// the galleries fail, the result is false although doc and m_keys are already the new ones; a
// failure of the rows leaves m_keys as it was.
bool ServerStore::readInto(CGoXML& doc, QString& why)
{
    // Elements after the sixteen fields other than the gallery have no place on the server: kept here only, they
    // are carried over to the vehicles read again, found by their row (or, for the local copy shown while the
    // server was away, by their place and code).
    static const QStringList known = [] {
        QStringList names;
        for (VehicleField field : VehicleRecord::fields()) {
            names.append(VehicleRecord::elementName(field));
        }
        names.append(QStringLiteral("Galeria"));
        return names;
    }();
    const QString recordsPath = QStringLiteral("/Catalogo/Vehiculo");
    const QString codeName = VehicleRecord::elementName(VehicleField::Codigo);
    const std::vector<std::pair<std::size_t, QStringList>> foreign = doc.ForeignChildrenXML(recordsPath, known);
    // The keys can identify the old vehicles only if there is one for each. After open has fallen
    // back to the local copy m_keys is empty, so the comparison by place and code is used instead.
    const bool byRow = !foreign.empty() && static_cast<int>(m_keys.size()) == VehicleCatalog(doc).count();
    QHash<qint64, QStringList> foreignOfRow;
    std::vector<std::optional<QString>> oldCodes;
    if (byRow) {
        for (const auto& [index, markup] : foreign) {
            foreignOfRow.insert(m_keys[index].id, markup);
        }
    } else if (!foreign.empty()) {
        oldCodes = doc.ReadChildTexts(recordsPath, codeName);
    }

    std::vector<Key> keys;
    std::vector<std::pair<qint64, QString>> galleries;
    // The galleries are read after the rows: a gallery changed in between comes with a revision newer than the row
    // read, whose notice (listened to since before the read) then reads the whole vehicle again.
    if (!m_catalog.readDocument(doc, keys)) {
        why = m_catalog.lastError();
        return false;
    }
    const bool galleriesRead = m_catalog.readGalleries(galleries);
    if (!galleriesRead) {
        why = m_catalog.lastError();
    }
    if (byRow) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // A row that is new has no entry and gets an empty list; elements of a row that is
            // gone are not carried anywhere.
            for (const QString& markup : foreignOfRow.value(keys[i].id)) {
                doc.AppendElementXML(VehicleCatalog::recordPath(static_cast<int>(i)), markup);
            }
        }
    } else if (!foreign.empty()) {
        const std::vector<std::optional<QString>> codes = doc.ReadChildTexts(recordsPath, codeName);
        for (const auto& [index, markup] : foreign) {
            // If the vehicle at place 4 had code "A12" and the one now at place 4 has it too, its
            // elements are carried over; with another code there they are dropped. Two vehicles
            // without a code at the same place count as equal.
            if (index < codes.size() && index < oldCodes.size() && codes[index] == oldCodes[index]) {
                for (const QString& element : markup) {
                    doc.AppendElementXML(VehicleCatalog::recordPath(static_cast<int>(index)), element);
                }
            }
        }
    }
    // The document is the rows now: its keys go with it even when the galleries could not follow.
    m_keys = std::move(keys);
    if (!galleriesRead) {
        return false;
    }
    QSet<QString> galleryFiles;
    if (!galleries.empty()) {
        // Galleries come by row id but are set by position, so the ids are indexed once instead of
        // searching m_keys for each gallery.
        QHash<qint64, int> indexOfId;
        indexOfId.reserve(static_cast<qsizetype>(m_keys.size()));
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            indexOfId.insert(m_keys[i].id, static_cast<int>(i));
        }
        VehicleCatalog records(doc);
        for (const auto& [id, text] : galleries) {
            const auto found = indexOfId.constFind(id);
            // The rows and the galleries are two separate reads, so an id may turn up here that
            // was not among the rows; it has no vehicle to go to.
            if (found == indexOfId.constEnd()) {
                continue;
            }
            const QStringList names = ServerCatalog::galleryNames(text);
            records.setGalleryNames(*found, names);
            for (const QString& name : names) {
                for (const QString& file : ServerCatalog::galleryFiles(name)) {
                    galleryFiles.insert(file);
                }
            }
        }
    }
    syncPhotos(galleryFiles);
    // Notifications that came with the replies were taken off the socket: looked for once the document is in use.
    QMetaObject::invokeMethod(this, &ServerStore::readNotifications, Qt::QueuedConnection);
    return true;
}

// Sets the paths for photos and index from the catalog's folder, then tries the server. True means
// that there is a document to show, not that the server answered: with the local copy loaded it is
// also true, while m_online is false and changes are refused. False means that neither source
// could be used; the reconnect timer runs all the same.
bool ServerStore::open(CGoXML& doc, const QString& catalogPath)
{
    m_photoFolder = QFileInfo(catalogPath).dir().filePath(QStringLiteral("jpg"));
    m_hashIndex = QFileInfo(catalogPath).dir().filePath(QStringLiteral("fotos-servidor.sha256"));
    m_reconnect.stop();
    QString why;
    // A connection made just before (connectNow) is used as it is.
    if (((m_notifier != nullptr && m_connection.isOpen()) || connectToServer(true, why)) && readInto(doc, why)) {
        m_online = true;
        return true;
    }
    // The local copy, for browsing until the server is back.
    m_keys.clear();
    const bool local = QFileInfo(catalogPath).isFile() && doc.OpenFromFile(catalogPath, false);
    m_services.tell(kTitle,
                    QStringLiteral("No se pudo abrir el catálogo del servidor %1.\n\n%2\n\n%3")
                        .arg(m_address.display(),
                             why,
                             local ? QStringLiteral("Se muestra la última copia guardada en este puesto, sin poder "
                                                    "cambiarla; el programa sigue intentando conectarse.")
                                   : QStringLiteral("El programa sigue intentando conectarse.")));
    goOffline(why);
    return local;
}

// Photos are an extra: if their list cannot be read, this returns quietly and the document just
// read stays in use.
void ServerStore::syncPhotos(const QSet<QString>& galleryFiles)
{
    const std::optional<std::vector<ServerPhoto>> photos = m_catalog.photos();
    if (!photos) {
        return;
    }
    // Every thumbnail, but only the gallery pictures a gallery still names: one taken out of its gallery stays on
    // the server (another desk may still show it) without coming back here.
    std::vector<ServerPhoto> wanted;
    wanted.reserve(photos->size());
    for (const ServerPhoto& photo : *photos) {
        if (!photo.name.contains(QLatin1Char('/')) || galleryFiles.contains(photo.name)) {
            wanted.push_back(photo);
        }
    }
    syncPhotoFiles(wanted, true);
}

// Brings in the files of one vehicle's gallery after a notice. Passing false keeps the index
// entries of all the other photos, which are not in this short list.
void ServerStore::syncGallery(const QStringList& names)
{
    QStringList files;
    for (const QString& name : names) {
        files += ServerCatalog::galleryFiles(name);
    }
    if (files.isEmpty()) {
        return;
    }
    if (const std::optional<std::vector<ServerPhoto>> photos = m_catalog.photos(files)) {
        syncPhotoFiles(*photos, false);
    }
}

// Compares each listed photo with the local file by checksum and downloads those that are missing
// or differ. Local files that are not in the list are left on the disk; with everything set they
// only lose their index entry.
void ServerStore::syncPhotoFiles(const std::vector<ServerPhoto>& photos, bool everything)
{
    if (!QDir().mkpath(m_photoFolder)) {
        return;
    }
    // The checksums of the local files as last seen, so that an unchanged file is not read again at each open.
    std::map<QString, HashedFile> known = readHashIndex(m_hashIndex);
    // everything: the index is made again of these photos alone; otherwise they are updated in it.
    std::map<QString, HashedFile> seen = everything ? std::map<QString, HashedFile>{} : known;
    const QDir folder(m_photoFolder);
    for (const ServerPhoto& photo : photos) {
        // The index holds one file per line, so a name with a line feed would break it in two.
        if (!ServerCatalog::isPhotoPath(photo.name) || photo.name.contains(QLatin1Char('\n'))) {
            continue;
        }
        const QString path = folder.filePath(photo.name);
        std::optional<HashedFile> local = stamp(path);
        if (local) {
            const auto kept = known.find(photo.name);
            // Same size and same time of change: the kept checksum is taken as that of the file.
            // If either differs, the file is read in full; one that cannot be read gets an empty
            // checksum, which differs from the server's and leads to a download.
            if (kept != known.end() && kept->second.size == local->size && kept->second.modified == local->modified) {
                local->sha256 = kept->second.sha256;
            } else {
                local->sha256 = sha256OfFile(path).value_or(QString());
            }
        }
        if (!local || local->sha256 != photo.sha256) {
            downloadPhoto(photo.name);
            local = stamp(path);
            if (!local) {
                continue;
            }
            // The checksum recorded is that of the file on disk and not the one the server gave.
            // After a failed download the old file's checksum is kept, still differs next time,
            // and the download is tried again.
            local->sha256 = sha256OfFile(path).value_or(QString());
        }
        seen.insert_or_assign(photo.name, *local);
    }
    // Spares a write of the index when nothing changed, the usual case for a catalog opened again.
    if (seen != known) {
        writeHashIndex(m_hashIndex, seen);
    }
}

// The name is checked here as well because applyNotification passes the vehicle's photo field
// straight in, which may be empty. QSaveFile keeps the former picture until the new one is
// complete, and the folder is made first because gallery names contain one.
void ServerStore::downloadPhoto(const QString& name)
{
    if (!ServerCatalog::isPhotoPath(name)) {
        return;
    }
    const std::optional<QByteArray> bytes = m_catalog.photo(name);
    if (!bytes) {
        return;
    }
    const QString path = QDir(m_photoFolder).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size()) {
        file.commit();
    }
}

// False only when putPhoto failed, which callers treat as a lost server. No photo, an unchanged
// name, a name with a path in it and a file that cannot be opened all count as success, so the
// vehicle is still saved.
bool ServerStore::uploadPhoto(const VehicleRecord& before, const VehicleRecord& after)
{
    const QString name = after[VehicleField::Foto].value_or(QString());
    if (name.isEmpty() || before[VehicleField::Foto] == after[VehicleField::Foto] || !isBareFileName(name)) {
        return true;
    }
    QFile file(QDir(m_photoFolder).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // a name without its file: there is nothing to share
    }
    return m_catalog.putPhoto(name, file.readAll());
}

// Stops at the first photo the server does not take; those sent before it stay there.
bool ServerStore::uploadFiles(const QStringList& names)
{
    for (const QString& name : names) {
        QFile file(QDir(m_photoFolder).filePath(name));
        if (!ServerCatalog::isPhotoPath(name) || !file.open(QIODevice::ReadOnly)) {
            continue; // a name without its file: there is nothing to share
        }
        if (!m_catalog.putPhoto(name, file.readAll())) {
            return false;
        }
    }
    return true;
}

// True means that the change must be refused, and the operator has then already been told.
bool ServerStore::refuseOffline()
{
    if (m_online) {
        return false;
    }
    m_services.tell(kTitle, offlineText());
    return true;
}

// The notifier goes before the socket it watches is closed. m_keys and the document stay, for
// browsing and for matching rows at the next read. The operator is not told here; callers do that
// when a change of theirs was lost.
void ServerStore::goOffline(const QString& why)
{
    m_online = false;
    delete m_notifier.data();
    m_connection.close();
    m_reconnect.start();
    Q_EMIT connectionChanged(false, why);
}

// Runs on the timer until one attempt gets through both the connection and a full read.
// Notifications sent while this desk was away are lost, so the whole document is read again
// instead of catching up.
void ServerStore::tryReconnect()
{
    if (m_busy) {
        return;
    }
    QString why;
    // No password prompt here: it would otherwise come back every three seconds while the server
    // refuses the login.
    if (!connectToServer(false, why)) {
        return;
    }
    if (!readInto(m_session.CatalogDoc(), why)) {
        m_connection.close();
        return;
    }
    // m_online turns true before control returns to the event loop, where the readNotifications
    // queued by readInto runs; with it still false that call would do nothing.
    m_reconnect.stop();
    m_online = true;
    m_session.reloadedByStore();
    Q_EMIT connectionChanged(true, QString());
}

// Writes the vehicle's fields under the revision this desk last saw, and asks the operator when
// the server holds another one. Keep leaves the document as edited, Replace gives it other
// content, Removed says that the row is gone and Refuse that nothing was saved. The index is
// checked against m_keys, so a vehicle without a row is refused.
ServerStore::Verdict ServerStore::changed(int index, const VehicleRecord& before, const VehicleRecord& after)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return Verdict{Verdict::Kind::Refuse, {}, {}};
    }
    m_busy = true;
    Verdict verdict{Verdict::Kind::Refuse, {}, {}};
    // The picture goes first: another desk downloads it as soon as it hears of the row, so it has
    // to be there by then.
    if (uploadPhoto(before, after)) {
        Key& key = m_keys[static_cast<std::size_t>(index)];
        // The gallery of the other desk's version, once one was met: the fields written here leave it as it is.
        std::optional<QStringList> theirGallery;
        // A desk may change the vehicle again while the operator chooses: ask again with the newest version.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // With the key at revision 3 and the row at 5, this is a conflict: the key becomes 5,
            // and if the operator keeps this desk's version, the next attempt is made against 5.
            // After five conflicts in a row the verdict is still Refuse.
            const ServerCatalog::Outcome outcome = m_catalog.update(key.id, key.revision, after);
            if (outcome.status == ServerCatalog::Outcome::Status::Done) {
                key.revision = outcome.revision;
                verdict = Verdict{Verdict::Kind::Keep, {}, {}};
                // The row now has these fields beside the other desk's gallery. If the document
                // shows a different gallery, it must take theirs, or the two would disagree under
                // the same revision.
                if (theirGallery && *theirGallery != m_session.catalog().galleryNames(index)) {
                    verdict = Verdict{Verdict::Kind::Replace, after, theirGallery};
                }
                break;
            }
            if (outcome.status == ServerCatalog::Outcome::Status::Gone) {
                // This ends the life of the reference key, so the loop must be left without using
                // it again. The document drops the vehicle on the Removed verdict.
                m_keys.erase(m_keys.begin() + index);
                m_services.tell(kTitle,
                                QStringLiteral("Otro puesto borró este vehículo mientras se mostraba aquí; sus cambios "
                                               "no se guardaron y el vehículo ya no está en el catálogo."));
                verdict = Verdict{Verdict::Kind::Removed, {}, {}};
                break;
            }
            if (outcome.status == ServerCatalog::Outcome::Status::Failed) {
                goOffline(m_catalog.lastError());
                m_services.tell(kTitle, offlineText());
                break;
            }
            const ServerRecord& theirs = *outcome.theirs;
            key.revision = theirs.revision;
            theirGallery = ServerCatalog::galleryNames(theirs.gallery);
            if (m_services.chooseVersion(after, theirs) == ServerStoreServices::Choice::Theirs) {
                verdict = Verdict{Verdict::Kind::Replace, theirs.record, theirGallery};
                break;
            }
        }
    } else {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
    }
    finishChange();
    return verdict;
}

// Ends the section opened by m_busy = true. The call is queued and not direct, because the caller
// has still to act on the verdict, and a notice applied before that would meet a document that
// does not match m_keys.
void ServerStore::finishChange()
{
    m_busy = false;
    // Another desk's notification may have come in with this change's reply: libpq then took it off the socket, and
    // the socket notifier never fires for it. Looked for once the document holds this change.
    if (m_online) {
        QMetaObject::invokeMethod(this, &ServerStore::readNotifications, Qt::QueuedConnection);
    }
}

// Saves a new list of gallery names, with the fields of the document sent along. Fields and
// gallery share one revision, so a change to either at another desk makes the first update a
// conflict; what was changed there decides whether the list can still be written.
ServerStore::Verdict ServerStore::galleryChanged(int index, const QStringList& before, const QStringList& after)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return Verdict{Verdict::Kind::Refuse, {}, {}};
    }
    m_busy = true;
    QStringList added;
    for (const QString& name : after) {
        // Only names that are new in the list have files to send: from a, b to b, c just those of
        // c go out, and a new order or a removal sends none.
        if (!before.contains(name)) {
            added += ServerCatalog::galleryFiles(name);
        }
    }
    Verdict verdict{Verdict::Kind::Refuse, {}, {}};
    if (!uploadFiles(added)) {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
        finishChange();
        return verdict;
    }
    Key& key = m_keys[static_cast<std::size_t>(index)];
    const VehicleRecord mine = m_session.catalog().read(index);
    // The fields the row holds once the list is written.
    VehicleRecord fields = mine;
    ServerCatalog::Outcome outcome = m_catalog.update(key.id, key.revision, mine, after);
    if (outcome.status == ServerCatalog::Outcome::Status::Conflict &&
        ServerCatalog::galleryNames(outcome.theirs->gallery) == before) {
        // The other desk changed only the fields: the list goes over their version, nothing of theirs is lost.
        key.revision = outcome.theirs->revision;
        fields = outcome.theirs->record;
        // Tried once more only: if yet another change came in between, the outcome is again a
        // conflict and is handled as one below.
        outcome = m_catalog.update(key.id, key.revision, fields, after);
    }
    switch (outcome.status) {
    case ServerCatalog::Outcome::Status::Done:
        key.revision = outcome.revision;
        // When the other desk's fields were written back with the list, the document still shows
        // the old ones and has to take them over. If they are equal, it already matches the row.
        verdict = fields.values == mine.values ? Verdict{Verdict::Kind::Keep, {}, {}}
                                               : Verdict{Verdict::Kind::Replace, fields, after};
        break;
    case ServerCatalog::Outcome::Status::Conflict:
        key.revision = outcome.theirs->revision;
        m_services.tell(kTitle,
                        QStringLiteral("Otro puesto cambió las fotos de este vehículo al mismo tiempo, así que las de "
                                       "aquí no se guardaron. Ahora se muestran las suyas; repita el cambio si sigue "
                                       "queriéndolo."));
        verdict = Verdict{Verdict::Kind::Replace,
                          outcome.theirs->record,
                          ServerCatalog::galleryNames(outcome.theirs->gallery)};
        break;
    case ServerCatalog::Outcome::Status::Gone:
        m_keys.erase(m_keys.begin() + index);
        m_services.tell(kTitle,
                        QStringLiteral("Otro puesto borró este vehículo mientras se mostraba aquí; sus fotos no se "
                                       "guardaron y el vehículo ya no está en el catálogo."));
        verdict = Verdict{Verdict::Kind::Removed, {}, {}};
        break;
    case ServerCatalog::Outcome::Status::Failed:
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
        break;
    }
    finishChange();
    return verdict;
}

// For pictures whose files changed while the gallery list did not: all files of the given names
// are sent again, whether or not the server has them. False means that the server could not be
// reached or failed.
bool ServerStore::picturesChanged(int index, const QStringList& names)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return false;
    }
    m_busy = true;
    QStringList files;
    for (const QString& name : names) {
        files += ServerCatalog::galleryFiles(name);
    }
    bool kept = uploadFiles(files);
    if (kept) {
        // The row changes revision (nothing else) so that the other desks hear of it and fetch the pictures anew.
        Key& key = m_keys[static_cast<std::size_t>(index)];
        const ServerCatalog::Outcome outcome = m_catalog.update(key.id, key.revision, m_session.catalog().read(index));
        // On a conflict the key keeps its old revision on purpose: the other desk's notice then
        // still counts as newer in applyNotification and brings its version here.
        if (outcome.status == ServerCatalog::Outcome::Status::Done) {
            key.revision = outcome.revision;
        }
        // A conflict or a deletion is the other desk's to tell of; the pictures are on the server either way.
        kept = outcome.status != ServerCatalog::Outcome::Status::Failed;
    }
    if (!kept) {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
    }
    finishChange();
    return kept;
}

bool ServerStore::append(const VehicleRecord& record, int index)
{
    if (refuseOffline()) {
        return false;
    }
    // A new vehicle goes to the end, in the document as in m_keys. Any other position would shift
    // the vehicles against their keys.
    if (static_cast<std::size_t>(index) != m_keys.size()) {
        return false;
    }
    m_busy = true;
    std::optional<std::pair<qint64, int>> inserted;
    // Compared with an empty record, a photo name counts as changed, so the picture of a new
    // vehicle is sent. If that fails, no row is inserted and inserted stays empty, which covers
    // both failures below.
    if (uploadPhoto(VehicleRecord{}, record)) {
        inserted = m_catalog.insert(record);
    }
    finishChange();
    if (!inserted) {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
        return false;
    }
    // Runs before the readNotifications queued by finishChange, so notices are looked at with the
    // new id already known.
    m_keys.push_back({inserted->first, inserted->second});
    return true;
}

// Deletes the row only if it is still at the revision shown here. Keep means that the document may
// go on with the removal, and Replace that the vehicle stays with the other desk's content.
ServerStore::Verdict ServerStore::remove(int index)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return Verdict{Verdict::Kind::Refuse, {}, {}};
    }
    const Key key = m_keys[static_cast<std::size_t>(index)];
    m_busy = true;
    const ServerCatalog::Outcome outcome = m_catalog.remove(key.id, key.revision);
    finishChange();
    switch (outcome.status) {
    case ServerCatalog::Outcome::Status::Done:
    case ServerCatalog::Outcome::Status::Gone:
        // A row that another desk had already deleted counts as success, since the result is what
        // was wanted.
        m_keys.erase(m_keys.begin() + index);
        return Verdict{Verdict::Kind::Keep, {}, {}};
    case ServerCatalog::Outcome::Status::Conflict:
        // With the newer revision in the key, a second attempt to delete refers to the version the
        // operator has now seen.
        m_keys[static_cast<std::size_t>(index)].revision = outcome.theirs->revision;
        m_services.tell(kTitle,
                        QStringLiteral("Otro puesto cambió este vehículo desde que se mostró aquí, así que no se "
                                       "borró. Ahora se muestran sus cambios; bórrelo de nuevo si sigue queriendo."));
        return Verdict{Verdict::Kind::Replace,
                       outcome.theirs->record,
                       ServerCatalog::galleryNames(outcome.theirs->gallery)};
    case ServerCatalog::Outcome::Status::Failed:
        break;
    }
    goOffline(m_catalog.lastError());
    m_services.tell(kTitle, offlineText());
    return Verdict{Verdict::Kind::Refuse, {}, {}};
}

// The position is valid for m_keys and the document alike, until either gains or loses a vehicle;
// -1 when this desk has no such row.
int ServerStore::indexOf(qint64 id) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Called by the socket notifier and, queued, after reads and changes. It takes notifications until
// a round brings none, and leaves at once when the connection is lost or applying one put the
// store offline.
void ServerStore::readNotifications()
{
    // While a change is under way, finishChange looks again.
    if (m_busy || !m_online) {
        return;
    }
    // Reading a changed row may bring further notifications along, off the socket already: they are taken too.
    for (;;) {
        const std::vector<PgNotification> arrived = m_connection.takeNotifications();
        // The loss of the connection shows up when the socket is read, so it is tested after
        // taking the notifications and before an empty list is taken for "nothing new".
        if (!m_connection.isOpen()) {
            goOffline(QStringLiteral("Se perdió la conexión con el servidor."));
            return;
        }
        if (arrived.empty()) {
            return;
        }
        for (const PgNotification& note : arrived) {
            // This desk's own changes are already in the document, with their revision taken from
            // the reply, so their notices are skipped.
            if (!note.own && note.channel == QLatin1String(ServerCatalog::Channel)) {
                applyNotification(note.payload);
                if (!m_online) {
                    return;
                }
            }
        }
    }
}

// Brings one change of another desk into the document. The key in m_keys is adjusted first and the
// session is told afterwards, with the same index. A payload that cannot be parsed is ignored.
void ServerStore::applyNotification(const QString& payload)
{
    using Kind = ServerCatalog::Notice::Kind;
    std::optional<ServerCatalog::Notice> notice = ServerCatalog::parseNotice(payload);
    if (!notice) {
        return;
    }
    // The whole catalog was exchanged, so single rows mean nothing any more and everything is read
    // again.
    if (notice->kind == Kind::Replaced) {
        QString why;
        if (readInto(m_session.CatalogDoc(), why)) {
            m_session.reloadedByStore();
        }
        return;
    }
    const int index = indexOf(notice->id);
    if (notice->kind == Kind::Deleted) {
        if (index >= 0) {
            m_keys.erase(m_keys.begin() + index);
            m_session.applyRemoveFromElsewhere(index);
        }
        return;
    }
    // Drops what is already here. With the key at revision 4, a notice for 4 is ignored and one
    // for 5 is applied; an appended row that a full read has already brought in is not added
    // twice. A change to a row unknown here is ignored as well.
    if ((notice->kind == Kind::Changed &&
         (index < 0 || notice->revision <= m_keys[static_cast<std::size_t>(index)].revision)) ||
        (notice->kind == Kind::Appended && index >= 0)) {
        return;
    }
    // The row came with the notice unless it was too long for one.
    std::optional<ServerRecord> row = std::move(notice->row);
    if (!row && !m_catalog.read(notice->id, row)) {
        goOffline(m_catalog.lastError());
        return;
    }
    if (!row) {
        return; // deleted since; its own notice follows
    }
    // The pictures are fetched before the session hears of the vehicle, so that their files can be
    // found when it is shown.
    downloadPhoto(row->record[VehicleField::Foto].value_or(QString()));
    const QStringList gallery = ServerCatalog::galleryNames(row->gallery);
    syncGallery(gallery);
    if (index >= 0) {
        // The revision comes from the row and not from the notice: a row read separately may
        // already be newer, and the notices up to that revision are then skipped as known.
        m_keys[static_cast<std::size_t>(index)].revision = row->revision;
        m_session.applyChangeFromElsewhere(index, row->record, gallery);
    } else {
        m_keys.push_back({row->id, row->revision});
        m_session.applyAppendFromElsewhere(row->record, gallery);
    }
}
