#pragma once

#include <QString>

#include <libxml/tree.h>

#include <cstddef>
#include <functional>

// Turns documents back into markup. Nothing is re-indented: the document's own
// text, white space included, is written as it stands.
namespace XmlSerializer {

// Receives output in pieces; returns false to stop the output as failed.
using Sink = std::function<bool(const char* data, std::size_t size)>;

// Writes doc as its file holds it: encoded as its declaration names (UTF-8 when it
// names none), with the declaration as it was, or without one when it had none.
// False when the output failed or the encoding cannot be written.
bool writeDocument(xmlDoc* doc, const Sink& sink);

// Markup of the whole document as text, the declaration as it was.
QString documentMarkup(xmlDoc* doc);

// Markup of one node.
QString nodeMarkup(xmlNode* node);

} // namespace XmlSerializer
