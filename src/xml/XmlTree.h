#pragma once

#include <QString>

#include <libxml/tree.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Small helpers over libxml2 trees shared by the document store.
namespace XmlTree {

// Appends the text of the node list starting at first, with its descendants: text
// and CDATA in document order, internal entity references by their replacement text.
void appendText(const xmlNode* first, std::string& out);

// Text content of an element or attribute (see appendText).
QString textContent(const xmlNode* node);

// True when node's name as written ("prefix:local" or "local") equals qname.
bool nameIs(const xmlNode* node, std::string_view qname);

// The node's name as written ("prefix:local" or "local").
std::string qualifiedName(const xmlNode* node);

// The attribute of element named qname (as written), or null.
xmlAttr* findAttribute(const xmlNode* element, std::string_view qname);

// True when node has an element among its children.
bool hasElementChild(const xmlNode* node);

// Limits of libxml2's parser (without its "huge" option): a document beyond them would
// not open again, so nothing beyond them is written into one.
constexpr qsizetype MaxValueBytes = 10'000'000; // one text, CDATA section or attribute value
constexpr std::size_t MaxNameBytes = 50'000;
constexpr int MaxDepth = 256; // the root element is at depth 1

// True when every character of text may appear in an XML 1.0 document (no control
// characters but tab, line feed and carriage return; no unpaired surrogates; no U+FFFE/U+FFFF).
bool isXmlText(const QString& text);
// text without the characters isXmlText refuses (the same string when it has none).
QString withoutNonXmlCharacters(const QString& text);

// The UTF-8 of text when a document can hold it as a value (isXmlText, at most MaxValueBytes).
std::optional<QByteArray> storableValue(const QString& text);

// True when name is an XML name (as element and attribute names must be) of at most MaxNameBytes.
bool isXmlName(std::string_view name);

// Depth of node: 1 for the root element, 0 for the document.
int depth(const xmlNode* node);

// Characters that entity references add to the texts of doc, counted up to just past limit;
// *where gets the reference that crossed the limit. Documents without a DTD add none.
std::size_t entityExpansion(const xmlDoc* doc, std::size_t limit, const xmlNode** where);

} // namespace XmlTree
