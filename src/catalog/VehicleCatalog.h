#pragma once

#include "VehicleRecord.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CGoXML;

// The vehicle records of a catalog document (root "Catalogo", one "Vehiculo" per vehicle), addressed by a
// 0-based index among the "Vehiculo" children in document order. Works on the document in memory only; it
// never opens or saves a file.
class VehicleCatalog
{
public:
    // The largest number of records the 16-bit record index can address.
    static constexpr int MaxRecords = INT16_MAX;

    explicit VehicleCatalog(CGoXML& doc);

    // "/Catalogo/Vehiculo[i]".
    static QString recordPath(int index);
    // "/Catalogo/Vehiculo[i]/<element>".
    static QString fieldPath(int index, VehicleField field);
    // Every record of the document, in document order, in one pass over the tree (not held to MaxRecords).
    static std::vector<VehicleRecord> readAllOf(const CGoXML& doc);

    // Number of records; 0 when there are none, -1 when no document is loaded.
    int count() const;
    // The record's sixteen fields; a field whose element is missing (or a record that does not exist) is Null.
    VehicleRecord read(int index) const;
    // Writes every field that holds a value into the record's existing elements; missing elements are skipped and
    // nothing is created. Returns the number of fields written (0 when the index selects no record).
    int writeBack(int index, const VehicleRecord& record);

    struct AppendResult
    {
        // The new record's index: the record count after the append, minus one. When nothing could be appended
        // (no document, no "Catalogo" root) it is that same computation, so -2 with no document.
        int index = -1;
        // True when the catalog already held MaxRecords records: nothing was appended and index means nothing.
        bool refusedFull = false;
        // True when the catalog's store refused the record (and told the operator why): nothing was appended.
        bool refusedByStore = false;
    };
    // Appends an empty "Vehiculo" as the last child of the root, then the sixteen field elements in table order
    // (a Null field becomes an empty element).
    AppendResult append(const VehicleRecord& record);
    // Removes the record with all its content; later records move down one index. False when it does not exist.
    bool remove(int index);

    // Each distinct "Marca" text of records 0 .. count-1 once, in order of first occurrence (exact comparison;
    // an empty text counts; a record without the element adds nothing).
    QStringList brandList(int count) const;

    // The non-empty "Foto" texts of every record but record except (-1: of every record), in one pass.
    QStringList photoNames(int except) const;

    // The texts of the "Imagen" elements of the record's "Galeria" element, in document order (the first is the
    // cover), each exactly as stored. Empty when the record has no "Galeria" or does not exist.
    QStringList galleryNames(int index) const;
    // Makes the record's gallery list names: every "Galeria" element of the record is removed and, unless names
    // is empty, one "Galeria" holding an "Imagen" per name is appended after the record's other elements. A
    // record without gallery photos thus gets no element. False when the record does not exist.
    bool setGalleryNames(int index, const QStringList& names);
    // The gallery names of every record but record except (-1: of every record).
    QStringList galleryNamesOfOthers(int except) const;

private:
    CGoXML& m_doc;
};
