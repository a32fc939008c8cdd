/*
 * Draws a button into an off-screen image, runs its hover, press and key handling, and loads and
 * saves its values. Many setters and input handlers change fields and then call Refresh, which
 * hands a FaceState to the renderer, fills m_face and schedules paintEvent to copy it. ResizeStep
 * must run when size or shape changes, since it sets the dimensions and mask that Refresh draws
 * with. Mouse events become Press, Move and Release, and a short timer ends the hover. Activations
 * emit clicked, which is connected to Click; mouse, Space and access key then open the URL too.
 */
#include "TovrinButton.h"

#include "ButtonFont.h"
#include "DesktopLinkOpener.h"
#include "PaletteSystemColors.h"
#include "PropertyBag.h"
#include "QtSoundPlayer.h"
#include "ScreenCursorProbe.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMinimumPixels = 10; // 150 twips
// Longest usual delay, in milliseconds, between the cursor leaving the button and the hover look
// ending.
constexpr int kHoverCheckMs = 10;
// The MousePointer value that makes ApplyPointer use m_mouseIcon instead of a stock shape.
constexpr qint16 kCustomPointer = 99;
constexpr qint16 kSpaceKey = 32;
constexpr QPoint kHandHotSpot{9, 1};

// Absent values of the stored keys that are not plain constants of the class.
const QString& DefaultSoundOver()
{
    static const QString path = QDir::toNativeSeparators(QStringLiteral("./resources/over.wav"));
    return path;
}

const QString& DefaultSoundClick()
{
    static const QString path = QDir::toNativeSeparators(QStringLiteral("./resources/click.wav"));
    return path;
}

// Fills each service left null, so the rest of the class can use the pointers without checking
// them. Services the caller gives are kept and may be shared between buttons.
ButtonServices WithDefaults(ButtonServices services)
{
    if (!services.colors) {
        services.colors = std::make_shared<PaletteSystemColors>();
    }
    if (!services.sounds) {
        services.sounds = std::make_shared<QtSoundPlayer>();
    }
    if (!services.links) {
        services.links = std::make_shared<DesktopLinkOpener>();
    }
    if (!services.cursor) {
        services.cursor = std::make_shared<ScreenCursorProbe>();
    }
    return services;
}

qint16 ShiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 shift = 0;
    if (modifiers & Qt::ShiftModifier) {
        shift |= TovrinButton::kShiftMask;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= TovrinButton::kCtrlMask;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= TovrinButton::kAltMask;
    }
    return shift;
}

// Takes a set of buttons because a move reports all those held: left and right together give
// kLeftButton | kRightButton. A button other than these three adds nothing, so alone it gives 0.
qint16 ButtonCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    if (buttons & Qt::LeftButton) {
        code |= TovrinButton::kLeftButton;
    }
    if (buttons & Qt::RightButton) {
        code |= TovrinButton::kRightButton;
    }
    if (buttons & Qt::MiddleButton) {
        code |= TovrinButton::kMiddleButton;
    }
    return code;
}

