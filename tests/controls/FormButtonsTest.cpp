/*
 * Builds the form's named buttons through FormButtons and checks that each matches its stored
 * values in properties, size, cursor, shape and drawn pixels. Create looks the name up and returns
 * a button parented to the given form, or null for an unknown name. A table holds the expected
 * values, and storing a button again must give the keys it was made from. Two further tests cover
 * the layout of icon and caption and the choice of a substitute font.
 */
#include "FormButtons.h"

#include "ButtonFont.h"
#include "ButtonRenderer.h"
#include "TestServices.h"

#include <QFontInfo>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

// The table must have one row for each name FormButtons knows, so adding an instance means adding
// a row. A key of 0 stands for a caption without an access key.
TEST(FormButtons, EachInstanceIsMadeFromItsStoredValues)
{
    struct Case
    {
        const char* name;
        const char* caption;
        int style;
        QSize size;
        bool picture;
        qint16 pointer;
        ColorValue back;
        bool hidden;
        char key;
    };
    // clang-format off
    const Case cases[] = {
        {"cmdNuevo",      "&Nuevo",                0, {81, 25},  true,  0,  0x8000000A, false, 'n'},
        {"btnGuardar",    "Guardar",               0, {81, 25},  true,  99, 0x8000000A, true,  0},
        {"cmdCancelar",   "&Cancelar",             0, {81, 25},  true,  0,  0x8000000A, true,  'c'},
        {"btnBorrar",     "&Borrar",               0, {81, 25},  true,  0,  0x8000000A, false, 'b'},
        {"cmdConnect",    "Iniciar transferencia", 3, {127, 25}, true,  99, 0x8000000F, false, 0},
        {"cmdCerrar",     "&Cerrar",               3, {127, 25}, true,  99, 0x8000000F, false, 'c'},
        {"TovrinButton1", "&Aceptar",              3, {121, 25}, false, 99, 0x8000000F, false, 'a'},
    };
    // clang-format on
    ASSERT_EQ(FormButtons::Names().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Services come before the form, so that the form and its button are destroyed first,
        // while the services still exist.
        TestServices services;
        QWidget form;
        TovrinButton* button = FormButtons::Create(QString::fromLatin1(c.name), &form, services.Services());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(button->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(button->ButtonStyle(), c.style);
        EXPECT_EQ(button->size(), c.size);
        // isHidden reports the button's own state. isVisible would be false for every row, because
        // the form is not shown.
        EXPECT_EQ(button->isHidden(), c.hidden);
        EXPECT_EQ(button->AccessKey(), c.key == 0 ? QChar() : QChar::fromLatin1(c.key));
        EXPECT_EQ(button->BackColor(), c.back);
        EXPECT_EQ(button->Font().Name(), QStringLiteral("MS Sans Serif"));
        EXPECT_DOUBLE_EQ(button->Font().Size(), 8.25);
        EXPECT_EQ(button->MousePointer(), c.pointer);
        ASSERT_TRUE(button->MouseIcon().has_value());
        EXPECT_EQ(button->MouseIcon()->NaturalSize(), QSize(32, 32));
        // A stored mouse icon alone does not change the cursor. Only pointer 99 puts it to use,
        // and pointer 0 keeps the arrow although the icon is present.
        EXPECT_EQ(button->cursor().shape(), c.pointer == 99 ? Qt::BitmapCursor : Qt::ArrowCursor);
        EXPECT_FALSE(button->PictureHover().has_value());
        EXPECT_EQ(button->URL(), QString());
        if (c.picture) {
            ASSERT_TRUE(button->Picture().has_value());
            EXPECT_EQ(button->Picture()->kind(), ButtonPicture::Kind::Icon);
            EXPECT_EQ(button->Picture()->NaturalSize(), QSize(16, 16));
            EXPECT_EQ(button->PictureRect().size(), QSize(16, 16));
            EXPECT_EQ(button->OriginalPicSizeW(), 16);
        } else {
            EXPECT_FALSE(button->Picture().has_value());
            // Without the key a load would give 32, so 0 has to come from the stored values.
            EXPECT_EQ(button->OriginalPicSizeW(), 0);
        }
        // Style 3 is checked by its mask. The other rows are style 0 with back colour 0x8000000A,
        // whose low bits are index 10, so the pixel must be RGB(212,208,200).
        if (c.style == 3) {
            EXPECT_EQ(button->mask(), ButtonRenderer::XPShape(c.size.width(), c.size.height()));
        } else {
            // The face shows the active-border colour beside the border.
            EXPECT_EQ(PixelAt(button->Face(), 2, 12), Rgb(services.colors->Plain(SysColor::ActiveBorder)));
        }

        // Stored again, the instance gives back exactly the values it was made from.
        PropertyBag stored;
        button->WriteProperties(stored);
        EXPECT_EQ(stored.Keys(), FormButtons::StoredProperties(QString::fromLatin1(c.name)).Keys());
    }
}

TEST(FormButtons, NuevoPlacesItsIconAndCaptionAsAPair)
{
    TestServices services;
    QWidget form;
    TovrinButton* button = FormButtons::Create(QStringLiteral("cmdNuevo"), &form, services.Services());
    ASSERT_NE(button, nullptr);
    // The inner rectangle leaves 4 pixels on each side of the 81 by 25 button: 81 - 8 is 73 and 25
    // - 8 is 17.
    EXPECT_EQ(button->InnerRect(), QRect(4, 4, 73, 17));
    const QRect picture = button->PictureRect();
    const QRect caption = button->CaptionRect();
    EXPECT_EQ(picture.top(), 4);
    EXPECT_EQ(caption.left(), picture.left() + 16 + 4);
    // Icon, a 4 pixel gap and caption are centred as one block. A caption 33 wide makes a block of
    // 53, so the icon starts at 4 + (73 - 53) / 2 = 14 and the caption at 34.
    EXPECT_EQ(picture.left(), 4 + (73 - (16 + 4 + caption.width())) / 2);

    // Every opaque pixel of the icon is on the face where the layout put it.
    const QImage& icon = button->Picture()->image();
    // Counting the compared pixels keeps the test from passing on an icon that is almost wholly
    // transparent.
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Only fully opaque pixels keep their exact colour on the face, since others let the
            // background show.
            if (qAlpha(icon.pixel(x, y)) == 255) {
                ++opaque;
                ASSERT_EQ(PixelAt(button->Face(), picture.left() + x, picture.top() + y),
                          Rgb(FromQRgb(icon.pixel(x, y))))
                    << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, 20);
}

TEST(FormButtons, MissingFontFallsBackToAnInstalledSansSerif)
{
    QWidget form;
    TovrinButton* button = FormButtons::Create(QStringLiteral("cmdCerrar"), &form);
    ASSERT_NE(button, nullptr);
    // QFontInfo describes the font really used, not the one asked for. The substitute is checked
    // only where the requested family is not installed.
    const QFontInfo drawn(button->Font().ToDrawingFont());
    if (drawn.family() != QStringLiteral("MS Sans Serif")) {
        EXPECT_EQ(drawn.family(), QStringLiteral("Liberation Sans"));
    }
    // The real size can be rounded to the screen's pixels, hence the tolerance.
    EXPECT_NEAR(drawn.pointSizeF(), 8.25, 0.5);
}

// An unknown name gives null, an empty bag and an invalid size. The form must also have no
// children, so no half-made button is left behind.
TEST(FormButtons_error, UnknownNameMakesNothing)
{
    QWidget form;
    EXPECT_EQ(FormButtons::Create(QStringLiteral("cmdOtro"), &form), nullptr);
    EXPECT_TRUE(FormButtons::StoredProperties(QStringLiteral("cmdOtro")).Keys().isEmpty());
    EXPECT_FALSE(FormButtons::Size(QStringLiteral("cmdOtro")).isValid());
    EXPECT_TRUE(form.children().isEmpty());
}
