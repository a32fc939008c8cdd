/*
 * Maps two ProgIDs to new LibXml2Parser objects, and any other name to null. The comparison is
 * case-sensitive.
 */
#include "XmlParserRegistry.h"

#include "LibXml2Parser.h"

namespace {

class StandardRegistry : public XmlParserRegistry
{
public:
    std::unique_ptr<XmlParser> create(const QString& progId) const override
    {
        if (progId == QLatin1String("Msxml2.DOMDocument.3.0") || progId == QLatin1String("Msxml2.DOMDocument")) {
            return std::make_unique<LibXml2Parser>();
        }
        return nullptr;
    }
};

} // namespace

std::shared_ptr<const XmlParserRegistry> XmlParserRegistry::standard()
{
    // Made once, on the first call, and shared by all callers, which works because the registry
    // holds no state.
    static const auto registry = std::make_shared<const StandardRegistry>();
    return registry;
}
