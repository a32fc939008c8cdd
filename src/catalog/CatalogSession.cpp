#include "CatalogSession.h"

#include "CGoXML.h"
#include "CatalogPaths.h"
#include "SaveGuard.h"

CatalogSession::CatalogSession(QString programFolder, ParseErrorReporter* reporter)
    : m_programFolder(std::move(programFolder))
    , m_reporter(reporter)
{}

CatalogSession::~CatalogSession() = default;

CGoXML& CatalogSession::CatalogDoc()
{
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
    const bool opened = doc.OpenFromFile(CatalogPath, true);
    CurrentRecord = 0;
    Q_EMIT reloaded();
    return opened;
}

CatalogSession::SaveStatus CatalogSession::save()
{
    CGoXML& doc = CatalogDoc();
    if (catalog().count() < 0) {
        return SaveStatus::NoDocument;
    }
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
    const VehicleRecord before = records.read(index);
    const int written = records.writeBack(index, record);
    if (written > 0 && records.read(index).values != before.values) {
        Q_EMIT recordChanged(index);
    }
    return written;
}

VehicleCatalog::AppendResult CatalogSession::append(const VehicleRecord& record)
{
    VehicleCatalog records = catalog();
    const int countBefore = records.count();
    const VehicleCatalog::AppendResult appended = records.append(record);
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
    if (records.galleryNames(index) != before) {
        Q_EMIT recordChanged(index);
    }
    return true;
}

bool CatalogSession::remove(int index)
{
    if (!catalog().remove(index)) {
        return false;
    }
    Q_EMIT recordRemoved(index);
    return true;
}
