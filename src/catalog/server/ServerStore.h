#pragma once

#include "CatalogStore.h"
#include "PgConnection.h"
#include "ServerAddress.h"
#include "ServerCatalog.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class CatalogSession;
class QSocketNotifier;

// What the server store needs of the operator (the windows give it; tests give a fake).
class ServerStoreServices
{
public:
    enum class Choice
    {
        // "Conservar los míos": the operator's version is written over the other desk's.
        Mine,
        // "Tomar los del otro puesto": the other desk's version stays and is shown.
        Theirs,
    };

    virtual ~ServerStoreServices() = default;
    // The password for address, asked of the operator (or taken from the keyring); nullopt when declined.
    virtual std::optional<QString> password(const ServerAddress& address) = 0;
    // The password worked: keep it (in the keyring) for the next start.
    virtual void keepPassword(const ServerAddress& address, const QString& password) = 0;
    // Another desk changed the vehicle since it was shown here: which version stays.
    virtual Choice chooseVersion(const VehicleRecord& mine, const ServerRecord& theirs) = 0;
    // Tells the operator why something was not done.
    virtual void tell(const QString& title, const QString& text) = 0;
};

// The catalog kept on a PostgreSQL server, behind the catalog session: at open the rows become the document every
// window reads; each change the session announces goes to the server in one transaction first, naming the revision
// it started from; the other desks' changes arrive by notification and are put into the document through the
// session. While the server is away, the document can still be browsed, changes are refused (never queued), and the
// store reconnects by itself and reads everything again.
class ServerStore : public QObject, public CatalogStore
{
    Q_OBJECT
public:
    ServerStore(ServerAddress address, CatalogSession& session, ServerStoreServices& services);
    ~ServerStore() override;

    const ServerAddress& address() const { return m_address; }
    bool online() const { return m_online; }
    // How often a lost server is tried again.
    void setReconnectInterval(int milliseconds) { m_reconnect.setInterval(milliseconds); }

    // Connects to the server (asking for the password when it wants one) without reading the catalog, which open()
    // then reads over this connection. False, with the Spanish reason in why, when it could not.
    bool connectNow(QString& why);
    // Logs another connection in to the same server with the login that worked here (for a long copy that must
    // not hold up this one). False, with the Spanish reason in why, when it could not.
    bool connectAnother(PgConnection& connection, QString& why);

    bool open(CGoXML& doc, const QString& catalogPath) override;
    Verdict changed(int index, const VehicleRecord& before, const VehicleRecord& after) override;
    bool append(const VehicleRecord& record, int index) override;
    Verdict remove(int index) override;
    Verdict galleryChanged(int index, const QStringList& before, const QStringList& after) override;
    bool picturesChanged(int index, const QStringList& names) override;

    // The catalog as a document text: one Vehiculo per row, its non-NULL fields in table order.
    static QString documentText(const std::vector<ServerRecord>& rows);

Q_SIGNALS:
    // The server went away (online false, why says how) or came back (the document was read again).
    void connectionChanged(bool online, const QString& why);

private:
    using Key = ServerCatalog::Key;

    bool connectToServer(bool mayAsk, QString& why);
    bool readInto(CGoXML& doc, QString& why);
    void syncPhotos(const QSet<QString>& galleryFiles);
    void syncPhotoFiles(const std::vector<ServerPhoto>& photos, bool everything);
    void syncGallery(const QStringList& names);
    void downloadPhoto(const QString& name);
    bool uploadPhoto(const VehicleRecord& before, const VehicleRecord& after);
    bool uploadFiles(const QStringList& names);
    void finishChange();
    void goOffline(const QString& why);
    void tryReconnect();
    void readNotifications();
    void applyNotification(const QString& payload);
    int indexOf(qint64 id) const;
    bool refuseOffline();

    ServerAddress m_address;
    CatalogSession& m_session;
    ServerStoreServices& m_services;
    PgConnection m_connection;
    ServerCatalog m_catalog;
    QString m_password;
    QString m_photoFolder;
    // Beside the catalog: the checksums of the photo files as last compared with the server's.
    QString m_hashIndex;
    // The rows of the document's records, by the same index.
    std::vector<Key> m_keys;
    bool m_online = false;
    // Set while a change goes to the server (a question to the operator may run the event loop meanwhile):
    // notifications wait until it is done.
    bool m_busy = false;
    QPointer<QSocketNotifier> m_notifier;
    QTimer m_reconnect;
};
