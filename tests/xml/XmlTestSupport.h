/*
 * Shared helpers for the XML tests: a parser registry and an error reporter that record what they
 * are asked, plus whole-file reading and writing and a sample catalog.
 */
#pragma once

#include "LibXml2Parser.h"
#include "ParseErrorReporter.h"
#include "XmlParserRegistry.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

// Parsers exist for the ProgIDs in `available`; every request is recorded.
class FakeRegistry : public XmlParserRegistry
{
public:
    explicit FakeRegistry(std::set<QString> available)
        : m_available(std::move(available))
    {}

    std::unique_ptr<XmlParser> create(const QString& progId) const override
    {
        // Recorded before the lookup, so ProgIDs that get no parser are listed too, repeats
        // included.
        requests.push_back(progId);
        if (m_available.count(progId) == 0) {
            return nullptr;
        }
        // An unset makeParser counts as false, and the real LibXml2Parser is used.
        return makeParser ? makeParser() : std::make_unique<LibXml2Parser>();
    }

    // Mutable because create is const in the interface.
    mutable QStringList requests;
    std::function<std::unique_ptr<XmlParser>()> makeParser;

private:
    std::set<QString> m_available;
};

class RecordingReporter : public ParseErrorReporter
{
public:
    // Keeps a copy, so tests can look at the error after the caller's own is gone.
    void showParseError(const XmlParseError& error) override { shown.push_back(error); }
    std::vector<XmlParseError> shown;
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncating in place keeps an existing file's permissions; a short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Three vehicles, with a non-vehicle child between them, a repeated field and an empty one.
inline const QString SmallCatalog =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<Catalogo>\n"
                   "  <Vehiculo><Codigo>A1</Codigo><Marca>Renault</Marca></Vehiculo>\n"
                   "  <Nota>aparte</Nota>\n"
                   "  <Vehiculo><Codigo>B2</Codigo><Marca>Mazda</Marca><Marca>Segunda</Marca></Vehiculo>\n"
                   "  <Vehiculo id=\"v3\"><Codigo>C3</Codigo><Marca/></Vehiculo>\n"
                   "</Catalogo>\n");
