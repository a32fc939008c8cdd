/*
 * Drives a button's properties through their setters, a PropertyBag load and a PropertyBag store,
 * then checks both the values and their effects on the mask, cursor, picture area, font and size.
 * Buttons come from one fixture helper, which parents them to a shared host widget and logs each
 * PropertyChanged name in a shared list. Tests that compare this list exactly clear it just before
 * the step they check. Storing leaves out a property that equals its absent value, so the keys of
 * a written bag show which properties differ.
 */
#include "ButtonFont.h"
#include "ButtonRenderer.h"
#include "PropertyBag.h"
#include "TestServices.h"

#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A one-colour bitmap whose natural size is the given width and height. Tests use unlike sizes and
// colours so that one picture cannot pass for another.
ButtonPicture Picture(int width, int height, QRgb color = qRgb(0, 128, 0))
{
    // QImage leaves new pixels uninitialised, so the fill must come before the image is used or
    // compared.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return ButtonPicture::Bitmap(image);
}

// The keys of the stored values, in the order they are written.
const QStringList kWriteOrder = {"Caption",
                                 "PicturePosition",
                                 "ButtonStyle",
                                 "Picture",
                                 "PictureWidth",
                                 "PictureHeight",
                                 "PictureSize",
                                 "OriginalPicSizeW",
                                 "OriginalPicSizeH",
                                 "PictureHover",
                                 "Enabled",
                                 "Font",
                                 "MouseIcon",
                                 "MousePointer",
                                 "ShowFocusRect",
                                 "URL",
                                 "XPColor_Pressed",
                                 "XPColor_Hover",
                                 "XPDefaultColors",
                                 "BackColor",
                                 "ForeColor",
                                 "SoundOver",
                                 "SoundClick",
                                 "DefCurHand",
                                 "XPShowBorderAlways",
                                 "MaskColor",
                                 "TransparentBG",
                                 "BEVEL",
                                 "BEVELDEPTH"};

} // namespace

// Members are destroyed in reverse order: host goes before services, so the buttons that host
// deletes as its children still have their services while they are torn down.
class ButtonProperties : public ::testing::Test
{
protected:
    ButtonProperties()
    {
        // The font is set before any button exists. A new button takes its font from the host, so
        // the serif name and size 10 can be recognised later as inherited values.
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPointSizeF(10);
        host.setFont(font);
    }

    // The host owns the returned button, so tests never delete it. Notices are connected only
    // after construction and the resize, which keeps set-up changes out of the list.
    TovrinButton* Make(const QString& name = QStringLiteral("cmdPrueba"))
    {
        auto* button = new TovrinButton(name, &host, services.Services());
        button->resize(81, 25);
        QObject::connect(button, &TovrinButton::PropertyChanged, [this](const QString& name) { changed << name; });
        return button;
    }

    TestServices services;
    QWidget host;
    QStringList changed;
};

// Checks the state of a button that has been constructed but never loaded, which is not quite the
// state that loading an empty bag gives.
TEST_F(ButtonProperties, NewButtonTakesTheValuesOfANewInstance)
{
    const TovrinButton* button = Make(QStringLiteral("TovrinButton7"));
    EXPECT_EQ(button->Caption(), QStringLiteral("TovrinButton7"));
    EXPECT_EQ(button->ButtonStyle(), 2);
    EXPECT_EQ(button->PicturePosition(), 1);
    EXPECT_EQ(button->PictureWidth(), 32);
    EXPECT_EQ(button->PictureHeight(), 32);
    EXPECT_EQ(button->PictureSize(), 1);
    EXPECT_EQ(button->BEVEL(), 1);
    EXPECT_EQ(button->BEVELDEPTH(), 8);
    EXPECT_FALSE(button->Picture().has_value());
    // A picture has two blank states: no value at all, as for Picture here, and a value that is an
    // empty picture, as for PictureHover. Only the second is stored.
    ASSERT_TRUE(button->PictureHover().has_value());
    EXPECT_TRUE(button->PictureHover()->IsEmpty());
    EXPECT_EQ(button->Font().Name(), QStringLiteral("Liberation Serif"));
    EXPECT_DOUBLE_EQ(button->Font().Size(), 10);
    EXPECT_EQ(button->BackColor(), 0x8000000Fu);
    EXPECT_EQ(button->SoundOver(), QStringLiteral("./resources/over.wav"));

    // Only the empty hover picture differs from what a stored instance lacking every key gets.
    PropertyBag bag;
    button->WriteProperties(bag);
    EXPECT_EQ(bag.Keys(), QStringList({"PictureHover"}));
}

