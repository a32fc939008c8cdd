#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CGoXML;

// Makes a document of rows directly, with no markup to write and parse: <root><row><field>text</field>…</row>…
// </root>, the very document a parse of that markup gives (no white space between elements, one text node in each
// field that has text). For a large table read from elsewhere, where writing the markup only to parse it again
// would cost twice.
class XmlRowBuilder
{
public:
    // fields: the element names of a row's fields, by number.
    XmlRowBuilder(const QString& root, const QString& row, const QStringList& fields);
    ~XmlRowBuilder();
    XmlRowBuilder(const XmlRowBuilder&) = delete;
    XmlRowBuilder& operator=(const XmlRowBuilder&) = delete;

    // Starts the next row.
    void addRow();
    // Adds field number k to the row, after those added before, with the UTF-8 text (empty: an empty element). The
    // text must be valid UTF-8 holding only characters a document can hold (see CGoXML::StorableText).
    void addField(int k, const char* utf8, qsizetype length);
    // Replaces doc's document with the one built (version 1.0, declared UTF-8). False when memory ran out while
    // building: doc then has no document.
    bool finish(CGoXML& doc);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
