/*
 * Keeps the open catalog document in step with an optional store and tells listeners what changed.
 * Edits to a record or gallery go into the document first; the store's verdict then keeps, undoes
 * or replaces them, or removes the record. Appending and removing ask the store first. The methods
 * for changes from elsewhere update the document without consulting the store. Where both signals
 * are sent, the plain record signal goes out before changedElsewhere.
 */
#include "CatalogSession.h"

#include "CGoXML.h"
#include "CatalogPaths.h"
#include "CatalogStore.h"
#include "SaveGuard.h"

CatalogSession::CatalogSession(QString programFolder, ParseErrorReporter* reporter)
    : m_programFolder(std::move(programFolder))
    , m_reporter(reporter)
{}

CatalogSession::~CatalogSession() = default;

CGoXML& CatalogSession::CatalogDoc()
{
    // Made on first use; later calls return the same document.
    if (!m_doc) {
        m_doc = std::make_unique<CGoXML>(m_reporter, nullptr, m_programFolder);
    }
    return *m_doc;
}

bool CatalogSession::open()
{
    CatalogPath = CatalogPaths::catalogFile(m_programFolder);
    CGoXML& doc = CatalogDoc();
    doc.Initialize(99);
    const bool opened = m_store != nullptr ? m_store->open(doc, CatalogPath) : doc.OpenFromFile(CatalogPath, true);
    // The reset and the signal happen even when opening failed, so a listener of reloaded() cannot
    // assume that there are records.
    CurrentRecord = 0;
    Q_EMIT reloaded();
    return opened;
}

CatalogSession::SaveStatus CatalogSession::save()
{
    CGoXML& doc = CatalogDoc();
    // A negative count means there is no document, which differs from an empty catalog with count
    // 0, and is reported before the guard is asked.
    if (catalog().count() < 0) {
        return SaveStatus::NoDocument;
    }
    // The guard runs right before the file is overwritten and can still stop the save.
    if (m_saveGuard != nullptr && !m_saveGuard->beforeSave(CatalogPath)) {
        return SaveStatus::Cancelled;
    }
    if (!doc.Save(CatalogPath)) {
        return SaveStatus::WriteFailed;
    }
    Q_EMIT saved();
    return SaveStatus::Saved;
}

int CatalogSession::writeBack(int index, const VehicleRecord& record)
{
    VehicleCatalog records = catalog();
    // Read before writing: it serves both to detect a real change and to undo the write if the
    // store refuses.
    const VehicleRecord before = records.read(index);
    const int written = records.writeBack(index, record);
    if (written == 0) {
        return written;
    }
    // Read back instead of using the argument, so the comparison and the store see what the
    // document really holds. Equal values end here, with no signal and no call to the store.
    const VehicleRecord after = records.read(index);
    if (after.values == before.values) {
        return written;
    }
    if (m_store == nullptr) {
        Q_EMIT recordChanged(index);
        return written;
    }
    const CatalogStore::Verdict verdict = m_store->changed(index, before, after);
    switch (verdict.kind) {
    case CatalogStore::Verdict::Kind::Keep:
        Q_EMIT recordChanged(index);
        return written;
    case CatalogStore::Verdict::Kind::Refuse:
        // No signal is needed: none was sent for the write that is being undone.
        records.writeBack(index, before);
        return 0;
    case CatalogStore::Verdict::Kind::Replace:
        records.writeBack(index, verdict.replacement);
        if (verdict.replacementGallery) {
            records.setGalleryNames(index, *verdict.replacementGallery);
        }
        Q_EMIT recordChanged(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Replaced);
        return written;
    case CatalogStore::Verdict::Kind::Removed:
        records.remove(index);
        Q_EMIT recordRemoved(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Removed);
        // Zero although fields were written above, because the record no longer exists.
        return 0;
    }
    return written;
}

VehicleCatalog::AppendResult CatalogSession::append(const VehicleRecord& record)
{
    VehicleCatalog records = catalog();
    const int countBefore = records.count();
    // The store is asked only when the document has room, so it is not given a record that the
    // document would then turn down for being full. Without a document, or when full,
    // records.append() decides alone.
    if (m_store != nullptr && countBefore >= 0 && countBefore < VehicleCatalog::MaxRecords &&
        !m_store->append(record, countBefore)) {
        VehicleCatalog::AppendResult refused;
        // The last existing record: 4 when there are five, -1 when the catalog is empty.
        refused.index = countBefore - 1;
        refused.refusedByStore = true;
        return refused;
    }
    const VehicleCatalog::AppendResult appended = records.append(record);
    // Announced only when the count really grew by one.
    if (!appended.refusedFull && countBefore >= 0 && records.count() == countBefore + 1) {
        Q_EMIT recordInserted(appended.index);
    }
    return appended;
}