// Key codes as the desktop's virtual keys: letters, digits and the space bar are their upper-case
// character codes; the usual editing and function keys have their fixed codes.
qint16 KeyCodeOf(const QKeyEvent* e)
{
    const int key = e->key();
    // Qt's codes for these keys equal the upper-case character codes, so the cast is the whole
    // conversion: Key_A is 65 with or without Shift.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) {
        return qint16(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // F1 is 112 and the rest follow in order, so F5 gives 112 + 4 = 116.
        return qint16(112 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        break;
    }
    // Qt numbers its special keys from 0x01000000 up, too large for 16 bits; those without a case
    // above are reported as 0.
    return key <= 0x7FFF ? qint16(key) : 0;
}

// ApplyPointer deals with 0 and kCustomPointer before calling this. Codes without a case, such as
// 1 or 4, give the arrow.
Qt::CursorShape PointerShape(qint16 code)
{
    switch (code) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 5:
    case 15:
        return Qt::SizeAllCursor;
    case 6:
        return Qt::SizeBDiagCursor;
    case 7:
        return Qt::SizeVerCursor;
    case 8:
        return Qt::SizeFDiagCursor;
    case 9:
        return Qt::SizeHorCursor;
    case 10:
        return Qt::UpArrowCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 14:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// The renderer is built from the colour table in m_services, so m_services must be declared before
// m_renderer in the class: members are initialised in declaration order. The caption starts as the
// instance name, the same fallback ReadProperties uses.
TovrinButton::TovrinButton(const QString& name, QWidget* parent, ButtonServices services)
    : QAbstractButton(parent)
    , m_services(WithDefaults(std::move(services)))
    , m_renderer(*m_services.colors)
    , m_caption(name)
    , m_soundOver(DefaultSoundOver())
    , m_soundClick(DefaultSoundClick())
{
    setObjectName(name);
    // Without tracking, Qt sends moves only while a mouse button is held, and Move could not start
    // the hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget with
    // m_face.
    setAttribute(Qt::WA_OpaquePaintEvent);

    g_Font = new ButtonFont(this);
    g_Font->AssignSilently(HostFont());
    // Set by hand because OnFontChanged, which does this later on, is connected only on the next
    // line.
    m_drawFont = g_Font->ToDrawingFont();
    connect(g_Font, &ButtonFont::FontChanged, this, &TovrinButton::OnFontChanged);

    // Every activation goes through clicked, so click() from code or accessibility raises Click too.
    connect(this, &QAbstractButton::clicked, this, &TovrinButton::Click);

    // If the image does not load, m_handPicture stays empty and SetDefCurHand(true) leads
    // ApplyPointer to the inherited cursor.
    if (const auto hand = ButtonPicture::Load(QStringLiteral(":/tesmar/controls/hand.png"))) {
        m_handPicture = ButtonPicture::Icon(hand->image(), kHandHotSpot);
    }
    // A new button's hover picture is the empty picture, which swaps nothing in; its normal picture
    // is none like Picture, so the first hover check does not put an empty picture in its place.
    m_pictureHover = ButtonPicture();

    OverTimer = new QTimer(this);
    OverTimer->setInterval(kHoverCheckMs);
    connect(OverTimer, &QTimer::timeout, this, &TovrinButton::HoverEndCheck);
    // Runs from the start, so the first tick with the cursor elsewhere goes through the
    // end-of-hover step once and stops the timer. Move starts it again.
    OverTimer->start();

    SetAccessKey();
    // Comes last because it draws the first face, which needs the font, pictures and caption set
    // above.
    ResizeStep();
}

TovrinButton::~TovrinButton() = default;

QSize TovrinButton::sizeHint() const
{
    return {81, 25}; // 1215 x 375 twips, the forms' usual button
}

void TovrinButton::Notify(const char* propertyName)
{
    Q_EMIT PropertyChanged(QString::fromLatin1(propertyName));
}

QFont TovrinButton::HostFont() const
{
    // Serves as the starting font and as the absent value of "Font" in both ReadProperties and
    // WriteProperties, so a button that keeps its form's font stores none.
    return parentWidget() != nullptr ? parentWidget()->font() : QApplication::font();
}

// ---------------------------------------------------------------------------------------------
// Stored values

void TovrinButton::ReadProperties(const PropertyBag& bag)
{
    // Most values go straight into their fields, which avoids a notification and a redraw for
    // each; the ResizeStep at the end draws them all at once. The absent values must match those
    // in WriteProperties, or a value left out on saving would come back different.
    m_backColor = bag.ReadColor(QStringLiteral("BackColor"), SysColor::ButtonFace);
    m_surfaceBack = m_backColor;
    m_foreColor = bag.ReadColor(QStringLiteral("ForeColor"), SysColor::ButtonText);
    m_showFocusRect = bag.ReadBool(QStringLiteral("ShowFocusRect"), true);
    m_caption = bag.ReadString(QStringLiteral("Caption"), objectName());
    m_picturePosition = bag.ReadInt32(QStringLiteral("PicturePosition"), PictureLeft);
    m_buttonStyle = bag.ReadInt32(QStringLiteral("ButtonStyle"), FlatTinted);
    m_picture = bag.ReadPicture(QStringLiteral("Picture"));
    m_pictureWidth = bag.ReadInt32(QStringLiteral("PictureWidth"), 32);
    m_pictureHeight = bag.ReadInt32(QStringLiteral("PictureHeight"), 32);
    m_pictureSize = bag.ReadInt32(QStringLiteral("PictureSize"), Large32);
    m_originalPicSizeW = bag.ReadInt32(QStringLiteral("OriginalPicSizeW"), 32);
    m_originalPicSizeH = bag.ReadInt32(QStringLiteral("OriginalPicSizeH"), 32);
    g_Font->AssignSilently(bag.ReadFont(QStringLiteral("Font"), HostFont()));
    m_drawFont = g_Font->ToDrawingFont();
    m_pictureHover = bag.ReadPicture(QStringLiteral("PictureHover"));
    // Same key as m_picture: this copy is what HoverEndCheck puts back after the hover picture has
    // been shown.
    g_NormalPicture = bag.ReadPicture(QStringLiteral("Picture"));
    SetMouseIcon(bag.ReadPicture(QStringLiteral("MouseIcon")));
    // When this changes the state, changeEvent redraws with only part of the values read; the
    // final ResizeStep replaces that face.
    setEnabled(bag.ReadBool(QStringLiteral("Enabled"), true));
    m_mousePointer = bag.ReadInt16(QStringLiteral("MousePointer"), 0);
    // SetMouseIcon above applied the icon with the previous pointer code, so the cursor is chosen
    // again now that the code is known.
    ApplyPointer();
    m_url = bag.ReadString(QStringLiteral("URL"), QString());
    m_xpColorPressed = bag.ReadColor(QStringLiteral("XPColor_Pressed"), SysColor::ButtonHighlight);
    m_xpColorHover = bag.ReadColor(QStringLiteral("XPColor_Hover"), SysColor::Light3D);
    m_xpDefaultColors = bag.ReadBool(QStringLiteral("XPDefaultColors"), true);
    m_soundOver = bag.ReadString(QStringLiteral("SoundOver"), DefaultSoundOver());
    m_soundClick = bag.ReadString(QStringLiteral("SoundClick"), DefaultSoundClick());
    // Only the flag is restored. The cursor itself comes from the stored MouseIcon and
    // MousePointer, so SetDefCurHand is not called here.
    m_defCurHand = bag.ReadBool(QStringLiteral("DefCurHand"), true);
    m_xpShowBorderAlways = bag.ReadBool(QStringLiteral("XPShowBorderAlways"), false);
    m_maskColor = bag.ReadColor(QStringLiteral("MaskColor"), 0);
    m_transparentBG = bag.ReadBool(QStringLiteral("TransparentBG"), false);
    m_bevel = bag.ReadInt16(QStringLiteral("BEVEL"), 1);
    m_bevelDepth = bag.ReadInt16(QStringLiteral("BEVELDEPTH"), 8);
    SetAccessKey();
    // Needed rather than Refresh because the style just read may add or remove the rounded mask.
    ResizeStep();
}

void TovrinButton::WriteProperties(PropertyBag& bag) const
{
    // An absent picture becomes an invalid QVariant, which equals WriteProperty's default absent
    // value and so removes the key.
    const auto picture = [](const OptionalPicture& value) { return value ? QVariant::fromValue(*value) : QVariant(); };
    const auto color = [](ColorValue value) { return QVariant::fromValue<uint>(value); };
    bag.WriteProperty(QStringLiteral("Caption"), m_caption, objectName());
    bag.WriteProperty(QStringLiteral("PicturePosition"), m_picturePosition, int(PictureLeft));
    bag.WriteProperty(QStringLiteral("ButtonStyle"), m_buttonStyle, int(FlatTinted));
    // m_picture may hold the hover picture at this moment; g_NormalPicture is the one set for the
    // button.
    bag.WriteProperty(QStringLiteral("Picture"), picture(g_NormalPicture));
    bag.WriteProperty(QStringLiteral("PictureWidth"), m_pictureWidth, 32);
    bag.WriteProperty(QStringLiteral("PictureHeight"), m_pictureHeight, 32);
    bag.WriteProperty(QStringLiteral("PictureSize"), m_pictureSize, int(Large32));
    bag.WriteProperty(QStringLiteral("OriginalPicSizeW"), m_originalPicSizeW, 32);
    bag.WriteProperty(QStringLiteral("OriginalPicSizeH"), m_originalPicSizeH, 32);
    bag.WriteProperty(QStringLiteral("PictureHover"), picture(m_pictureHover));
    // The button's own enabled flag, not the effect of a disabled form around it.
    bag.WriteProperty(QStringLiteral("Enabled"), !testAttribute(Qt::WA_ForceDisabled), true);
    // The font's absent value is the form's font: compared by the attributes the button keeps.
    const QVariant font = g_Font->SameAs(HostFont()) ? QVariant() : QVariant(g_Font->ToStoredFont());
    // An invalid font variant means "same as the form" and leaves no entry in the bag.
    bag.WriteProperty(QStringLiteral("Font"), font);
    bag.WriteProperty(QStringLiteral("MouseIcon"), picture(m_mouseIcon));
    bag.WriteProperty(QStringLiteral("MousePointer"), int(m_mousePointer), 0);
    bag.WriteProperty(QStringLiteral("ShowFocusRect"), m_showFocusRect, true);
    bag.WriteProperty(QStringLiteral("URL"), m_url, QString());
    bag.WriteProperty(QStringLiteral("XPColor_Pressed"), color(m_xpColorPressed), color(SysColor::ButtonHighlight));
    bag.WriteProperty(QStringLiteral("XPColor_Hover"), color(m_xpColorHover), color(SysColor::Light3D));
    bag.WriteProperty(QStringLiteral("XPDefaultColors"), m_xpDefaultColors, true);
    bag.WriteProperty(QStringLiteral("BackColor"), color(m_backColor), color(SysColor::ButtonFace));
    bag.WriteProperty(QStringLiteral("ForeColor"), color(m_foreColor), color(SysColor::ButtonText));
    bag.WriteProperty(QStringLiteral("SoundOver"), m_soundOver, DefaultSoundOver());
    bag.WriteProperty(QStringLiteral("SoundClick"), m_soundClick, DefaultSoundClick());
    bag.WriteProperty(QStringLiteral("DefCurHand"), m_defCurHand, true);
    bag.WriteProperty(QStringLiteral("XPShowBorderAlways"), m_xpShowBorderAlways, false);
    bag.WriteProperty(QStringLiteral("MaskColor"), color(m_maskColor), color(0));
    bag.WriteProperty(QStringLiteral("TransparentBG"), m_transparentBG, false);
    bag.WriteProperty(QStringLiteral("BEVEL"), int(m_bevel), 1);
    bag.WriteProperty(QStringLiteral("BEVELDEPTH"), int(m_bevelDepth), 8);
}

// ---------------------------------------------------------------------------------------------
// Property writes

void TovrinButton::SetCaption(const QString& New_Caption)
{
    m_caption = New_Caption;
    Notify("Caption");
    // The shortcut belongs to the old caption until this runs.
    SetAccessKey();
    Refresh();
}

void TovrinButton::SetButtonStyle(qint32 New_ButtonStyle)
{
    m_buttonStyle = New_ButtonStyle;
    Notify("ButtonStyle");
    // The rounded style always starts without transparency. The setter redraws before the mask is
    // in place; the ResizeStep below sets the mask and draws again.
    if (New_ButtonStyle == XPRounded) {
        SetTransparentBG(false);
    }
    ResizeStep();
}

void TovrinButton::SetPicturePosition(qint32 New_PicturePosition)
{
    m_picturePosition = New_PicturePosition;
    Notify("PicturePosition");
    Refresh();
}

void TovrinButton::SetPicture(const OptionalPicture& New_Picture)
{
    m_picture = New_Picture;
    // Both copies change, so the end of a hover does not bring the old picture back. A picture set
    // during a hover shows at once, and the hover picture returns at the next entry.
    g_NormalPicture = New_Picture;
    if (!New_Picture) {
        m_originalPicSizeW = 32;
        m_originalPicSizeH = 32;
    } else {
        m_originalPicSizeW = New_Picture->NaturalSize().width();
        m_originalPicSizeH = New_Picture->NaturalSize().height();
    }
    Notify("Picture");
    // Only the natural size follows the picture: a 48 x 24 picture then draws at 48 x 24, while
    // Small16 stays at 16 x 16.
    if (m_pictureSize == NaturalSize) {
        m_pictureWidth = m_originalPicSizeW;
        m_pictureHeight = m_originalPicSizeH;
    }
    Refresh();
}

void TovrinButton::SetPictureHover(const OptionalPicture& New_PictureHover)
{
    // Nothing is redrawn, as Move swaps this picture in the next time the mouse enters.
    m_pictureHover = New_PictureHover;
    Notify("PictureHover");
}

void TovrinButton::SetPictureWidth(qint32 New_PictureWidth)
{
    m_pictureWidth = New_PictureWidth;
    Notify("PictureWidth");
    Refresh();
}

void TovrinButton::SetPictureHeight(qint32 New_PictureHeight)
{
    m_pictureHeight = New_PictureHeight;
    Notify("PictureHeight");
    Refresh();
}

void TovrinButton::SetPictureSize(qint32 New_PictureSize)
{
    m_pictureSize = New_PictureSize;
    Notify("PictureSize");
    switch (New_PictureSize) {
    case Small16:
        m_pictureWidth = m_pictureHeight = 16;
        break;
    case Large32:
        m_pictureWidth = m_pictureHeight = 32;
        break;
    case NaturalSize:
        m_pictureWidth = m_picture ? m_originalPicSizeW : 32;
        m_pictureHeight = m_picture ? m_originalPicSizeH : 32;
        break;
    // An unknown size is stored, but the current width and height stay as they are.
    default:
        break;
    }
    Refresh();
}

void TovrinButton::SetEnabled(bool New_Enabled)
{
    setEnabled(New_Enabled);
    Notify("Enabled");
    Refresh();
}

void TovrinButton::SetFont(const QFont& New_Font)
{
    // The redraw is left to OnFontChanged, which runs on the font object's FontChanged signal and
    // rebuilds m_drawFont first.
    g_Font->CopyFrom(New_Font);
    Notify("Font");
}

void TovrinButton::OnFontChanged()
{
    m_drawFont = g_Font->ToDrawingFont();
    Refresh();
}

void TovrinButton::SetMousePointer(qint16 New_MousePointer)
{
    m_mousePointer = New_MousePointer;
    ApplyPointer();
    Notify("MousePointer");
}

void TovrinButton::SetMouseIcon(const OptionalPicture& New_MouseIcon)
{
    m_mouseIcon = New_MouseIcon;
    ApplyPointer();
    Notify("MouseIcon");
}

// Must run after each change of m_mousePointer or m_mouseIcon, since the widget's cursor is
// derived from the two together.
void TovrinButton::ApplyPointer()
{
    if (m_mousePointer == 0) {
        // Without a cursor of its own the widget shows its parent's.
        unsetCursor();
    } else if (m_mousePointer == kCustomPointer) {
        // The custom code with no usable icon falls back to the parent's cursor, as code 0 does.
        if (m_mouseIcon && !m_mouseIcon->IsEmpty()) {
            const QPoint hotSpot = m_mouseIcon->HotSpot();
            setCursor(QCursor(QPixmap::fromImage(m_mouseIcon->image()), hotSpot.x(), hotSpot.y()));
        } else {
            unsetCursor();
        }
    } else {
        setCursor(PointerShape(m_mousePointer));
    }
}

void TovrinButton::SetShowFocusRect(bool New_ShowFocusRect)
{
    m_showFocusRect = New_ShowFocusRect;
    Notify("ShowFocusRect");
    Refresh();
}

void TovrinButton::SetURL(const QString& New_URL)
{
    m_url = New_URL;
    Notify("URL");
}

void TovrinButton::SetXPColor_Pressed(ColorValue New_XPColor_Pressed)
{
    // Only stored and announced; the colour reaches the screen with the next redraw.
    m_xpColorPressed = New_XPColor_Pressed;
    Notify("XPColor_Pressed");
}

void TovrinButton::SetXPColor_Hover(ColorValue New_XPColor_Hover)
{
    m_xpColorHover = New_XPColor_Hover;
    Notify("XPColor_Hover");
}

void TovrinButton::SetXPDefaultColors(bool New_XPDefaultColors)
{
    m_xpDefaultColors = New_XPDefaultColors;
    Notify("XPDefaultColors");
}

void TovrinButton::SetXPShowBorderAlways(bool New_XPShowBorderAlways)
{
    m_xpShowBorderAlways = New_XPShowBorderAlways;
    Notify("XPShowBorderAlways");
}

void TovrinButton::SetBackColor(ColorValue New_BackColor)
{
    m_backColor = New_BackColor;
    Notify("BackColor");
    // The renderer is given this colour along with the state, so it must be reset before the
    // redraw for the new background to count.
    m_surfaceBack = New_BackColor;
    Refresh();
}

void TovrinButton::SetForeColor(ColorValue New_ForeColor)
{
    m_foreColor = New_ForeColor;
    Notify("ForeColor");
    Refresh();
}

void TovrinButton::SetSoundOver(const QString& New_SoundOver)
{
    m_soundOver = New_SoundOver;
    Notify("SoundOver");
}

void TovrinButton::SetSoundClick(const QString& New_SoundClick)
{
    m_soundClick = New_SoundClick;
    Notify("SoundClick");
}

void TovrinButton::SetDefCurHand(bool New_DefCurHand)
{
    m_defCurHand = New_DefCurHand;
    Notify("DefCurHand");
    // Turning the flag on replaces both icon and pointer code. Turning it off clears only the
    // icon: with code 99 the parent's cursor shows, while a stock code such as 11 keeps its shape.
    // Only DefCurHand is announced, not the two values changed with it.
    if (New_DefCurHand) {
        m_mouseIcon = m_handPicture;
        m_mousePointer = kCustomPointer;
    } else {
        m_mouseIcon.reset();
    }
    ApplyPointer();
}

void TovrinButton::SetMaskColor(ColorValue New_MaskColor)
{
    m_maskColor = New_MaskColor;
    Notify("MaskColor");
    Refresh();
}

void TovrinButton::SetTransparentBG(bool New_TransparentBG)
{
    m_transparentBG = New_TransparentBG;
    Notify("TransparentBG");
    Refresh();
}

void TovrinButton::SetBEVEL(qint16 New_BEVEL)
{
    m_bevel = New_BEVEL;
    Notify("BEVEL");
    Refresh();
}

void TovrinButton::SetBEVELDEPTH(qint16 New_BEVELDEPTH)
{
    m_bevelDepth = New_BEVELDEPTH;
    Notify("BEVELDEPTH");
    Refresh();
}

WId TovrinButton::hwnd() const
{
    // Gives the native window the button is drawn in, often that of an ancestor. Unlike winId(),
    // it does not force the button to get a native window of its own.
    return effectiveWinId();
}

// Accepts a value and drops it: no field changes and no notification is sent.
void TovrinButton::SetVersion(const QString&) {}

void TovrinButton::SetUserMode(bool userMode)
{
    m_userMode = userMode;
    Refresh();
}

void TovrinButton::SetDisplayAsDefault(bool displayAsDefault)
{
    m_displayAsDefault = displayAsDefault;
    Refresh();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TovrinButton::Refresh()
{
    // Qt delivers the resize of a hidden widget only when it is shown; catch up first.
    if (size() != QSize(g_Width, g_Height)) {
        // ResizeStep records the current size and calls Refresh again, which then passes this
        // test, so the two do not call each other endlessly.
        ResizeStep();
        return;
    }
    // The renderer sees only this copy of the fields; a new property that affects the look has to
    // be added here as well.
    FaceState state;
    state.width = width();
    state.height = height();
    state.shapeWidth = g_Width;
    state.shapeHeight = g_Height;
    state.focusRect = g_FocusRect;
    state.buttonStyle = m_buttonStyle;
    state.backColor = m_backColor;
    state.foreColor = m_foreColor;
    state.enabled = isEnabled();
    state.transparentBG = m_transparentBG;
    state.bevel = m_bevel;
    state.bevelDepth = m_bevelDepth;
    state.xpDefaultColors = m_xpDefaultColors;
    state.xpColorPressed = m_xpColorPressed;
    state.xpColorHover = m_xpColorHover;
    state.xpShowBorderAlways = m_xpShowBorderAlways;
    state.showFocusRect = m_showFocusRect;
    state.isDown = g_IsDown;
    state.isOver = g_IsOver;
    state.hasFocus = g_HasFocus;
    state.userMode = m_userMode;
    state.displayAsDefault = m_displayAsDefault;
    state.caption = m_caption;
    state.font = m_drawFont;
    // Points into m_picture without copying, so m_picture must not change until the renderer call
    // below returns.
    state.picture = m_picture ? &*m_picture : nullptr;
    state.picturePosition = m_picturePosition;
    state.pictureWidth = m_pictureWidth;
    state.pictureHeight = m_pictureHeight;
    state.originalWidth = m_originalPicSizeW;
    state.originalHeight = m_originalPicSizeH;
    state.maskColor = m_maskColor;
    // A transparent button needs the image behind it: the texture of the parent's background
    // brush, plus the button's place in the parent. A parent with a plain brush gives an empty
    // image.
    if (m_transparentBG && parentWidget() != nullptr) {
        const QWidget* container = parentWidget();
        state.containerPicture = container->palette().brush(container->backgroundRole()).textureImage();
        state.position = pos();
    }
    // Drawing happens here, into m_face; update() only asks Qt for a later paintEvent that copies
    // it.
    m_renderer.Refresh(state, m_face, m_surfaceBack, m_geometry);
    update();
}

void TovrinButton::ResizeStep()
{
    // Enlarges only the side that is too short: 4 x 30 becomes 10 x 30. On a visible button the
    // resize can enter this method again through resizeEvent, by then with a valid size.
    if (width() < kMinimumPixels || height() < kMinimumPixels) {
        resize(std::max(width(), kMinimumPixels), std::max(height(), kMinimumPixels));
    }
    g_Width = width();
    g_Height = height();
    // Leaves 4 pixels free on each side: a button of 81 x 25 gets a 73 x 17 rectangle. The minimum
    // of 10 keeps both sides at 2 or more.
    g_FocusRect = QRect(4, 4, g_Width - 8, g_Height - 8);
    // The mask depends on the size, so it is rebuilt at each resize. m_shaped remembers that it
    // was set here, so clearMask runs only when leaving the rounded style.
    if (m_buttonStyle == XPRounded) {
        setMask(ButtonRenderer::XPShape(g_Width, g_Height));
        m_shaped = true;
    } else if (m_shaped) {
        clearMask();
        m_shaped = false;
    }
    Refresh();
}

void TovrinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_face);
}

void TovrinButton::resizeEvent(QResizeEvent*)
{
    ResizeStep();
}

void TovrinButton::changeEvent(QEvent* e)
{
    switch (e->type()) {
    // Qt also sends EnabledChange when a parent is disabled or enabled, so the face follows the
    // form. A palette change matters because the default colour table reads the application
    // palette.
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        Refresh();
        break;
    default:
        break;
    }
    QAbstractButton::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Interaction

QChar TovrinButton::AccessKeyOf(const QString& caption)
{
    // A key needs the "&" and a character after it, so a shorter caption has none.
    if (caption.size() <= 1) {
        return {};
    }
    const qsizetype first = caption.indexOf(u'&');
    // No "&" at all, or one that ends the caption with nothing to mark. "&Guardar" passes and
    // gives "g".
    if (first < 0 || first == caption.size() - 1) {
        return {};
    }
    const QChar next = caption.at(first + 1);
    if (next != u'&') {
        return next.toLower();
    }
    // A doubled "&&" draws an ampersand; the key is then the one after the next single "&".
    const qsizetype later = caption.indexOf(u'&', first + 2);
    // In "A && &B" the search resumes after the pair, finds the "&" at index 5 and gives "b". In
    // "A&&B&&C" it meets a second pair and gives no key.
    if (later < 0 || later + 1 >= caption.size() || caption.at(later + 1) == u'&') {
        return {};
    }
    return caption.at(later + 1).toLower();
}

void TovrinButton::SetAccessKey()
{
    // setText gives accessibility the caption; it also sets Qt's own mnemonic, replaced right after.
    setText(m_caption);
    m_accessKey = AccessKeyOf(m_caption);
    if (m_accessKey.isNull()) {
        // The empty sequence also removes the mnemonic that setText has just installed.
        setShortcut(QKeySequence());
    } else {
        // Qt's letter keys carry upper-case codes, so the stored "g" is raised to "G" to make
        // Alt+G.
        setShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(m_accessKey.toUpper().unicode()))));
    }
}

