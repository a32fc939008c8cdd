#include "ServerStore.h"

#include "CGoXML.h"
#include "CatalogSession.h"
#include "ServerLogin.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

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
    m_reconnect.setInterval(3000);
    connect(&m_reconnect, &QTimer::timeout, this, &ServerStore::tryReconnect);
}

ServerStore::~ServerStore()
{
    delete m_notifier.data();
}

QString ServerStore::documentText(const std::vector<ServerRecord>& rows)
{
    QString text;
    text.reserve(static_cast<qsizetype>(rows.size()) * 600 + 100);
    text += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Catalogo>");
    for (const ServerRecord& row : rows) {
        text += QLatin1String("<Vehiculo>");
        for (VehicleField field : VehicleRecord::fields()) {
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

bool ServerStore::connectToServer(bool mayAsk, QString& why)
{
    delete m_notifier.data();
    ServerLogin::AskPassword ask;
    if (mayAsk) {
        ask = [this](const ServerAddress& address) { return m_services.password(address); };
    }
    QString used;
    if (!ServerLogin::open(m_connection, m_address, m_password, ask, used, why)) {
        return false;
    }
    if (!m_catalog.prepare() || !m_catalog.listen()) {
        why = m_catalog.lastError();
        m_connection.close();
        return false;
    }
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

bool ServerStore::connectAnother(PgConnection& connection, QString& why)
{
    const ServerLogin::AskPassword ask = [this](const ServerAddress& address) { return m_services.password(address); };
    QString used;
    return ServerLogin::open(connection, m_address, m_password, ask, used, why);
}

bool ServerStore::readInto(CGoXML& doc, QString& why)
{
    std::vector<Key> keys;
    if (!m_catalog.readDocument(doc, keys)) {
        why = m_catalog.lastError();
        return false;
    }
    m_keys = std::move(keys);
    syncPhotos();
    return true;
}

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

void ServerStore::syncPhotos()
{
    const std::optional<std::vector<ServerPhoto>> photos = m_catalog.photos();
    if (!photos || !QDir().mkpath(m_photoFolder)) {
        return;
    }
    // The checksums of the local files as last seen, so that an unchanged file is not read again at each open.
    std::map<QString, HashedFile> known = readHashIndex(m_hashIndex);
    std::map<QString, HashedFile> seen;
    const QDir folder(m_photoFolder);
    for (const ServerPhoto& photo : *photos) {
        if (!isBareFileName(photo.name) || photo.name.contains(QLatin1Char('\n'))) {
            continue;
        }
        const QString path = folder.filePath(photo.name);
        std::optional<HashedFile> local = stamp(path);
        if (local) {
            const auto kept = known.find(photo.name);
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
            local->sha256 = sha256OfFile(path).value_or(QString());
        }
        seen.emplace(photo.name, *local);
    }
    if (seen != known) {
        writeHashIndex(m_hashIndex, seen);
    }
}

void ServerStore::downloadPhoto(const QString& name)
{
    if (!isBareFileName(name)) {
        return;
    }
    const std::optional<QByteArray> bytes = m_catalog.photo(name);
    if (!bytes) {
        return;
    }
    QSaveFile file(QDir(m_photoFolder).filePath(name));
    if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size()) {
        file.commit();
    }
}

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

bool ServerStore::refuseOffline()
{
    if (m_online) {
        return false;
    }
    m_services.tell(kTitle, offlineText());
    return true;
}

void ServerStore::goOffline(const QString& why)
{
    m_online = false;
    delete m_notifier.data();
    m_connection.close();
    m_reconnect.start();
    Q_EMIT connectionChanged(false, why);
}

void ServerStore::tryReconnect()
{
    if (m_busy) {
        return;
    }
    QString why;
    if (!connectToServer(false, why)) {
        return;
    }
    if (!readInto(m_session.CatalogDoc(), why)) {
        m_connection.close();
        return;
    }
    m_reconnect.stop();
    m_online = true;
    m_session.reloadedByStore();
    Q_EMIT connectionChanged(true, QString());
}

ServerStore::Verdict ServerStore::changed(int index, const VehicleRecord& before, const VehicleRecord& after)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return Verdict{Verdict::Kind::Refuse, {}};
    }
    m_busy = true;
    Verdict verdict{Verdict::Kind::Refuse, {}};
    if (uploadPhoto(before, after)) {
        Key& key = m_keys[static_cast<std::size_t>(index)];
        // A desk may change the vehicle again while the operator chooses: ask again with the newest version.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ServerCatalog::Outcome outcome = m_catalog.update(key.id, key.revision, after);
            if (outcome.status == ServerCatalog::Outcome::Status::Done) {
                key.revision = outcome.revision;
                verdict = Verdict{Verdict::Kind::Keep, {}};
                break;
            }
            if (outcome.status == ServerCatalog::Outcome::Status::Gone) {
                m_keys.erase(m_keys.begin() + index);
                m_services.tell(kTitle,
                                QStringLiteral("Otro puesto borró este vehículo mientras se mostraba aquí; sus cambios "
                                               "no se guardaron y el vehículo ya no está en el catálogo."));
                verdict = Verdict{Verdict::Kind::Removed, {}};
                break;
            }
            if (outcome.status == ServerCatalog::Outcome::Status::Failed) {
                goOffline(m_catalog.lastError());
                m_services.tell(kTitle, offlineText());
                break;
            }
            const ServerRecord& theirs = *outcome.theirs;
            key.revision = theirs.revision;
            if (m_services.chooseVersion(after, theirs) == ServerStoreServices::Choice::Theirs) {
                verdict = Verdict{Verdict::Kind::Replace, theirs.record};
                break;
            }
        }
    } else {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
    }
    m_busy = false;
    if (m_pending) {
        QMetaObject::invokeMethod(this, &ServerStore::readNotifications, Qt::QueuedConnection);
    }
    return verdict;
}

