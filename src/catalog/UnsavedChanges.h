#pragma once

#include <QObject>

class CatalogSession;

// Whether the catalog's document holds changes its file does not: set by every change the session announces
// (a record written back with new texts, appended or removed), cleared when the document is saved or reopened.
class UnsavedChanges : public QObject
{
    Q_OBJECT
public:
    explicit UnsavedChanges(CatalogSession& session, QObject* parent = nullptr);

    // True while the document differs from the file it was opened from or last saved to.
    bool documentChanged() const { return m_documentChanged; }

Q_SIGNALS:
    // documentChanged() turned to the given value.
    void documentChangedTo(bool changed);

private:
    void set(bool changed);

    bool m_documentChanged = false;
};
