#pragma once

#include "XmlParser.h"

#include <cstddef>
#include <functional>
#include <string>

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
    // The bytes of the source, read only when an error must show where it stopped.
    using Source = std::function<std::string()>;

    XmlDocument parse(const std::function<xmlDoc*(xmlParserCtxt*)>& read, const Source& source, bool tooLarge = false);
    bool checkEntities(xmlDoc* doc, const Source& source);
    bool validate(xmlDoc* doc, const Source& source);
    void fail(std::int32_t code, const QString& reason, int line, int column, const Source* source = nullptr);

    XmlParseError m_error;
};
