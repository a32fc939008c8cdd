/*
 * Loads XML through libxml2, from a file or from text in memory, and hands back an owned document,
 * or null with the details left in m_error. Both loaders give parse two callables: one runs the
 * read, the other yields the raw bytes again so that an error can quote its source line. parse
 * then applies the entity expansion limit and after it the validation against an internal DTD; a
 * document that fails either is dropped. parse resets the error at its start, and fail fills it
 * in.
 */
#include "LibXml2Parser.h"

#include "XmlTree.h"

#include <QFile>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Never XML_PARSE_NOENT, DTDLOAD, DTDVALID or DTDATTR: each would read external files.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

// Longest source text put in a report; a window around the error of longer lines.
constexpr qsizetype MaxSourceText = 200;

// Frees the context alone; the document a read returns is separate and outlives it in XmlDocument.
struct ParserContextFree
{
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

struct ValidContextFree
{
    void operator()(xmlValidCtxt* ctxt) const { xmlFreeValidCtxt(ctxt); }
};

// Owns one descriptor and closes it at scope exit; the negative value of a failed open is left
// alone. Copying is disabled because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// libxml2's code and wording for the I/O errors an open can meet.
struct IoError
{
    std::int32_t code;
    const char* text;
};

// The value is an errno from a failed call, or one loadFile picks itself for a directory or
// special file. Values outside the table become XML_IO_UNKNOWN.
IoError ioError(int error)
{
    switch (error) {
    case ENOENT:
        return {XML_IO_ENOENT, "No such file or directory"};
    case EACCES:
        return {XML_IO_EACCES, "Permission denied"};
    case EPERM:
        return {XML_IO_EPERM, "Operation not permitted"};
    case EISDIR:
        return {XML_IO_EISDIR, "Is a directory"};
    case ENOTDIR:
        return {XML_IO_ENOTDIR, "Not a directory"};
    case ENAMETOOLONG:
        return {XML_IO_ENAMETOOLONG, "File name too long"};
    case EFBIG:
        return {XML_IO_EFBIG, "File too large"};
    case EINVAL:
        return {XML_IO_EINVAL, "Invalid argument"};
    case EIO:
        return {XML_IO_EIO, "Input/output error"};
    case EMFILE:
        return {XML_IO_EMFILE, "Too many open files"};
    case ENFILE:
        return {XML_IO_ENFILE, "Too many open files in system"};
    case ENOMEM:
        return {XML_IO_ENOMEM, "Not enough space"};
    default:
        return {XML_IO_UNKNOWN, "Unknown IO error"};
    }
}

// Line number line (1-based) of the source, decoded as UTF-8 when it is, else as Latin-1;
// a window of MaxSourceText characters around column when the line is longer.
QString sourceLine(const char* data, std::size_t size, int line, int column)
{
    if (data == nullptr || line < 1) {
        return {};
    }
    std::size_t start = 0;
    for (int n = 1; n < line; ++n) {
        while (start < size && data[start] != '\n' && data[start] != '\r') {
            ++start;
        }
        // The text ended before the wanted line, so there is nothing to quote.
        if (start >= size) {
            return {};
        }
        if (data[start] == '\r' && start + 1 < size && data[start + 1] == '\n') {
            ++start;
        }
        ++start;
    }
    std::size_t end = start;
    while (end < size && data[end] != '\n' && data[end] != '\r') {
        ++end;
    }
    // Decode no more of a long line than the window can show (4 bytes a character at most).
    const auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(data[i]) & 0xC0) == 0x80; };
    // 200 characters of 4 bytes make a window of 800 bytes.
    const std::size_t window = static_cast<std::size_t>(MaxSourceText) * 4;
    std::size_t from = start;
    std::size_t to = end;
    qsizetype col = std::max(column - 1, 0); // in characters
    if (to - from > window) {
        // Take the column as a byte offset here: exact for ASCII, near enough otherwise.
        std::size_t at = start + std::min(static_cast<std::size_t>(col), end - start);
        // For column 3001 of a 5000-byte ASCII line, at lies 3000 bytes into the line, the window
        // spans bytes 2600 to 3400, and col becomes 400, counted from the window's start.
        from = at > start + window / 2 ? at - window / 2 : start;
        to = std::min(end, from + window);
        // Fixed byte offsets can fall inside a character, so both edges move inward to a character
        // boundary. A stray continuation byte at the front would count as a decoding error and
        // turn the whole window into Latin-1.
        while (from < to && isContinuation(from)) {
            ++from;
        }
        while (to > from && to < end && isContinuation(to)) {
            --to;
        }
        at = std::clamp(at, from, to);
        col = QString::fromUtf8(data + from, static_cast<qsizetype>(at - from)).size();
    }
    const QByteArray bytes(data + from, static_cast<qsizetype>(to - from));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    if (text.size() > MaxSourceText) {
        // Puts the column in the middle: with col 400 in 800 characters, left is 300 and
        // characters 300 to 499 are kept. The clamp still gives a full 200 characters near either
        // end.
        const qsizetype left = std::clamp<qsizetype>(col - MaxSourceText / 2, 0, text.size() - MaxSourceText);
        text = text.mid(left, MaxSourceText);
    }
    return text;
}