// A load replaces the whole state: a missing key resets its property instead of leaving it alone.
// The four setters first move properties away from their absent values, so a load that skipped
// missing keys would fail here.
TEST_F(ButtonProperties, MissingKeysLoadTheirAbsentValues)
{
    TovrinButton* button = Make(QStringLiteral("TovrinButton1"));
    button->SetShowFocusRect(false);
    button->SetDefCurHand(false);
    button->SetSoundOver(QStringLiteral("otro.wav"));
    button->SetBEVEL(4);
    button->ReadProperties(PropertyBag(QVariantMap{{"Caption", QStringLiteral("&Aceptar")}, {"ButtonStyle", 3}}));

    EXPECT_EQ(button->Caption(), QStringLiteral("&Aceptar"));
    EXPECT_EQ(button->ButtonStyle(), 3);
    EXPECT_TRUE(button->ShowFocusRect());
    EXPECT_TRUE(button->XPDefaultColors());
    EXPECT_TRUE(button->DefCurHand());
    EXPECT_TRUE(button->Enabled());
    EXPECT_FALSE(button->XPShowBorderAlways());
    EXPECT_FALSE(button->TransparentBG());
    EXPECT_EQ(button->SoundOver(), QStringLiteral("./resources/over.wav"));
    EXPECT_EQ(button->SoundClick(), QStringLiteral("./resources/click.wav"));
    EXPECT_EQ(button->URL(), QString());
    EXPECT_EQ(button->PicturePosition(), 1);
    EXPECT_EQ(button->PictureWidth(), 32);
    EXPECT_EQ(button->PictureSize(), 1);
    // With no picture and no stored size, the natural size falls back to 32.
    EXPECT_EQ(button->OriginalPicSizeW(), 32);
    EXPECT_FALSE(button->Picture().has_value());
    EXPECT_FALSE(button->PictureHover().has_value());
    EXPECT_FALSE(button->MouseIcon().has_value());
    EXPECT_EQ(button->MousePointer(), 0);
    EXPECT_EQ(button->BackColor(), 0x8000000Fu);
    EXPECT_EQ(button->ForeColor(), 0x80000012u);
    EXPECT_EQ(button->XPColor_Pressed(), 0x80000014u);
    EXPECT_EQ(button->XPColor_Hover(), 0x80000016u);
    EXPECT_EQ(button->MaskColor(), 0u);
    EXPECT_EQ(button->BEVEL(), 1);
    EXPECT_EQ(button->BEVELDEPTH(), 8);
    EXPECT_EQ(button->Font().Name(), QStringLiteral("Liberation Serif"));
    // The access key is the letter after the ampersand in lower case, so "&Aceptar" gives 'a'.
    EXPECT_EQ(button->AccessKey(), QLatin1Char('a'));

    // Storing straight after the load gives back just the two keys that were loaded. PictureHover
    // is not among them, because the load left it without a value rather than empty.
    PropertyBag saved;
    button->WriteProperties(saved);
    EXPECT_EQ(saved.Keys(), QStringList({"Caption", "ButtonStyle"}));

    // Without a "Caption" the caption is the instance's name.
    button->ReadProperties(PropertyBag());
    EXPECT_EQ(button->Caption(), QStringLiteral("TovrinButton1"));
}

using ButtonProperties_error = ButtonProperties;

