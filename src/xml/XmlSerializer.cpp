/*
 * Writes a document or a single node through libxml2's save context into a Sink. All output goes
 * through save(), which connects writeToSink() as the write callback and gathers failures from the
 * sink, the tree writer and the close. The XML declaration comes either from libxml2 or from
 * declaration(), not from both, so that it reads as the document had it. The two markup functions
 * collect UTF-8 in a string and turn it into a QString, which is null on failure.
 */
#include "XmlSerializer.h"

#include <libxml/xmlsave.h>

#include <string>

namespace XmlSerializer {

namespace {

// State passed through libxml2's void pointer. It lives on the stack of save(), which closes the
// context before returning.
struct Output
{
    const Sink* sink;
    bool failed = false;
};

int writeToSink(void* context, const char* data, int size)
{
    auto* out = static_cast<Output*>(context);
    // Once the sink has refused a piece it is not called again, even if libxml2 still flushes
    // more. Returning -1 reports the write error to libxml2.
    if (!out->failed && size > 0 && !(*out->sink)(data, static_cast<std::size_t>(size))) {
        out->failed = true;
    }
    return out->failed ? -1 : size;
}

// Serializes doc (or only node) through sink in encoding; false on any failure.
bool save(xmlDoc* doc, xmlNode* node, const char* encoding, int options, const Sink& sink)
{
    Output out{&sink};
    xmlSaveCtxt* ctxt = xmlSaveToIO(writeToSink, nullptr, &out, encoding, options);
    if (ctxt == nullptr) {
        return false;
    }
    const long written = node != nullptr ? xmlSaveTree(ctxt, node) : xmlSaveDoc(ctxt, doc);
    // Closing flushes what libxml2 still buffers, so the sink may fail only here; out.failed must
    // be read after it.
    const int closed = xmlSaveClose(ctxt);
    return written >= 0 && closed >= 0 && !out.failed;
}

// The declaration as the document had it, or empty when it had none.
std::string declaration(const xmlDoc* doc)
{
    // In libxml2, standalone is -1 without a declaration and -2 for a declaration that has no
    // standalone attribute. So -2 passes through here and adds neither "yes" nor "no" below.
    if (doc->standalone == -1) {
        return {};
    }
    std::string decl = "<?xml version=\"";
    decl += doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
    decl += '"';
    if (doc->encoding != nullptr) {
        decl += " encoding=\"";
        decl += reinterpret_cast<const char*>(doc->encoding);
        decl += '"';
    }
    if (doc->standalone == 0) {
        decl += " standalone=\"no\"";
    } else if (doc->standalone == 1) {
        decl += " standalone=\"yes\"";
    }
    decl += "?>\n";
    return decl;
}

} // namespace

bool writeDocument(xmlDoc* doc, const Sink& sink)
{
    if (doc->standalone != -1 && doc->encoding != nullptr) {
        // libxml2 writes the declaration itself, in the encoding it names.
        return save(doc, nullptr, reinterpret_cast<const char*>(doc->encoding), 0, sink);
    }
    // Reached when there is no declaration or it names no encoding. The body is written as UTF-8
    // with libxml2's declaration turned off, since that one would name an encoding the document
    // did not.
    const std::string decl = declaration(doc);
    if (!decl.empty() && !sink(decl.data(), decl.size())) {
        return false;
    }
    return save(doc, nullptr, "UTF-8", XML_SAVE_NO_DECL, sink);
}

QString documentMarkup(xmlDoc* doc)
{
    // The declaration keeps its encoding name although the result is Unicode text: a document
    // declared ISO-8859-1 still says so here.
    std::string text = declaration(doc);
    const Sink sink = [&](const char* data, std::size_t size) {
        text.append(data, size);
        return true;
    };
    if (!save(doc, nullptr, "UTF-8", XML_SAVE_NO_DECL, sink)) {
        return {};
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString nodeMarkup(xmlNode* node)
{
    std::string text;
    const Sink sink = [&](const char* data, std::size_t size) {
        text.append(data, size);
        return true;
    };
    // With a node given, save() writes that subtree and leaves its doc argument unused.
    if (!save(node->doc, node, "UTF-8", XML_SAVE_NO_DECL, sink)) {
        return {};
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace XmlSerializer
