// Opens any input as a document and runs path operations on it. An input with a
// NUL byte gives the path before it and the document after it.
#include "CGoXML.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    QString path = QStringLiteral("/Catalogo/Vehiculo[0]/Marca");
    // The split is at the first NUL: "a\0<x/>" gives the path "a" and the document "<x/>". Without
    // a NUL the default path stays and the whole input is the document. The path must be copied
    // first, because remove_prefix moves input.data().
    if (const std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
        path = QString::fromUtf8(input.data(), static_cast<qsizetype>(nul));
        input.remove_prefix(nul + 1);
    }

    CGoXML doc;
    doc.Initialize(99);
    if (!doc.OpenFromString(QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())), false)) {
        return 0;
    }
    const QString records = QStringLiteral("/Catalogo/Vehiculo");
    // Results are thrown away from here on: only a crash or a sanitizer report counts.
    doc.NodeCount(path);
    doc.NodeCount(records);
    doc.ReadNode(path);
    doc.ReadNodeXML(path);
    doc.ReadAttribute(path, QStringLiteral("id"));
    for (int info = 0; info < 3; ++info) {
        doc.XMLDocumentInfo(info);
    }
    // A letter outside ASCII, a line break and characters that XML text must escape.
    doc.WriteNode(path, QStringLiteral("ñ\r\n<&>"));
    doc.InsertNode(path, QStringLiteral("Nuevo"), QStringLiteral("v"), QStringLiteral("id"), QStringLiteral("1"), 1);
    doc.InsertNode(path, QStringLiteral("Otro"), std::nullopt, QString(), std::nullopt, 0);
    // "]]>" ends a CDATA section, so this text cannot stand in a single one unchanged.
    doc.WriteCDataSection(path, QStringLiteral("a]]>b"));
    doc.WriteAttribute(path, QStringLiteral("a"), QStringLiteral("b"));
    doc.DeleteAttribute(path, QStringLiteral("a"));
    // The same reads again, now on the edited document.
    doc.NodeCount(path);
    doc.ReadNode(path);
    doc.XML();
    doc.Reparse();
    doc.DeleteNode(path);
    doc.NodeCount(records);
    doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca"));
    return 0;
}