// Takes shortcuts before the base class, whose own handling would click the button without opening
// the URL. Returning true marks the event as handled.
bool TovrinButton::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut) {
        // The only shortcut this widget holds is its access key.
        const auto* shortcut = static_cast<QShortcutEvent*>(e);
        if (shortcut->isAmbiguous()) {
            // Several controls share the key: move the focus here, as Qt's buttons do.
            setFocus(Qt::ShortcutFocusReason);
        } else {
            AccessKeyPress();
        }
        return true;
    }
    return QAbstractButton::event(e);
}

void TovrinButton::AccessKeyPress()
{
    if (!isEnabled()) {
        return;
    }
    // Raises Click through the clicked connection, with no sound, pressed look or mouse signals.
    // The URL is read after the handlers have run, so a Click handler may still change it.
    Q_EMIT clicked(isChecked());
    GoToURL();
}

void TovrinButton::GoToURL()
{
    // The prefix test is case-sensitive, so "MAILTO:" goes to the browser. An empty URL opens
    // nothing.
    if (m_url.startsWith(QLatin1String("mailto:"), Qt::CaseSensitive)) {
        m_services.links->OpenMail(m_url);
    } else if (!m_url.isEmpty()) {
        m_services.links->OpenInBrowser(m_url);
    }
}

