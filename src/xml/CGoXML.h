#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ParseErrorReporter;
class XmlParserRegistry;

// The catalog's XML document object: one parsed document, addressed by
// element paths, with every failure turned into a plain result value.
//
// Paths: "/A/B[n]/C" (absolute) or "B[n]/C" (relative to the root element);
// a bracketed n keeps, under each parent, the n-th (0-based) element matched
// by that step. Anything else is a malformed path and gives the failure value.
//
// Null (no value) is std::nullopt; an empty element reads as an empty string.
//
// Paths longer than 8192 characters, or with an index beyond 32 bits, are malformed;
// a negative index selects nothing. Large child lists (the catalog's records) are
// indexed, so "/Catalogo/Vehiculo[i]/Marca" costs the same for every i.
//
// Text: reading an element gives all its descendant text and CDATA joined in
// document order (internal entities expanded); writing replaces all its children
// with one text node (none for an empty value). A value holding characters that an
// XML file cannot carry (control characters other than tab, line feed and carriage
// return; unpaired surrogates; U+FFFE, U+FFFF) is refused: False, nothing changed.
// So is whatever would keep the saved file from opening again: a value over 10 MB
// (UTF-8), a name over 50,000 bytes, an element nested deeper than 256 levels.
// Line breaks, carriage returns included, come back unchanged after Save and open.
//
// White space: the white space between elements stays in the document as text,
// just as the file had it, so Save keeps the file's own layout; reading an element
// that holds elements therefore includes it. Elements added here get none.
class CGoXML
{
public:
    // registry: which parser generations exist (default: generation 3, libxml2).
    // reporter: shows a failed parse when an open asks for it (may be null).
    // tempFolder: folder of the generation-1 string fallback's temporary file
    //             (default: the program folder).
    explicit CGoXML(ParseErrorReporter* reporter = nullptr,
                    std::shared_ptr<const XmlParserRegistry> registry = {},
                    QString tempFolder = {});
    ~CGoXML();
    CGoXML(const CGoXML&) = delete;
    CGoXML& operator=(const CGoXML&) = delete;

    // Serialized markup of the whole document. Throws RaisedError (ObjectNotSet) when no document is open.
    QString XML() const;
    // Declaration value: 0 "version", 1 "encoding", 2 "standalone". Null when absent or no document.
    std::optional<QString> XMLDocumentInfo(int xdiDesiredInfo) const;
    // Parser generation in force: 0 (none) to 3.
    int XMLParserVersion() const;
    // Markup of the first element the path selects; empty string on no match or failure.
    QString ReadNodeXML(const QString& strQueryString) const;

    // Chooses the parser generation (1, 2, 3, or 99 for the newest available). Returns it, 0 when none.
    int Initialize(int pavDesiredVersion);
    // Parses a file into a new document, replacing the current one. False on failure (the document is then
    // dropped; with bolVerboseError the reporter is shown the parse error). Throws RaisedError (ObjectNotSet)
    // when no parser generation is in force.
    bool OpenFromFile(const QString& strFileName, bool bolVerboseError);
    // As OpenFromFile, from text held in memory; the text is taken as Unicode whatever its declaration says.
    bool OpenFromString(const QString& strSource, bool bolVerboseError);

    // Number of nodes the path selects; 0 when none, -1 on failure (no document, malformed path).
    int NodeCount(const QString& strQueryString) const;
    // Text content of the first element the path selects; Null on no match or failure.
    std::optional<QString> ReadNode(const QString& strQueryString) const;
    // For every element the path selects, in document order, the text of its first child element named
    // strChildName (Null when it has none): what ReadNode gives for each "<path>[i]/<child>", in one pass.
    // Empty on failure (no document, malformed path or name).
    std::vector<std::optional<QString>> ReadChildTexts(const QString& strQueryString,
                                                       const QString& strChildName) const;
    // As ReadChildTexts for several child names in one pass: calls visit(i, texts) for the i-th selected element,
    // in document order, where texts[k] is the text of its first child named strChildNames[k] (Null when it has
    // none). The texts are views valid during the call only. False, with no call, on failure (no document,
    // malformed path or any name).
    bool ReadChildTexts(
        const QString& strQueryString,
        const QStringList& strChildNames,
        const std::function<void(std::size_t i, const std::vector<std::optional<QStringView>>& texts)>& visit) const;
    // As the one above, and besides: count is the number of strGrandchildName elements in the first child named
    // strCountedName of the i-th element (0 when it has none), found in the same walk over its children, and with
    // none of their texts read. strCountedName should not be one of strChildNames.
    bool ReadChildTexts(const QString& strQueryString,
                        const QStringList& strChildNames,
                        const QString& strCountedName,
                        const QString& strGrandchildName,
                        const std::function<void(std::size_t i,
                                                 const std::vector<std::optional<QStringView>>& texts,
                                                 int count)>& visit) const;
    // Attribute of the first element the path selects; Null when absent, on no match or failure.
    std::optional<QString> ReadAttribute(const QString& strQueryString, const QString& strAttributeName) const;
    // Removes the first element the path selects. False on no match or failure.
    bool DeleteNode(const QString& strQueryString);
    // Replaces the text of the first element the path selects. False (nothing created) on no match or failure.
    bool WriteNode(const QString& strQueryString, const QString& vntNewNodeValue);
    // Adds or replaces an attribute of the first element the path selects. False on no match or failure.
    bool
    WriteAttribute(const QString& strQueryString, const QString& strAttributeName, const QString& vntNewAttributeValue);
    // Puts the value into a CDATA section of the first element the path selects. False on no match, on an
    // element with two or more children, or on failure.
    bool WriteCDataSection(const QString& strQueryString, const QString& vntNewCDataValue);
    // Appends a new element: norRelationship 1 as last child of the first match, 0 as last child of its
    // parent. The value, when given, becomes its text; the attribute, when its value is given, is set on it.
    // False on failure (the element stays appended when only the attribute failed).
    bool InsertNode(const QString& strQueryString,
                    const QString& strNewNodeName,
                    const std::optional<QString>& vntNewNodeValue,
                    const QString& strNewAttributeName,
                    const std::optional<QString>& vntNewAttributeValue,
                    int norRelationship);
    // For each element the path selects, in document order (by its position among them): the markup of each of its
    // child elements whose name known does not list, in order. Elements without any are left out.
    std::vector<std::pair<std::size_t, QStringList>> ForeignChildrenXML(const QString& strQueryString,
                                                                        const QStringList& known) const;
    // Appends the element markup holds (one element, as ForeignChildrenXML gives it) as the last child of the first
    // element the path selects. False, nothing appended, on no match or markup that is not one element.
    bool AppendElementXML(const QString& strQueryString, const QString& markup);
    // Removes an attribute of the first element the path selects (True also when it was absent).
    bool DeleteAttribute(const QString& strQueryString, const QString& strAttributeName);

    // True when the document's current markup parses again; the document is untouched.
    bool Reparse() const;
    // The text without the characters a document cannot hold (control characters other than tab, line feed and
    // carriage return; unpaired surrogates; U+FFFE, U+FFFF): the writes refuse a value that holds any.
    static QString StorableText(const QString& text);

    // Writes the whole document to the file, atomically: on failure the old file stays as it was. False on
    // failure, including when no document is open.
    bool Save(const QString& strFileName);

private:
    friend class XmlRowBuilder;
    // Takes doc (a libxml2 document; null for none) as the document.
    void adoptDocument(struct _xmlDoc* doc);

    struct Impl;
    std::unique_ptr<Impl> d;
};
