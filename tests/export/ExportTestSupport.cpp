/*
 * Gives the export tests their records and lets them look into finished files through outside
 * programs. The PDF helpers all go through runProgram, which returns only the standard output, so
 * a tool that fails yields empty text or a null image rather than an exception. The last function
 * compares such a page image with a stored reference pixel by pixel.
 */
#include "ExportTestSupport.h"

#include <QProcess>

// When a field is listed twice, the later value wins.
VehicleRecord makeRecord(std::initializer_list<std::pair<VehicleField, QString>> fields)
{
    VehicleRecord record;
    for (const auto& [field, value] : fields) {
        record[field] = value;
    }
    return record;
}

QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to 10 seconds for the start and, only if that worked, 120 seconds for the end.
    const bool ran = process.waitForStarted(10'000) && process.waitForFinished(120'000);
    if (exitCode != nullptr) {
        *exitCode = ran && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return process.readAllStandardOutput();
}

QString pdfText(const QString& pdfPath, PdfTextOrder order, int page)
{
    QStringList arguments{order == PdfTextOrder::Layout ? QStringLiteral("-layout") : QStringLiteral("-raw"),
                          QStringLiteral("-enc"),
                          QStringLiteral("UTF-8")};
    // The same number as first and last page limits the output to that page.
    if (page > 0) {
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    }
    // The final "-" makes pdftotext write to standard output instead of a file.
    return QString::fromUtf8(runProgram(QStringLiteral("pdftotext"), arguments << pdfPath << QStringLiteral("-")));
}

QString pdfInfo(const QString& pdfPath, const QString& key)
{
    const QString info = QString::fromUtf8(runProgram(QStringLiteral("pdfinfo"), {pdfPath}));
    for (const QString& line : info.split(u'\n')) {
        // The colon is part of the match, so the key "Page" does not pick up the "Pages:" line.
        if (line.startsWith(key + u':')) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    return QString();
}

bool appearInOrder(const QString& text, const QStringList& needles, QString* missing)
{
    qsizetype from = 0;
    for (const QString& needle : needles) {
        const qsizetype at = text.indexOf(needle, from);
        if (at < 0) {
            if (missing != nullptr) {
                *missing = needle;
            }
            return false;
        }
        // Continues behind the match, so no text is used twice: "ab" then "b" is not found in
        // "ab", but is in "abb".
        from = at + needle.size();
    }
    return true;
}

QImage pdfPage(const QString& pdfPath, int dpi)
{
    const QByteArray png = runProgram(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-r"),
                                       QString::number(dpi),
                                       QStringLiteral("-gray"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("1"),
                                       QStringLiteral("-l"),
                                       QStringLiteral("1"),
                                       QStringLiteral("-png"),
                                       pdfPath});
    // Empty or unreadable data stays a null image through the conversion.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
}

double differenceFromReference(const QImage& picture, const QString& referencePath)
{
    // Runs before the reference is loaded, so the comparison below then reads the file just
    // written.
    if (qEnvironmentVariableIsSet("TESMAR_UPDATE_REFERENCES")) {
        picture.save(referencePath, "PNG");
    }
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_Grayscale8);
    // Equal sizes are needed before the loop, which reads both images by the picture's width and
    // height.
    if (reference.isNull() || reference.size() != picture.size()) {
        return 1.0;
    }
    qint64 differing = 0;
    for (int y = 0; y < picture.height(); ++y) {
        // One byte is read per pixel, so the picture must be 8-bit grey, as pdfPage returns it;
        // only the reference is converted here.
        const uchar* a = picture.constScanLine(y);
        const uchar* b = reference.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // A difference of 64 still counts as equal, 65 does not, which tolerates slight
            // changes in edge smoothing.
            differing += std::abs(int(a[x]) - int(b[x])) > 64 ? 1 : 0;
        }
    }
    // For example, 50 differing pixels in a 100 by 50 picture give 0.01.
    return double(differing) / (double(picture.width()) * picture.height());
}