bool CatalogSession::setGallery(int index, const QStringList& names)
{
    VehicleCatalog records = catalog();
    const QStringList before = records.galleryNames(index);
    if (!records.setGalleryNames(index, names)) {
        return false;
    }
    const QStringList after = records.galleryNames(index);
    if (after == before) {
        return true;
    }
    if (m_store == nullptr) {
        Q_EMIT recordChanged(index);
        return true;
    }
    const CatalogStore::Verdict verdict = m_store->galleryChanged(index, before, after);
    switch (verdict.kind) {
    case CatalogStore::Verdict::Kind::Keep:
        Q_EMIT recordChanged(index);
        return true;
    case CatalogStore::Verdict::Kind::Refuse:
        records.setGalleryNames(index, before);
        return false;
    case CatalogStore::Verdict::Kind::Replace:
        records.writeBack(index, verdict.replacement);
        // Without a gallery in the verdict the old names return. As they differ from the new ones,
        // the comparison below then gives false; true means the caller's names survived the
        // replacement.
        records.setGalleryNames(index, verdict.replacementGallery.value_or(before));
        Q_EMIT recordChanged(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Replaced);
        return records.galleryNames(index) == after;
    case CatalogStore::Verdict::Kind::Removed:
        records.remove(index);
        Q_EMIT recordRemoved(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Removed);
        return false;
    }
    return true;
}

bool CatalogSession::galleryPicturesChanged(int index, const QStringList& names)
{
    // Without a store or without names there is nothing to pass on, and that counts as success.
    return m_store == nullptr || names.isEmpty() || m_store->picturesChanged(index, names);
}

bool CatalogSession::remove(int index)
{
    // The range check keeps a bad index away from the store; catalog().remove() below still gets
    // to judge it.
    if (m_store != nullptr && index >= 0 && index < catalog().count()) {
        const CatalogStore::Verdict verdict = m_store->remove(index);
        if (verdict.kind == CatalogStore::Verdict::Kind::Refuse) {
            return false;
        }
        // The store answered with other contents instead of deleting: the record stays, takes
        // those contents, and the caller gets false. Keep and Removed both fall through to the
        // removal below.
        if (verdict.kind == CatalogStore::Verdict::Kind::Replace) {
            catalog().writeBack(index, verdict.replacement);
            if (verdict.replacementGallery) {
                catalog().setGalleryNames(index, *verdict.replacementGallery);
            }
            Q_EMIT recordChanged(index);
            Q_EMIT changedElsewhere(index, Elsewhere::Replaced);
            return false;
        }
    }
    if (!catalog().remove(index)) {
        return false;
    }
    Q_EMIT recordRemoved(index);
    return true;
}

void CatalogSession::applyChangeFromElsewhere(int index,
                                              const VehicleRecord& record,
                                              const std::optional<QStringList>& gallery)
{
    VehicleCatalog records = catalog();
    const VehicleRecord before = records.read(index);
    const QStringList galleryBefore = records.galleryNames(index);
    records.writeBack(index, record);
    if (gallery && *gallery != galleryBefore) {
        records.setGalleryNames(index, *gallery);
    }
    // Compares the document before and after, so an incoming change that matches what is already
    // held sends no signals.
    if (records.read(index).values != before.values || records.galleryNames(index) != galleryBefore) {
        Q_EMIT recordChanged(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Changed);
    }
}

void CatalogSession::applyAppendFromElsewhere(const VehicleRecord& record, const QStringList& gallery)
{
    VehicleCatalog records = catalog();
    const int countBefore = records.count();
    const VehicleCatalog::AppendResult appended = records.append(record);
    if (!appended.refusedFull && countBefore >= 0 && records.count() == countBefore + 1) {
        if (!gallery.isEmpty()) {
            records.setGalleryNames(appended.index, gallery);
        }
        // Updated before the signals so that their receivers see the new count: 7 records become
        // 8.
        RecordCount = static_cast<qint16>(countBefore + 1);
        Q_EMIT recordInserted(appended.index);
        Q_EMIT changedElsewhere(appended.index, Elsewhere::Appended);
    }
}

void CatalogSession::applyRemoveFromElsewhere(int index)
{
    // If the document refuses the index, the count stays and nothing is announced.
    if (catalog().remove(index)) {
        RecordCount = static_cast<qint16>(catalog().count());
        Q_EMIT recordRemoved(index);
        Q_EMIT changedElsewhere(index, Elsewhere::Removed);
    }
}

void CatalogSession::reloadedByStore()
{
    // Only the count is refreshed; CurrentRecord keeps its value, whereas open() sets it to 0.
    RecordCount = static_cast<qint16>(catalog().count());
    Q_EMIT reloaded();
}