void TovrinButton::PlaySoundFile(const QString& path)
{
    m_services.sounds->Play(path);
}

bool TovrinButton::Inside(float x, float y) const
{
    // The right and bottom edges are outside: at a width of 81, x = 80.5 is in and x = 81 is out.
    // The test is needed because Qt keeps sending events to a pressed widget after the mouse has
    // left it.
    return x >= 0 && y >= 0 && x < float(width()) && y < float(height());
}

void TovrinButton::Press(qint16 button, qint16 shift, float x, float y)
{
    // Kept for mouseDoubleClickEvent, which repeats this press; HoverEndCheck also passes
    // g_LastShift on with MouseOut.
    g_LastButton = button;
    g_LastShift = shift;
    g_LastX = x;
    g_LastY = y;
    // The right button raises MouseDown and MouseUp but never shows the pressed look or clicks.
    if (button != kRightButton) {
        g_IsDown = true;
        Refresh();
    }
    Q_EMIT MouseDown(button, shift, x, y);
}

void TovrinButton::Release(qint16 button, qint16 shift, float x, float y)
{
    // Cleared before the redraw so that the face drawn below is the released one.
    g_IsDown = false;
    if (button != kRightButton) {
        Refresh();
        // Letting go outside the button cancels the click: no sound, no Click and no URL, only
        // MouseUp.
        if (Inside(x, y)) {
            PlaySoundFile(m_soundClick);
            // Emitted by hand because the mouse handlers here do not call those of
            // QAbstractButton. The URL and MouseUp follow, so a Click handler must leave the
            // button alive.
            Q_EMIT clicked(isChecked());
            GoToURL();
        }
    }
    Q_EMIT MouseUp(button, shift, x, y);
}