// Each entry is unusable in its own way, such as a word for a number, 100000 for a 16-bit range
// that ends at 32767, or a number for text. One bad entry must not stop the others from loading,
// and each property gets the same value as if its key were missing.
TEST_F(ButtonProperties_error, UnusableStoredValuesLoadTheirAbsentValues)
{
    TovrinButton* button = Make();
    button->ReadProperties(PropertyBag(QVariantMap{
        {"ButtonStyle", QStringLiteral("tres")},
        {"BEVEL", 100000},
        {"Picture", QStringLiteral("foto.jpg")},
        {"BackColor", QStringLiteral("rojo")},
        {"Caption", 42},
        {"Font", QStringLiteral("Arial")},
        {"Enabled", QStringLiteral("quizas")},
    }));
    EXPECT_EQ(button->ButtonStyle(), 2);
    EXPECT_EQ(button->BEVEL(), 1);
    EXPECT_FALSE(button->Picture().has_value());
    EXPECT_EQ(button->BackColor(), 0x8000000Fu);
    EXPECT_EQ(button->Caption(), QStringLiteral("cmdPrueba"));
    EXPECT_EQ(button->Font().Name(), QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(button->Enabled());
}

// Gives every stored property a value other than its absent one, so that all keys are written,
// then loads the bag into a second button and stores that one too. A property lost in either
// direction makes the two bags differ.
TEST_F(ButtonProperties, EveryValueIsWrittenInTheFixedOrderAndReadBack)
{
    TovrinButton* original = Make();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setItalic(true);
    original->SetCaption(QStringLiteral("&Nuevo"));
    original->SetPicturePosition(3);
    original->SetButtonStyle(4);
    original->SetPictureSize(7);
    original->SetPicture(Picture(40, 30));
    // Width and height come after the picture and its size mode, because both of those setters can
    // overwrite the picture area.
    original->SetPictureWidth(20);
    original->SetPictureHeight(24);
    original->SetPictureHover(Picture(10, 12, qRgb(1, 2, 3)));
    original->SetEnabled(false);
    original->SetFont(font);
    original->SetMousePointer(11);
    original->SetDefCurHand(false);
    // The icon must follow SetDefCurHand(false), which removes the current mouse icon.
    original->SetMouseIcon(Picture(32, 32));
    original->SetShowFocusRect(false);
    original->SetURL(QStringLiteral("http://example.com/"));
    original->SetXPColor_Pressed(ColorRGB(1, 2, 3));
    original->SetXPColor_Hover(0x80000005);
    original->SetXPDefaultColors(false);
    original->SetBackColor(0x8000000A);
    original->SetForeColor(ColorRGB(9, 9, 9));
    original->SetSoundOver(QStringLiteral("a.wav"));
    original->SetSoundClick(QString());
    original->SetXPShowBorderAlways(true);
    original->SetMaskColor(ColorRGB(255, 0, 255));
    original->SetTransparentBG(true);
    original->SetBEVEL(2);
    original->SetBEVELDEPTH(5);

    PropertyBag first;
    original->WriteProperties(first);
    EXPECT_EQ(first.Keys(), kWriteOrder);
    // The natural size follows the 40 by 30 picture, not the 20 by 24 area set for drawing it. The
    // fallback 0 would show up if the key had not been stored.
    EXPECT_EQ(first.ReadInt32("OriginalPicSizeW", 0), 40);
    EXPECT_EQ(first.ReadInt32("OriginalPicSizeH", 0), 30);
    EXPECT_FALSE(first.ReadBool("Enabled", true));

    TovrinButton* copy = Make();
    copy->ReadProperties(first);
    PropertyBag second;
    copy->WriteProperties(second);
    // The key lists must match before the loop, which looks up each key in both bags.
    ASSERT_EQ(second.Keys(), kWriteOrder);
    for (const QString& key : kWriteOrder) {
        SCOPED_TRACE(key.toStdString());
        // ReadPicture gives no value for an entry that is not a picture, so it also serves as the
        // type test. Pictures are compared by their pixels and the rest as plain variants.
        const OptionalPicture picture = first.ReadPicture(key);
        if (picture) {
            ASSERT_TRUE(second.ReadPicture(key).has_value());
            EXPECT_EQ(second.ReadPicture(key)->image(), picture->image());
        } else {
            EXPECT_EQ(second.ReadProperty(key), first.ReadProperty(key));
        }
    }
    // Pointer 11 was set on the original, so the wait cursor shows that loading also applies the
    // pointer to the widget and does not merely keep the number.
    EXPECT_EQ(copy->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(copy->isEnabled());
}

// Style 3 and a transparent background exclude each other, and choosing the style wins. The style
// is reported first, then the transparency it switched off.
TEST_F(ButtonProperties, StyleThreeTurnsTransparencyOffAndShapesTheButton)
{
    TovrinButton* button = Make();
    button->SetTransparentBG(true);
    changed.clear();
    button->SetButtonStyle(3);
    EXPECT_FALSE(button->TransparentBG());
    EXPECT_EQ(changed, QStringList({"ButtonStyle", "TransparentBG"}));
    EXPECT_EQ(button->mask(), ButtonRenderer::XPShape(81, 25));

    button->resize(100, 30);
    // The host is not shown in this test, so the new size reaches the mask through Refresh.
    button->Refresh();
    EXPECT_EQ(button->mask(), ButtonRenderer::XPShape(100, 30));

    button->SetButtonStyle(9); // stored as given; it draws as style 1
    EXPECT_EQ(button->ButtonStyle(), 9);
    // An empty region means the widget has no mask, so leaving style 3 must also remove the old
    // shape.
    EXPECT_TRUE(button->mask().isEmpty());
}

// Mode 0 gives 16 by 16, mode 1 gives 32 by 32, and mode 2 gives the picture's natural size or 32
// by 32 without a picture. Mode 5 leaves the area as it was.
TEST_F(ButtonProperties, PictureSizeSetsThePictureArea)
{
    struct Case
    {
        qint32 size;
        bool withPicture;
        QSize expected;
    };
    const Case cases[] = {
        {0, true, {16, 16}},
        {1, true, {32, 32}},
        {2, true, {40, 30}},
        {2, false, {32, 32}},
        {5, true, {20, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TovrinButton* button = Make();
        if (c.withPicture) {
            button->SetPicture(Picture(40, 30));
        }
        // The area starts at 20 by 24, which none of the computed results equals, so an area that
        // was not recomputed is noticed. A new button already has mode 1, so the second case also
        // shows that setting the same mode again still resets the area.
        button->SetPictureWidth(20);
        button->SetPictureHeight(24);
        changed.clear();
        button->SetPictureSize(c.size);
        EXPECT_EQ(button->PictureSize(), c.size);
        EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), c.expected);
        // Width and height may change too, but only the mode is reported.
        EXPECT_EQ(changed, QStringList({"PictureSize"}));
    }
}

// In mode 2 the area follows each picture change, including removal, which brings back 32 by 32.
// In mode 1 a 20 by 10 picture changes only the natural size and the area stays 32 by 32.
TEST_F(ButtonProperties, PictureKeepsItsNaturalSize)
{
    TovrinButton* button = Make();
    button->SetPictureSize(2);
    button->SetPicture(Picture(40, 30));
    EXPECT_EQ(QSize(button->OriginalPicSizeW(), button->OriginalPicSizeH()), QSize(40, 30));
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(40, 30));
    // The rectangle keeps the full height of 30 although the button is only 25 high, so it is not
    // cut to fit.
    EXPECT_EQ(button->PictureRect().size(), QSize(40, 30));

    button->SetPicture(std::nullopt);
    EXPECT_EQ(QSize(button->OriginalPicSizeW(), button->OriginalPicSizeH()), QSize(32, 32));
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(32, 32));

    button->SetPictureSize(1);
    button->SetPicture(Picture(20, 10));
    EXPECT_EQ(QSize(button->OriginalPicSizeW(), button->OriginalPicSizeH()), QSize(20, 10));
    EXPECT_EQ(QSize(button->PictureWidth(), button->PictureHeight()), QSize(32, 32));
}