// The encoding a document's declaration names, or empty ("<?xml version="1.0" encoding="X"?>").
QByteArray declaredEncoding(const QByteArray& utf8)
{
    std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (text.substr(0, 5) != "<?xml") {
        return {};
    }
    // Confines the search to the declaration, so the word "encoding" further down the document is
    // not picked up; without a "?>" the whole text is searched.
    const std::string_view decl = text.substr(0, text.find("?>"));
    const std::size_t key = decl.find("encoding");
    if (key == std::string_view::npos) {
        return {};
    }
    // Either quote character may open the value, and the same one must close it:
    // encoding='ISO-8859-1' gives ISO-8859-1.
    const std::size_t quote = decl.find_first_of("\"'", key);
    if (quote == std::string_view::npos) {
        return {};
    }
    const std::size_t close = decl.find(decl[quote], quote + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    const std::string_view name = decl.substr(quote + 1, close - quote - 1);
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

// Carries a validity finding from the callback back to validate, which passes its address as the
// context's userData.
struct ValidityErrors
{
    bool seen = false;
    std::int32_t code = 0;
    QString reason;
    int line = 0;
};

void onValidityError(void* data, const char*, ...)
{
    auto* errors = static_cast<ValidityErrors*>(data);
    // Keeps the first finding only, since m_error describes a single error.
    if (errors->seen) {
        return;
    }
    errors->seen = true;
    // The callback receives a printf-style format and arguments; libxml2's last error already
    // holds the finished message with its code and line.
    if (const xmlError* e = xmlGetLastError()) {
        errors->code = e->code;
        errors->reason = QString::fromUtf8(e->message != nullptr ? e->message : "");
        errors->line = e->line;
    }
}

// Discards the message; parse installs it for errors as well as warnings.
void onValidityWarning(void*, const char*, ...) {}

} // namespace

LibXml2Parser::LibXml2Parser()
{
    // Sets up libxml2's global state; repeated calls have no further effect, so each parser object
    // can make this one.
    xmlInitParser();
}

void LibXml2Parser::fail(std::int32_t code, const QString& reason, int line, int column, const Source* source)
{
    m_error.errorCode = code;
    m_error.reason = reason;
    m_error.line = line;
    m_error.linepos = column;
    m_error.srcText.clear();
    if (source != nullptr && line > 0) {
        const std::string bytes = (*source)();
        m_error.srcText = sourceLine(bytes.data(), bytes.size(), line, column);
    }
}

XmlDocument LibXml2Parser::loadFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    auto ioFail = [&](int error) {
        const IoError io = ioError(error);
        fail(io.code, QStringLiteral("failed to load \"%1\": %2\n").arg(path, QString::fromLatin1(io.text)), 0, 0);
        return nullptr;
    };
    // An embedded null would end the C string early and name a different file, so such a path is
    // reported as not found.
    if (name.isEmpty() || name.contains('\0')) {
        return ioFail(ENOENT);
    }
    // Non-blocking, so that a FIFO given as the file cannot hang the open.
    FileDescriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        return ioFail(errno);
    }
    // Examines the open descriptor rather than the path, so the type checks apply to the very file
    // that gets parsed.
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0) {
        return ioFail(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return ioFail(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return ioFail(EINVAL); // devices and pipes never end or never start
    }
    // libxml2 reads the file in chunks, as it parses; the bytes are read again only to report an error.
    const Source source = [&] {
        // Parsing has moved the file offset, so the copy first seeks back to the start. fd stays
        // open until parse has returned.
        std::string bytes;
        char chunk[65536];
        ssize_t n = 0;
        ::lseek(fd.get(), 0, SEEK_SET);
        // A read interrupted by a signal is retried, with n = -1 appending nothing; any other
        // error ends the loop with the bytes gathered so far.
        while ((n = ::read(fd.get(), chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
            bytes.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        return bytes;
    };
    return parse(
        [&](xmlParserCtxt* ctxt) { return xmlCtxtReadFd(ctxt, fd.get(), name.constData(), nullptr, ParseOptions); },
        source);
}

XmlDocument LibXml2Parser::loadString(const QString& source)
{
    const QByteArray utf8 = source.toUtf8();
    XmlDocument doc = parse(
        [&](xmlParserCtxt* ctxt) {
            // The explicit "UTF-8" overrides the declaration: text that declares ISO-8859-1 is
            // UTF-8 by now and would be garbled if decoded as declared. The cast to int relies on
            // the size test passed below, as parse returns before calling this when it is true.
            return xmlCtxtReadMemory(
                ctxt, utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", ParseOptions);
        },
        [&] { return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())); },
        utf8.size() >= INT_MAX);
    if (doc != nullptr) {
        // The text was Unicode whatever it declared; saving follows the declaration.
        const QByteArray declared = declaredEncoding(utf8);
        // The document owns this string and frees it with libxml2's allocator, hence xmlFree for
        // the old value and xmlStrdup for the new one.
        if (doc->encoding != nullptr) {
            xmlFree(const_cast<xmlChar*>(doc->encoding));
        }
        doc->encoding =
            declared.isEmpty() ? nullptr : xmlStrdup(reinterpret_cast<const xmlChar*>(declared.constData()));
    }
    return doc;
}

XmlDocument
LibXml2Parser::parse(const std::function<xmlDoc*(xmlParserCtxt*)>& read, const Source& source, bool tooLarge)
{
    m_error = XmlParseError();
    if (tooLarge) {
        fail(XML_IO_EFBIG, QStringLiteral("Document too large\n"), 0, 0);
        return nullptr;
    }
    // A fresh context for each parse means that the last error read from it below belongs to this
    // document.
    std::unique_ptr<xmlParserCtxt, ParserContextFree> ctxt(xmlNewParserCtxt());
    if (ctxt == nullptr) {
        fail(XML_ERR_NO_MEMORY, QStringLiteral("Out of memory\n"), 0, 0);
        return nullptr;
    }
    // Validity findings made while parsing are not errors here (validation comes after); keep them quiet.
    ctxt->vctxt.error = onValidityWarning;
    ctxt->vctxt.warning = onValidityWarning;
    XmlDocument doc(read(ctxt.get()));
    if (doc == nullptr) {
        // For parser errors int2 holds the column, which ends up in linepos.
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        if (e != nullptr && e->code != XML_ERR_OK) {
            fail(e->code, QString::fromUtf8(e->message != nullptr ? e->message : ""), e->line, e->int2, &source);
        } else {
            fail(XML_ERR_INTERNAL_ERROR, QStringLiteral("The document could not be read\n"), 0, 0);
        }
        return nullptr;
    }
    // The order matters: validation runs only once the entity expansion is known to be within the
    // limit.
    if (!checkEntities(doc.get(), source) || !validate(doc.get(), source)) {
        return nullptr;
    }
    return doc;
}

bool LibXml2Parser::checkEntities(xmlDoc* doc, const Source& source)
{
    const xmlNode* where = nullptr;
    if (XmlTree::entityExpansion(doc, MaxEntityExpansion, &where) <= MaxEntityExpansion) {
        return true;
    }
    // Without a node, or when libxml2 has no line for it (-1), the line passed on is 0 and no
    // source text is quoted.
    const int line = where != nullptr ? static_cast<int>(xmlGetLineNo(where)) : 0;
    fail(XML_ERR_ENTITY_LOOP,
         QStringLiteral("Entity references expand to more than %1 characters\n").arg(MaxEntityExpansion),
         std::max(line, 0),
         0,
         &source);
    return false;
}

bool LibXml2Parser::validate(xmlDoc* doc, const Source& source)
{
    xmlDtd* dtd = doc->intSubset;
    // A document without a DOCTYPE, or whose DOCTYPE names an external DTD, is accepted
    // unvalidated. The parse options leave external DTDs unloaded, so declarations made there
    // would be absent from the check.
    if (dtd == nullptr || dtd->ExternalID != nullptr || dtd->SystemID != nullptr) {
        return true;
    }
    std::unique_ptr<xmlValidCtxt, ValidContextFree> ctxt(xmlNewValidCtxt());
    if (ctxt == nullptr) {
        fail(XML_ERR_NO_MEMORY, QStringLiteral("Out of memory\n"), 0, 0);
        return false;
    }
    // Must outlive both validation calls below, since the context keeps a raw pointer to it.
    ValidityErrors errors;
    ctxt->userData = &errors;
    ctxt->error = onValidityError;
    ctxt->warning = onValidityWarning;
    // The root's name is checked against the DOCTYPE before the DTD is applied on its own.
    const bool valid = xmlValidateRoot(ctxt.get(), doc) == 1 && xmlValidateDtd(ctxt.get(), doc, dtd) == 1;
    if (valid) {
        return true;
    }
    // Covers a check that failed without calling the error handler, so that the report still has a
    // code and a reason; the line stays 0.
    if (!errors.seen) {
        errors.code = XML_DTD_CONTENT_MODEL;
        errors.reason = QStringLiteral("The document does not follow its DTD\n");
    }
    fail(errors.code, errors.reason, errors.line, 0, &source);
    return false;
}
