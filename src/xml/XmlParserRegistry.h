#pragma once

#include <QString>

#include <memory>

class XmlParser;

// Creates parser objects by their ProgID, the names by which the parser
// generations are probed ("Msxml2.DOMDocument.3.0") and created
// ("Msxml2.DOMDocument"). Tests pass their own to make generations exist or not.
class XmlParserRegistry
{
public:
    virtual ~XmlParserRegistry() = default;

    // A new parser object, or null when nothing answers to progId.
    virtual std::unique_ptr<XmlParser> create(const QString& progId) const = 0;

    // The installed parsers: generation 3 ("Msxml2.DOMDocument.3.0", created as
    // "Msxml2.DOMDocument"), backed by libxml2. Generations 2 and 1 do not exist.
    static std::shared_ptr<const XmlParserRegistry> standard();
};
