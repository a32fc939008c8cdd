/*
 * Answers what a server login or the store needs from the operator: a password, the choice between
 * two versions of a record, a warning to read. The first request for an account tries the keyring
 * and any later one goes straight to the password box, so a kept password that the server refused
 * is not offered again and again. The accounts tried are remembered for the life of this object.
 */
#include "QtServerServices.h"

#include "settings/Keyring.h"
#include "MessageBox.h"
#include "frmConflicto.h"

#include <QApplication>
#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

QtServerServices::QtServerServices(MessageBox& messages, Keyring& keyring)
    : m_messages(messages)
    , m_keyring(keyring)
{}

std::optional<QString> QtServerServices::password(const ServerAddress& address)
{
    const QString account = address.keyringAccount();
    if (!m_triedKeyring.contains(account)) {
        // Marked before the wait, because the loop below runs events: a second request for the
        // account meanwhile goes to the password box.
        m_triedKeyring.insert(account);
        // The keyring answers through the event loop; a keyring that never answers must not hang the start.
        std::optional<Keyring::Entry> entry;
        QEventLoop loop;
        m_keyring.readPassword(account, [&entry, &loop](Keyring::Entry answer) {
            entry = std::move(answer);
            loop.quit();
        });
        // The answer may already have come during readPassword, and a quit sent before exec would
        // not end the loop; so it waits only when there is no answer yet, for at most 10 seconds.
        if (!entry) {
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (entry && entry->result == Keyring::Result::Ok && !entry->password.isEmpty()) {
            return entry->password;
        }
    }
    bool ok = false;
    const QString typed = QInputDialog::getText(QApplication::activeWindow(),
                                                QStringLiteral("Catálogo del servidor"),
                                                QStringLiteral("Contraseña de %1:").arg(address.display()),
                                                QLineEdit::Password,
                                                QString(),
                                                &ok);
    // Cancelling gives no value, while accepting an empty field gives an empty password; the two
    // are different answers.
    if (!ok) {
        return std::nullopt;
    }
    return typed;
}

void QtServerServices::keepPassword(const ServerAddress& address, const QString& password)
{
    // The outcome is ignored: a password that could not be kept is not reported to the operator.
    m_keyring.writePassword(address.keyringAccount(), password, [](Keyring::Result) {});
}

ServerStoreServices::Choice QtServerServices::chooseVersion(const VehicleRecord& mine, const ServerRecord& theirs)
{
    frmConflicto window(mine, theirs.record, theirs.changedBy, theirs.changedAt, QApplication::activeWindow());
    window.exec();
    return window.keepMine() ? Choice::Mine : Choice::Theirs;
}

void QtServerServices::tell(const QString& title, const QString& text)
{
    m_messages.warning(title, text);
}