TEST_F(ButtonProperties, HandPointerComesAndGoesWithDefCurHand)
{
    TovrinButton* button = Make();
    // A new button counts DefCurHand as true yet has no mouse icon. Setting true again must
    // therefore still install the hand and pointer 99.
    button->SetDefCurHand(true);
    ASSERT_TRUE(button->MouseIcon().has_value());
    EXPECT_EQ(button->MouseIcon()->NaturalSize(), QSize(32, 32));
    EXPECT_EQ(button->MousePointer(), 99);
    EXPECT_EQ(button->cursor().shape(), Qt::BitmapCursor);

    button->SetDefCurHand(false);
    EXPECT_FALSE(button->MouseIcon().has_value());
    // The pointer number stays 99 after the icon is gone. With no icon to show, the widget then
    // has no cursor of its own.
    EXPECT_EQ(button->MousePointer(), 99);
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor)); // the default pointer
}

// Font() hands out the button's live font, so changing one attribute alters the drawn face without
// a call to SetFont.
TEST_F(ButtonProperties, ChangingAnAttributeOfTheHandedOutFontRedraws)
{
    TovrinButton* button = Make();
    button->SetCaption(QStringLiteral("Nuevo"));
    // The image is held by value, so it keeps the old pixels when the button redraws.
    const QImage plain = button->Face();
    button->Font().SetBold(true);
    EXPECT_NE(button->Face(), plain);
    EXPECT_GT(button->CaptionRect().width(), 0);

    changed.clear();
    QFont italic(QStringLiteral("Liberation Sans"));
    italic.setPointSizeF(12);
    italic.setItalic(true);
    // Name, size, italic and bold all change here, yet a single notice is expected.
    button->SetFont(italic);
    EXPECT_EQ(changed, QStringList({"Font"}));
    EXPECT_EQ(button->Font().Name(), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(button->Font().Size(), 12);
    EXPECT_TRUE(button->Font().Italic());
    EXPECT_FALSE(button->Font().Bold()); // copied like every other attribute
}

// The version is a view of the tag: "1.2" set through SetTag is what version() returns, and the
// later "9.9" has no effect.
TEST_F(ButtonProperties, VersionReadsTheTagAndIgnoresWrites)
{
    TovrinButton* button = Make();
    button->SetTag(QStringLiteral("1.2"));
    button->SetVersion(QStringLiteral("9.9"));
    EXPECT_EQ(button->version(), QStringLiteral("1.2"));
}

// A disabled parent makes Enabled() false, but that state belongs to the parent. Only the button's
// own flag is stored, or saving under a disabled form would leave the button disabled for good.
TEST_F(ButtonProperties, EnabledIsTheButtonsOwnFlag)
{
    TovrinButton* button = Make();
    host.setEnabled(false);
    PropertyBag bag;
    button->WriteProperties(bag);
    EXPECT_FALSE(bag.Contains("Enabled"));
    EXPECT_FALSE(button->Enabled());

    host.setEnabled(true);
    button->SetEnabled(false);
    // The list is not cleared first, so this looks for the name instead of comparing the whole
    // list.
    EXPECT_TRUE(changed.contains("Enabled"));
    button->WriteProperties(bag);
    EXPECT_FALSE(bag.ReadBool("Enabled", true));
}

// At 96 dots per inch a pixel is 15 twips, so 150 twips are 10 pixels. Each side is raised on its
// own: 5 by 40 becomes 10 by 40, and 5 by 5 becomes 10 by 10.
TEST_F(ButtonProperties, ATooSmallButtonGrowsTo150Twips)
{
    TovrinButton* button = Make();
    button->resize(5, 40);
    button->Refresh(); // a hidden button catches up with its size at the next redraw
    EXPECT_EQ(button->size(), QSize(10, 40));

    // Once the host is visible, the resize itself corrects the size and redraws the face, with no
    // Refresh needed.
    host.show();
    button->resize(5, 5);
    EXPECT_EQ(button->size(), QSize(10, 10));
    EXPECT_EQ(button->Face().size(), QSize(10, 10));
}