bool ServerStore::append(const VehicleRecord& record, int index)
{
    if (refuseOffline()) {
        return false;
    }
    if (static_cast<std::size_t>(index) != m_keys.size()) {
        return false;
    }
    m_busy = true;
    std::optional<std::pair<qint64, int>> inserted;
    if (uploadPhoto(VehicleRecord{}, record)) {
        inserted = m_catalog.insert(record);
    }
    m_busy = false;
    if (!inserted) {
        goOffline(m_catalog.lastError());
        m_services.tell(kTitle, offlineText());
        return false;
    }
    m_keys.push_back({inserted->first, inserted->second});
    return true;
}

ServerStore::Verdict ServerStore::remove(int index)
{
    if (refuseOffline() || index < 0 || static_cast<std::size_t>(index) >= m_keys.size()) {
        return Verdict{Verdict::Kind::Refuse, {}};
    }
    const Key key = m_keys[static_cast<std::size_t>(index)];
    const ServerCatalog::Outcome outcome = m_catalog.remove(key.id, key.revision);
    switch (outcome.status) {
    case ServerCatalog::Outcome::Status::Done:
    case ServerCatalog::Outcome::Status::Gone:
        m_keys.erase(m_keys.begin() + index);
        return Verdict{Verdict::Kind::Keep, {}};
    case ServerCatalog::Outcome::Status::Conflict:
        m_keys[static_cast<std::size_t>(index)].revision = outcome.theirs->revision;
        m_services.tell(kTitle,
                        QStringLiteral("Otro puesto cambió este vehículo desde que se mostró aquí, así que no se "
                                       "borró. Ahora se muestran sus cambios; bórrelo de nuevo si sigue queriendo."));
        return Verdict{Verdict::Kind::Replace, outcome.theirs->record};
    case ServerCatalog::Outcome::Status::Failed:
        break;
    }
    goOffline(m_catalog.lastError());
    m_services.tell(kTitle, offlineText());
    return Verdict{Verdict::Kind::Refuse, {}};
}

int ServerStore::indexOf(qint64 id) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ServerStore::readNotifications()
{
    if (m_busy) {
        m_pending = true;
        return;
    }
    m_pending = false;
    if (!m_online) {
        return;
    }
    const std::vector<PgNotification> arrived = m_connection.takeNotifications();
    if (!m_connection.isOpen()) {
        goOffline(QStringLiteral("Se perdió la conexión con el servidor."));
        return;
    }
    for (const PgNotification& note : arrived) {
        if (!note.own && note.channel == QLatin1String(ServerCatalog::Channel)) {
            applyNotification(note.payload);
        }
    }
}

void ServerStore::applyNotification(const QString& payload)
{
    using Kind = ServerCatalog::Notice::Kind;
    std::optional<ServerCatalog::Notice> notice = ServerCatalog::parseNotice(payload);
    if (!notice) {
        return;
    }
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
    downloadPhoto(row->record[VehicleField::Foto].value_or(QString()));
    if (index >= 0) {
        m_keys[static_cast<std::size_t>(index)].revision = row->revision;
        m_session.applyChangeFromElsewhere(index, row->record);
    } else {
        m_keys.push_back({row->id, row->revision});
        m_session.applyAppendFromElsewhere(row->record);
    }
}
