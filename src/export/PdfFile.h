#pragma once

#include "ExportResult.h"

#include <QPageSize>
#include <QString>

#include <functional>

class QPagedPaintDevice;

// Writes a PDF file from pages painted on a paged device: the pages are made in memory first, then the file is
// replaced all at once, so a failure leaves no partial file and an existing file as it was.
namespace PdfFile {

// paint draws the pages on the device it is handed (it calls newPage() between pages) and returns false when it
// could not. The PDF gets the title, the program as creator, and text as text.
ExportResult write(const QString& path,
                   const QString& title,
                   const QPageSize& pageSize,
                   const std::function<bool(QPagedPaintDevice&)>& paint);

} // namespace PdfFile
