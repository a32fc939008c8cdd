#pragma once

#include "XmlDocument.h"
#include "XmlParseError.h"

#include <QString>

// One parser object, as a parser generation creates it. Each load parses a
// whole document; a failed load leaves parseError() describing it.
class XmlParser
{
public:
    virtual ~XmlParser() = default;

    // Parses the file. Returns the document, or null on failure.
    virtual XmlDocument loadFile(const QString& path) = 0;
    // Parses text held in memory, taken as Unicode whatever its declaration names. Null on failure.
    virtual XmlDocument loadString(const QString& source) = 0;
    // The last failed load (errorCode 0 before any failure).
    virtual const XmlParseError& parseError() const = 0;
};