void TovrinButton::Move(qint16 button, qint16 shift, float x, float y)
{
    // g_IsOver makes this run once for each entry; later moves inside only raise MouseMove.
    if (Inside(x, y) && !g_IsOver) {
        OverTimer->start();
        g_IsOver = true;
        // Without a hover picture the normal one stays. The swap touches only m_picture, so
        // g_NormalPicture still has the one to restore.
        if (m_pictureHover && !m_pictureHover->IsEmpty()) {
            m_picture = m_pictureHover;
        }
        Q_EMIT MouseIn(shift);
        Refresh();
        // The hover look is on the screen before the sound starts.
        repaint();
        PlaySoundFile(m_soundOver);
    }
    Q_EMIT MouseMove(button, shift, x, y);
}

// Polls the cursor instead of waiting for a leave event. It compares the widget really under the
// cursor, so another widget lying on top, or a masked-off corner, ends the hover too.
void TovrinButton::HoverEndCheck()
{
    if (m_services.cursor->WidgetUnderCursor() == this) {
        return;
    }
    // Nothing is left to watch until Move sees the mouse enter again.
    OverTimer->stop();
    g_IsOver = false;
    m_picture = g_NormalPicture;
    // Carries the modifiers recorded at the last press, not those held now.
    Q_EMIT MouseOut(g_LastShift);
    Refresh();
    if (g_IsDown) {
        // Show the released look while the mouse is away; the press itself goes on.
        g_IsDown = false;
        Refresh();
        // Set back so that a return to the button with the mouse still held shows it pressed
        // again: Move finds g_IsOver false and redraws.
        g_IsDown = true;
    }
}

