#pragma once

#include "VehicleRecord.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A record with the given fields set; the others are Null.
VehicleRecord makeRecord(std::initializer_list<std::pair<VehicleField, QString>> fields);

// Runs a program and returns its standard output; exitCode gets its exit code (-1 when it did not start or run out).
QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// The text of a PDF file as pdftotext reads it, pages separated by form feeds: as laid out on the page, or in the
// order it was drawn.
enum class PdfTextOrder
{
    Layout,
    Drawing,
};
// page: only that page (1-based); 0 for all.
QString pdfText(const QString& pdfPath, PdfTextOrder order = PdfTextOrder::Layout, int page = 0);

// pdfinfo's value of a key ("Title", "Creator", "Pages", "Page size") for a PDF file; empty when missing.
QString pdfInfo(const QString& pdfPath, const QString& key);

// True when the needles appear in the text in this order; missing gets the first one not found after the others.
bool appearInOrder(const QString& text, const QStringList& needles, QString* missing = nullptr);

// The first page of a PDF as a grey picture at the given resolution (pdftoppm); a null image when it failed.
QImage pdfPage(const QString& pdfPath, int dpi);

// How far a picture is from the reference picture file: the share of pixels whose grey differs by more than a
// quarter of the range (1 when the sizes differ or the reference is missing). With the environment variable
// TESMAR_UPDATE_REFERENCES set, the picture becomes the new reference first.
double differenceFromReference(const QImage& picture, const QString& referencePath);
