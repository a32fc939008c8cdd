/*
 * Prints vehicle sheets to PDF files in a temporary folder and checks what comes out: the text
 * read back, the document properties and the pixels of the rendered page. SetUp writes a small
 * photo, fullRecord names it, and printSheet loads it, builds the VehicleSheet and lets
 * PdfFile::write call the sheet's print. Many cases change a single field of the full record.
 * Other tests cover galleries, a target that cannot be written, the default paper size and a
 * comparison with a stored reference picture.
 */
#include "VehicleSheet.h"

#include "ExportTestSupport.h"
#include "PaperSize.h"
#include "PdfFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const SheetStyle kStyle{QStringLiteral("Torvane"), QStringLiteral("Autos usados con garantía"), QColor(187, 0, 0)};

// Foto names the picture that SetUp saves, so the two names have to change together. Callers get
// their own copy and may alter it freely.
VehicleRecord fullRecord()
{
    return makeRecord({{VehicleField::Codigo, "TX-104"},
                       {VehicleField::Fecha, "14/01/2003"},
                       {VehicleField::Marca, "Renault"},
                       {VehicleField::Clase, "Automóvil"},
                       {VehicleField::Tipo, "Sedán"},
                       {VehicleField::Color, "Gris estrella"},
                       {VehicleField::Modelo, "2019"},
                       {VehicleField::Precio, "$ 38.500.000"},
                       {VehicleField::Placa, "7"},
                       {VehicleField::Ciudad, "Medellín"},
                       {VehicleField::Kilometraje, "45.200"},
                       {VehicleField::Cilindraje, "1.600"},
                       {VehicleField::Accesorios, "Aire acondicionado\nVidrios eléctricos"},
                       {VehicleField::Observaciones, "Único dueño.\nMantenimientos al día."},
                       {VehicleField::Foto, "logan.jpg"},
                       {VehicleField::Vendido, "No"}});
}

class VehicleSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The unusual size lets the gallery test recognise this picture by its dimensions alone.
        QImage photo(186, 134, QImage::Format_RGB32);
        photo.fill(QColor(40, 90, 160));
        // The painter is a temporary that ends with this statement; it has to be finished before
        // the image is saved.
        QPainter(&photo).fillRect(20, 20, 60, 40, Qt::yellow);
        ASSERT_TRUE(photo.save(m_folder.filePath("logan.jpg"), "JPEG", 90));
    }

    // Prints the record's sheet to a PDF and returns the file's path.
    QString printSheet(const VehicleRecord& record, const QString& name = QStringLiteral("ficha.pdf"))
    {
        // loadPhoto gives a null image for a missing or damaged file, and the sheet is built from
        // that just the same. The sheet stays alive until write returns, which the callback needs
        // because it holds a reference.
        const VehicleSheet sheet(record, VehicleSheet::loadPhoto(m_folder.path(), record[VehicleField::Foto]), kStyle);
        const QString path = m_folder.filePath(name);
        const ExportResult result =
            PdfFile::write(path, sheet.title(), QPageSize(QPageSize::A4), [&sheet](QPagedPaintDevice& device) {
                return sheet.print(device);
            });
        EXPECT_TRUE(result) << result.error.toStdString();
        return path;
    }

    QTemporaryDir m_folder;
};

