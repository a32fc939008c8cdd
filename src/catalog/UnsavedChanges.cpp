/*
 * Reduces five session signals to one flag: the three record changes raise it, saving and
 * reloading clear it.
 */
#include "UnsavedChanges.h"

#include "CatalogSession.h"

UnsavedChanges::UnsavedChanges(CatalogSession& session, QObject* parent)
    : QObject(parent)
{
    connect(&session, &CatalogSession::recordChanged, this, [this] { set(true); });
    connect(&session, &CatalogSession::recordInserted, this, [this] { set(true); });
    connect(&session, &CatalogSession::recordRemoved, this, [this] { set(true); });
    connect(&session, &CatalogSession::saved, this, [this] { set(false); });
    connect(&session, &CatalogSession::reloaded, this, [this] { set(false); });
}

void UnsavedChanges::set(bool changed)
{
    // A second edit in a row leaves the flag as it is, so listeners hear of real turns only.
    if (changed == m_documentChanged) {
        return;
    }
    m_documentChanged = changed;
    Q_EMIT documentChangedTo(changed);
}