void TovrinButton::mousePressEvent(QMouseEvent* e)
{
    Press(ButtonCode(e->button()), ShiftCode(e->modifiers()), float(e->position().x()), float(e->position().y()));
}

void TovrinButton::mouseDoubleClickEvent(QMouseEvent*)
{
    // Qt reports the second press of a double click as this event (the widget keeps the mouse
    // until the release); it presses again with the values of the first press.
    Press(g_LastButton, g_LastShift, g_LastX, g_LastY);
}

void TovrinButton::mouseReleaseEvent(QMouseEvent* e)
{
    Release(ButtonCode(e->button()), ShiftCode(e->modifiers()), float(e->position().x()), float(e->position().y()));
}

void TovrinButton::mouseMoveEvent(QMouseEvent* e)
{
    // Uses buttons(), the whole held set, because button() is empty for a move event.
    Move(ButtonCode(e->buttons()), ShiftCode(e->modifiers()), float(e->position().x()), float(e->position().y()));
}

void TovrinButton::keyPressEvent(QKeyEvent* e)
{
    const qint16 keyCode = KeyCodeOf(e);
    const qint16 shift = ShiftCode(e->modifiers());
    // Auto-repeated presses find the key held and change nothing.
    if (!g_KeyHeld) {
        // Space imitates a mouse press over the button. Setting g_IsOver also means a mouse move
        // meanwhile raises no MouseIn.
        if (keyCode == kSpaceKey) {
            g_IsDown = true;
            g_IsOver = true;
            Refresh();
        }
        g_KeyHeld = true;
    }
    Q_EMIT KeyDown(keyCode, shift);
    // Keys that produce no text, such as the arrows, raise KeyDown alone. KeyPress gets the first
    // UTF-16 unit of the text.
    if (!e->text().isEmpty()) {
        Q_EMIT KeyPress(qint16(e->text().at(0).unicode()));
    }
    // Other keys go on to the form (Escape closes a dialog, say).
    e->setAccepted(keyCode == kSpaceKey);
}