TEST_F(VehicleSheetTest, PrintsEveryTextAsSearchableTextInReadingOrder)
{
    const QString pdf = printSheet(fullRecord());
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
    EXPECT_EQ(pdfInfo(pdf, "Title"), "Ficha TX-104 Renault 2019");
    EXPECT_EQ(pdfInfo(pdf, "Creator"), "Administrador de Autos");
    EXPECT_TRUE(pdfInfo(pdf, "Page size").contains("(A4)"));

    const QString text = pdfText(pdf);
    QString missing;
    EXPECT_TRUE(appearInOrder(text,
                              {"Torvane",
                               "Autos usados con garantía",
                               "Renault 2019",
                               "$ 38.500.000",
                               "Código",
                               "TX-104",
                               "Año (Modelo)",
                               "2019",
                               "Color",
                               "Gris estrella",
                               "Clase",
                               "Automóvil",
                               "Tipo",
                               "Sedán",
                               "Kilometraje",
                               "45.200",
                               "Cilindraje",
                               "1.600",
                               "Ciudad",
                               "Medellín",
                               "Placa (terminación)",
                               "7",
                               "Accesorios",
                               "Aire acondicionado",
                               "Vidrios eléctricos",
                               "Observaciones",
                               "Único dueño.",
                               "Mantenimientos al día."},
                              &missing))
        << missing.toStdString() << "\n"
        << text.toStdString();
    // Uses the same extraction as the test for sold vehicles, with spaces and line breaks removed,
    // because the band's letters do not come out on one line. A plain search in reading order
    // could miss a band that is there.
    EXPECT_FALSE(pdfText(pdf, PdfTextOrder::Drawing).simplified().remove(u' ').contains("VENDIDO"));
}

TEST_F(VehicleSheetTest, ASoldVehicleCarriesTheSoldBand)
{
    // Only the exact text "No" leaves the band off: an empty text and a lower-case "no" both count
    // as sold.
    for (const QString& vendido : {QStringLiteral("Si"), QStringLiteral(""), QStringLiteral("no")}) {
        SCOPED_TRACE(vendido.toStdString());
        VehicleRecord record = fullRecord();
        record[VehicleField::Vendido] = vendido;
        // The band's letters run diagonally: a reader finds them in drawing order, though not on one line.
        EXPECT_TRUE(pdfText(printSheet(record), PdfTextOrder::Drawing).simplified().remove(u' ').contains("VENDIDO"));
    }
}

