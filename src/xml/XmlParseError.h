#pragma once

#include <QString>

#include <cstdint>

// Why a document did not open: the parser's error code, its reason text, where
// parsing stopped and the source line there.
//
// Codes are libxml2's own numbers (xmlParserErrors: 4 "Document is empty",
// 76 tag mismatch, 1524 no such file...), except 89 also for an entity expansion
// that grows past the allowed size, and any code a stand-in parser reports.
struct XmlParseError
{
    std::int32_t errorCode = 0;
    QString reason;  // as the parser words it; libxml2's texts end with a line break
    int line = 0;    // 1-based; 0 when the error has no place in the source
    int linepos = 0; // 1-based column in characters; 0 when unknown
    QString srcText; // the source line where parsing stopped (a window of it when the line is very long)

    // The text of the operator's "XML Parse Error" box:
    // "Error loading XML" CRLF CRLF code CRLF reason "Line " line ", Position " linepos CRLF CRLF srcText CRLF.
    QString message() const;
};