void TovrinButton::keyReleaseEvent(QKeyEvent* e)
{
    const qint16 keyCode = KeyCodeOf(e);
    // Leaving early keeps g_KeyHeld set, so holding Space down clicks once, at the real release.
    if (e->isAutoRepeat()) {
        // Some desktops send a release before each repeated press; the key is still held.
        e->setAccepted(keyCode == kSpaceKey);
        return;
    }
    const qint16 shift = ShiftCode(e->modifiers());
    if (keyCode == kSpaceKey) {
        g_IsDown = false;
        g_IsOver = false;
        Refresh();
        // The point (0, 0) lies inside a button of any size, so Space always completes the click
        // as the left button would: sound, Click, URL and MouseUp, all before KeyUp.
        Release(kLeftButton, shift, 0, 0);
    }
    g_KeyHeld = false;
    Q_EMIT KeyUp(keyCode, shift);
    e->setAccepted(keyCode == kSpaceKey);
}

void TovrinButton::focusInEvent(QFocusEvent* e)
{
    g_HasFocus = true;
    Refresh();
    // Calls QWidget directly, which passes over QAbstractButton's own focus handling; the focus
    // look comes from g_HasFocus through Refresh.
    QWidget::focusInEvent(e);
}

void TovrinButton::focusOutEvent(QFocusEvent* e)
{
    g_HasFocus = false;
    // A button that loses the focus while pressed goes back to the released look at once.
    g_IsDown = false;
    Refresh();
    QWidget::focusOutEvent(e);
}
