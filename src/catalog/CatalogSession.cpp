#include "CatalogSession.h"

#include "CGoXML.h"
#include "CatalogPaths.h"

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
    return opened;
}

CatalogSession::SaveStatus CatalogSession::save()
{
    CGoXML& doc = CatalogDoc();
    if (catalog().count() < 0) {
        return SaveStatus::NoDocument;
    }
    return doc.Save(CatalogPath) ? SaveStatus::Saved : SaveStatus::WriteFailed;
}
