#pragma once

#include "XmlParser.h"

#include <cstddef>

// The parser object backed by libxml2. Every load is safe with outside input:
// no network, no external DTD or entity is ever read, entity references stay
// references (their replacement text is never spliced in from elsewhere), and a
// document whose entities would expand past MaxEntityExpansion characters, or
// that nests deeper than libxml2's limit of 256 elements, fails with a parse error.
//
// A document is validated only against a DTD wholly inside it (a DOCTYPE with an
// internal subset and no external identifier): one that breaks it fails to load.
// Documents without a DOCTYPE, or whose DOCTYPE points outside, are not validated.
//
// White space between elements is kept as text, so a saved document keeps the
// file's own layout.
class LibXml2Parser : public XmlParser
{
public:
    static constexpr std::size_t MaxEntityExpansion = 10'000'000;

    LibXml2Parser();

    XmlDocument loadFile(const QString& path) override;
    XmlDocument loadString(const QString& source) override;
    const XmlParseError& parseError() const override { return m_error; }

private:
    XmlDocument parse(const char* data, std::size_t size, const char* url, const char* encoding);
    bool checkEntities(xmlDoc* doc, const char* data, std::size_t size);
    bool validate(xmlDoc* doc, const char* data, std::size_t size);
    void fail(std::int32_t code, const QString& reason, int line, int column, const char* data, std::size_t size);

    XmlParseError m_error;
};
