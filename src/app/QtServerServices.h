#pragma once

#include "ServerStore.h"

#include <QSet>

class Keyring;
class MessageBox;

// The server store's questions and messages, in the program's windows: the password from the desktop's keyring
// (as for publishing) or typed in a password box, the conflict window, warning boxes.
class QtServerServices : public ServerStoreServices
{
public:
    QtServerServices(MessageBox& messages, Keyring& keyring);

    std::optional<QString> password(const ServerAddress& address) override;
    void keepPassword(const ServerAddress& address, const QString& password) override;
    Choice chooseVersion(const VehicleRecord& mine, const ServerRecord& theirs) override;
    void tell(const QString& title, const QString& text) override;

private:
    MessageBox& m_messages;
    Keyring& m_keyring;
    // Accounts whose kept password was tried already: the next ask is the operator's.
    QSet<QString> m_triedKeyring;
};