TEST_F(VehicleSheetTest, BadRecordsStillPrintOnePage)
{
    QFile damaged(m_folder.filePath("rota.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file starts like a JPEG but has no picture behind it, so it exists and opens, and only
    // decoding fails. The space after the last escape also ends that hex escape.
    damaged.write("\xFF\xD8\xFF\xE0 no es una foto");
    damaged.close();

    struct Case
    {
        const char* name;
        VehicleRecord record;
        // Texts that must appear on the page in this order; others may stand between them.
        QStringList expected;
    };
    VehicleRecord longText = fullRecord();
    // One unbroken run of 10,000 letters has no space to wrap at, while the 1,500 words below wrap
    // but overflow. The closing "fin" would show only if the text had not been cut.
    longText[VehicleField::Observaciones] = QStringLiteral("Inicio ") + QString(10'000, u'x') + QStringLiteral(" fin");
    longText[VehicleField::Accesorios] = QStringLiteral("Radio ") + QStringLiteral("palabra ").repeated(1'500);
    VehicleRecord manyLines = fullRecord();
    manyLines[VehicleField::Observaciones] = QStringLiteral("renglón\n").repeated(500) + QStringLiteral("último");
    VehicleRecord twoLists = fullRecord();
    // Set to an empty text and not left without a value, since the loop below dereferences both
    // fields to append to them.
    twoLists[VehicleField::Accesorios] = QString();
    twoLists[VehicleField::Observaciones] = QString();
    // Forty lines in each list are more than the page shows. The case wants the first four of each
    // and an ellipsis after both, so neither list may crowd out the other.
    for (int i = 0; i < 40; ++i) {
        *twoLists[VehicleField::Accesorios] += QStringLiteral("Accesorio %1\n").arg(i);
        *twoLists[VehicleField::Observaciones] += QStringLiteral("Nota %1\n").arg(i);
    }
    VehicleRecord emptyPrice = fullRecord();
    emptyPrice[VehicleField::Precio] = QString();
    VehicleRecord foreign = fullRecord();
    foreign[VehicleField::Marca] = QStringLiteral("سيارة");
    // Only the Latin "ok" is looked for in the output; for the other scripts the case asks just
    // that one page is printed.
    foreign[VehicleField::Observaciones] = QStringLiteral("שלום עולם 🚗🔧 ok");
    VehicleRecord missingPhoto = fullRecord();
    missingPhoto[VehicleField::Foto] = QStringLiteral("no-esta.jpg");
    VehicleRecord damagedPhoto = fullRecord();
    damagedPhoto[VehicleField::Foto] = QStringLiteral("rota.jpg");
    VehicleRecord escapingPhoto = fullRecord();
    escapingPhoto[VehicleField::Foto] = QStringLiteral("../logan.jpg");

    const Case cases[] = {
        {"no fields", VehicleRecord{}, {"Torvane", "Código", "Observaciones"}},
        {"empty price", emptyPrice, {"Renault 2019", "Código", "TX-104"}},
        {"long texts", longText, {"Accesorios", "Radio palabra", "Observaciones", "Inicio", "…"}},
        {"many lines", manyLines, {"Observaciones", "renglón", "…"}},
        {"two long lists share the page",
         twoLists,
         {"Accesorio 0",
          "Accesorio 1",
          "Accesorio 2",
          "Accesorio 3",
          "…",
          "Observaciones",
          "Nota 0",
          "Nota 1",
          "Nota 2",
          "Nota 3",
          "…"}},
        {"right to left and emoji", foreign, {"Observaciones", "ok"}},
        {"missing photo", missingPhoto, {"Renault 2019", "Observaciones"}},
        {"damaged photo", damagedPhoto, {"Renault 2019", "Observaciones"}},
        {"photo outside the folder", escapingPhoto, {"Renault 2019", "Observaciones"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same ficha.pdf, so its text has to be read before the next one
        // prints.
        const QString pdf = printSheet(c.record);
        EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
        const QString text = pdfText(pdf);
        QString missing;
        EXPECT_TRUE(appearInOrder(text, c.expected, &missing)) << missing.toStdString();
        // The comparison limits the search for "fin" to the long-text case, whose last word it is.
        EXPECT_FALSE(text.contains("fin") &&
                     c.record[VehicleField::Observaciones] == longText[VehicleField::Observaciones]);
        EXPECT_FALSE(text.contains("último"));
    }
    EXPECT_TRUE(VehicleSheet::loadPhoto(m_folder.path(), QStringLiteral("../logan.jpg")).isNull());
    EXPECT_TRUE(VehicleSheet::loadPhoto(m_folder.path(), QStringLiteral("rota.jpg")).isNull());
    // The control for the two checks above: an intact file in the same folder does load.
    EXPECT_FALSE(VehicleSheet::loadPhoto(m_folder.path(), QStringLiteral("logan.jpg")).isNull());
}

TEST_F(VehicleSheetTest, AGalleryPrintsItsCoverLargeAndUpToSixMore)
{
    // mkpath makes both levels: galeria holds the web pictures, galeria/480 the previews under the
    // same names.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath("galeria/480"));
    // Each photo its own shade, so the page shows which one went where.
    const auto writePhoto = [this](const QString& name, int shade, bool withPreview) {
        // 1600 by 1200 and the preview's 480 by 360 are both 4:3, so scaling does not distort the
        // picture.
        QImage web(1600, 1200, QImage::Format_RGB32);
        web.fill(QColor(shade, shade, shade));
        ASSERT_TRUE(web.save(m_folder.filePath("galeria/" + name), "JPEG", 90));
        if (withPreview) {
            ASSERT_TRUE(web.scaled(480, 360).save(m_folder.filePath("galeria/480/" + name), "JPEG", 90));
        }
    };
    QStringList gallery;
    for (int i = 0; i < 9; ++i) {
        // Shades climb by 25, from 20 for f0 to 220 for f8. f2 gets no preview, so its shade 70
        // can only come from the web picture.
        writePhoto(QStringLiteral("f%1.jpg").arg(i), 20 + 25 * i, i != 2);
        gallery.append(QStringLiteral("f%1.jpg").arg(i));
        // The unusable names go in right after f3, ahead of photos that must still be printed. If
        // they used up places, f4 to f6 would be missing from the six.
        if (i == 3) {
            // Entries that cannot be printed are passed over.
            gallery.append({QStringLiteral("falta.jpg"), QStringLiteral("../logan.jpg"), m_folder.filePath("logan.jpg")});
        }
    }

    const VehicleSheet::Photos photos = VehicleSheet::loadPhotos(m_folder.path(), QStringLiteral("logan.jpg"), gallery);
    // The cover is f0 at full web size; the thumbnail given as second argument does not replace it
    // while the gallery has a usable picture.
    EXPECT_EQ(photos.cover.size(), QSize(1600, 1200));
    EXPECT_EQ(qGray(photos.cover.pixel(800, 600)), 20);
    std::vector<int> shades;
    for (const QImage& small : photos.more) {
        EXPECT_EQ(small.size(), QSize(480, 360)) << "the web picture stands in for a lost preview, as small";
        shades.push_back(qGray(small.pixel(240, 180)));
    }
    // These are f1 to f6; f7 and f8 fall beyond the six places.
    EXPECT_EQ(shades, (std::vector<int>{45, 70, 95, 120, 145, 170}));

    // Without a gallery, or with none of it on the disk, the sheet is today's.
    for (const QStringList& none : {QStringList(), QStringList{QStringLiteral("falta.jpg")}}) {
        const VehicleSheet::Photos thumbnail = VehicleSheet::loadPhotos(m_folder.path(), QStringLiteral("logan.jpg"), none);
        // The size of the picture from SetUp, which now serves as the cover.
        EXPECT_EQ(thumbnail.cover.size(), QSize(186, 134));
        EXPECT_TRUE(thumbnail.more.isEmpty());
    }

    const VehicleSheet sheet(fullRecord(), photos.cover, kStyle, photos.more);
    const QString pdf = m_folder.filePath("galeria.pdf");
    ASSERT_TRUE(PdfFile::write(pdf, sheet.title(), QPageSize(QPageSize::A4), [&sheet](QPagedPaintDevice& device) {
        return sheet.print(device);
    }));
    EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
    QString missing;
    EXPECT_TRUE(appearInOrder(pdfText(pdf), {"Renault 2019", "Código", "Observaciones", "Mantenimientos al día."}, &missing))
        << missing.toStdString();
    // On the page: the cover across the top, then a row of the six in order, under it and left to right.
    const QImage page = pdfPage(pdf, 40);
    // At 40 dots per inch an A4 page is about 331 by 468 pixels, so each of six photos in a row
    // gets at most some 55 pixels of width.
    ASSERT_FALSE(page.isNull());
    // Takes fractions of the page, so the probe points do not depend on the resolution.
    const auto shadeAt = [&page](double x, double y) {
        return qGray(page.pixel(int(x * page.width()), int(y * page.height())));
    };
    // Neighbouring shades lie 25 apart, so a tolerance of 6 absorbs JPEG and scaling noise without
    // mistaking one photo for another.
    EXPECT_NEAR(shadeAt(0.5, 0.25), 20, 6);
    int row = -1;
    for (int y = page.height() / 4; y < page.height() / 2 && row < 0; ++y) {
        // Going down from the cover, the search stops where the middle column has left the cover's
        // shade and the column at a twelfth of the width shows 45, the shade of f1. The first
        // condition alone would already stop in the gap between them.
        if (std::abs(qGray(page.pixel(page.width() / 2, y)) - 20) > 6 && std::abs(qGray(page.pixel(page.width() / 12, y)) - 45) <= 6) {
            row = y;
        }
    }
    ASSERT_GE(row, 0) << "no row of small photos under the cover";
    // Across the row: six pictures, in the gallery's order.
    std::vector<int> printed;
    // The loop runs one step past the last column. That step counts as outside a picture without
    // reading a pixel, so a run that touches the right edge is closed too.
    for (int x = 0, start = -1; x <= page.width(); ++x) {
        // The limit of 235 lies between white paper and the lightest photo in the row, 170.
        // Reading three pixels below the found row keeps clear of the blended top edge.
        const bool inPicture = x < page.width() && qGray(page.pixel(x, row + 3)) < 235;
        if (inPicture && start < 0) {
            start = x;
        } else if (!inPicture && start >= 0) {
            // Runs of five pixels or fewer are dropped as too narrow for a photo. A kept run is
            // sampled in its middle, away from its edges.
            if (x - start > 5) {
                printed.push_back(qGray(page.pixel((start + x) / 2, row + 3)));
            }
            start = -1;
        }
    }
    // Fatal on a mismatch, because the loop below indexes printed by the size of shades.
    ASSERT_EQ(printed.size(), shades.size());
    for (std::size_t k = 0; k < shades.size(); ++k) {
        EXPECT_NEAR(printed[k], shades[k], 6) << k;
    }
}

TEST_F(VehicleSheetTest, AnUnwritableTargetLeavesNoFile)
{
    const VehicleSheet sheet(fullRecord(), QImage(), kStyle);
    bool painted = false;
    const QString target = m_folder.filePath("no/existe/ficha.pdf");
    const ExportResult result =
        PdfFile::write(target, sheet.title(), QPageSize(QPageSize::A4), [&](QPagedPaintDevice& device) {
            // The assignment both records and returns the result, so painted turns true only if
            // write got as far as calling back and the sheet was printed.
            return painted = sheet.print(device);
        });
    EXPECT_FALSE(result);
    EXPECT_FALSE(painted);
    EXPECT_TRUE(result.error.contains(QDir::toNativeSeparators(target)));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(PaperSizeTest, LetterWhereTheLocaleUsesIt)
{
    // Colombia and Mexico measure in metric units yet expect Letter here, so the measurement
    // system alone cannot decide the size.
    EXPECT_EQ(paperSizeFor(QLocale(QLocale::Spanish, QLocale::Colombia)).id(), QPageSize::Letter);
    EXPECT_EQ(paperSizeFor(QLocale(QLocale::Spanish, QLocale::Mexico)).id(), QPageSize::Letter);
    EXPECT_EQ(paperSizeFor(QLocale(QLocale::English, QLocale::UnitedStates)).id(), QPageSize::Letter);
    EXPECT_EQ(paperSizeFor(QLocale(QLocale::Spanish, QLocale::Spain)).id(), QPageSize::A4);
    EXPECT_EQ(paperSizeFor(QLocale(QLocale::Spanish, QLocale::Argentina)).id(), QPageSize::A4);
    // The C locale names no country and gets A4.
    EXPECT_EQ(paperSizeFor(QLocale::c()).id(), QPageSize::A4);
}

} // namespace

namespace {

TEST_F(VehicleSheetTest, LooksLikeTheReferencePage)
{
    VehicleRecord record = fullRecord();
    // Marked as sold so that the picture covers the photo and the band together.
    record[VehicleField::Vendido] = QStringLiteral("Si");
    // The resolution has to stay the one in the reference file's name, or the two pictures differ
    // in size.
    const QImage page = pdfPage(printSheet(record), 40);
    ASSERT_FALSE(page.isNull());
    // Small shifts of antialiased edges pass; a moved block, a lost photo or band does not.
    EXPECT_LT(differenceFromReference(page, TESMAR_TEST_DATA_DIR "/export/sheet-a4-40dpi.png"), 0.01);
}

} // namespace
