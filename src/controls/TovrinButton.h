#pragma once

#include "ButtonPicture.h"
#include "ButtonRenderer.h"
#include "ButtonServices.h"
#include "ColorValue.h"
#include "FaceState.h"

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QString>

class ButtonFont;
class PropertyBag;
class QTimer;

// The owner-drawn push button of every form. It draws its own face in one of five styles, shows
// a hover look while the mouse is over it (with an optional hover picture and sound), plays a
// sound and opens its URL when clicked, and keeps its settings as a set of stored values.
//
// Forms connect to Click, raised once per activation: a mouse press released inside, the space
// bar released, or the access key ("&" in the caption, used with Alt). QAbstractButton::clicked is
// emitted together with it (and click() from code or accessibility also raises Click); connect to
// one of the two, not both. Set the caption with SetCaption and the font with SetFont or Font():
// QAbstractButton::setText and QWidget::setFont do not reach the face.
class TovrinButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum ButtonStyles
    {
        Standard = 0,    // 3D border at all times, sunken while pressed, frame while focused
        HoverRaised = 1, // flat until the mouse is over it or it is pressed
        FlatTinted = 2,  // flat face tinted while hovered or pressed, thin border while hovered
        XPRounded = 3,   // vertical gradient face, dark outline, rounded corners, coloured rings
        Borderless = 4,  // no border at all
    };
    enum PicturePositions
    {
        PictureAbove = 0,
        PictureLeft = 1,
        PictureRight = 2,
        PictureBelow = 3,
    };
    enum PictureSizes
    {
        Small16 = 0,
        Large32 = 1,
        NaturalSize = 2,
    };

    // Mouse button and shift codes of the mouse and key events.
    static constexpr qint16 kLeftButton = 1;
    static constexpr qint16 kRightButton = 2;
    static constexpr qint16 kMiddleButton = 4;
    static constexpr qint16 kShiftMask = 1;
    static constexpr qint16 kCtrlMask = 2;
    static constexpr qint16 kAltMask = 4;

    // A newly placed button called name (its objectName and caption), with the values a new
    // instance gets: ButtonStyle 2, a 32 x 32 picture area, the parent's font, default colours and
    // sounds. Empty services get the real ones.
    explicit TovrinButton(const QString& name, QWidget* parent = nullptr, ButtonServices services = {});
    ~TovrinButton() override;

    // Loads an instance from its stored values; a missing or unusable key gives the value's absent
    // value. Sets the access key and redraws.
    void ReadProperties(const PropertyBag& bag);
    // Stores the instance, in the fixed key order, leaving out every value equal to its absent value.
    void WriteProperties(PropertyBag& bag) const;

    // Redraws the whole face at once.
    void Refresh();
    // Opens URL: a "mailto:" link (exactly that case) in the mail program, anything else in the web
    // browser; nothing when URL is empty.
    void GoToURL();

    // The access key of a caption in lower case (the character after the first single "&"), or a
    // null QChar when it has none.
    static QChar AccessKeyOf(const QString& caption);

    // Properties. Every setter tells the host through PropertyChanged; most redraw.
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& New_Caption);
    qint32 ButtonStyle() const { return m_buttonStyle; }
    // Style 3 also turns TransparentBG off and gives the button its rounded shape.
    void SetButtonStyle(qint32 New_ButtonStyle);
    qint32 PicturePosition() const { return m_picturePosition; }
    void SetPicturePosition(qint32 New_PicturePosition);
    // The picture shown now: the hover picture while the mouse is over the button, else the normal one.
    const OptionalPicture& Picture() const { return m_picture; }
    // Sets the normal picture and its natural size ("OriginalPicSizeW"/"H", 32 x 32 for none).
    void SetPicture(const OptionalPicture& New_Picture);
    // The picture shown while the mouse is over the button; none or the empty picture keeps the
    // normal picture in place.
    const OptionalPicture& PictureHover() const { return m_pictureHover; }
    void SetPictureHover(const OptionalPicture& New_PictureHover);
    qint32 PictureWidth() const { return m_pictureWidth; }
    void SetPictureWidth(qint32 New_PictureWidth);
    qint32 PictureHeight() const { return m_pictureHeight; }
    void SetPictureHeight(qint32 New_PictureHeight);
    qint32 PictureSize() const { return m_pictureSize; }
    // 0: 16 x 16, 1: 32 x 32, 2: the picture's natural size; other values keep the size.
    void SetPictureSize(qint32 New_PictureSize);
    qint32 OriginalPicSizeW() const { return m_originalPicSizeW; }
    qint32 OriginalPicSizeH() const { return m_originalPicSizeH; }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool New_Enabled);
    // The caption font; changing one of its attributes redraws the button.
    ButtonFont& Font() const { return *g_Font; }
    // Copies name, size, bold, italic, underline and strikethrough of the font.
    void SetFont(const QFont& New_Font);
    // Pointer shape code over the button: 0 default, 99 the MouseIcon image, 1..15 standard shapes.
    qint16 MousePointer() const { return m_mousePointer; }
    void SetMousePointer(qint16 New_MousePointer);
    const OptionalPicture& MouseIcon() const { return m_mouseIcon; }
    void SetMouseIcon(const OptionalPicture& New_MouseIcon);
    bool ShowFocusRect() const { return m_showFocusRect; }
    void SetShowFocusRect(bool New_ShowFocusRect);
    QString URL() const { return m_url; }
    void SetURL(const QString& New_URL);
    ColorValue XPColor_Pressed() const { return m_xpColorPressed; }
    void SetXPColor_Pressed(ColorValue New_XPColor_Pressed);
    ColorValue XPColor_Hover() const { return m_xpColorHover; }
    void SetXPColor_Hover(ColorValue New_XPColor_Hover);
    bool XPDefaultColors() const { return m_xpDefaultColors; }
    void SetXPDefaultColors(bool New_XPDefaultColors);
    bool XPShowBorderAlways() const { return m_xpShowBorderAlways; }
    void SetXPShowBorderAlways(bool New_XPShowBorderAlways);
    ColorValue BackColor() const { return m_backColor; }
    void SetBackColor(ColorValue New_BackColor);
    ColorValue ForeColor() const { return m_foreColor; }
    void SetForeColor(ColorValue New_ForeColor);
    QString SoundOver() const { return m_soundOver; }
    void SetSoundOver(const QString& New_SoundOver);
    QString SoundClick() const { return m_soundClick; }
    void SetSoundClick(const QString& New_SoundClick);
    bool DefCurHand() const { return m_defCurHand; }
    // True puts the hand image in MouseIcon and MousePointer 99; false clears MouseIcon only.
    void SetDefCurHand(bool New_DefCurHand);
    ColorValue MaskColor() const { return m_maskColor; }
    void SetMaskColor(ColorValue New_MaskColor);
    // Shows, behind a button of any style but 3, the part of the parent widget's background
    // picture (the texture of its background brush) that the button covers.
    bool TransparentBG() const { return m_transparentBG; }
    void SetTransparentBG(bool New_TransparentBG);
    qint16 BEVEL() const { return m_bevel; }
    void SetBEVEL(qint16 New_BEVEL);
    qint16 BEVELDEPTH() const { return m_bevelDepth; }
    void SetBEVELDEPTH(qint16 New_BEVELDEPTH);
    // Native handle of the window that shows the button (0 before it is shown).
    WId hwnd() const;
    // The tag text; writing version is accepted and ignored.
    QString version() const { return m_tag; }
    void SetVersion(const QString& New_version);

    // What the host tells the button: its tag, whether the form is being designed (false) or runs,
    // and whether the form treats it as its default button (drawn with the extra frame).
    QString Tag() const { return m_tag; }
    void SetTag(const QString& tag) { m_tag = tag; }
    bool UserMode() const { return m_userMode; }
    void SetUserMode(bool userMode);
    bool DisplayAsDefault() const { return m_displayAsDefault; }
    void SetDisplayAsDefault(bool displayAsDefault);

    // The face as last drawn, and the layout of that redraw.
    const QImage& Face() const { return m_face; }
    QRect InnerRect() const { return m_geometry.inner; }
    QRect CaptionRect() const { return m_geometry.caption; }
    QRect PictureRect() const { return m_geometry.picture; }
    // The state flags: pressed, hover look on, keyboard focus.
    bool IsDown() const { return g_IsDown; }
    bool IsOver() const { return g_IsOver; }
    bool HasFocus() const { return g_HasFocus; }
    // The access key now in force (lower case), or a null QChar.
    QChar AccessKey() const { return m_accessKey; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void Click();
    void KeyDown(qint16 KeyCode, qint16 Shift);
    void KeyPress(qint16 KeyAscii);
    void KeyUp(qint16 KeyCode, qint16 Shift);
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    void MouseIn(qint16 Shift);
    void MouseOut(qint16 Shift);
    // A property changed: the form must store the instance again.
    void PropertyChanged(const QString& PropertyName);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Notify(const char* propertyName);
    QFont HostFont() const;
    void ResizeStep();
    void SetAccessKey();
    void ApplyPointer();
    void OnFontChanged();
    void PlaySoundFile(const QString& path);
    void Press(qint16 button, qint16 shift, float x, float y);
    void Release(qint16 button, qint16 shift, float x, float y);
    void Move(qint16 button, qint16 shift, float x, float y);
    void HoverEndCheck();
    void AccessKeyPress();
    bool Inside(float x, float y) const;

    ButtonServices m_services;
    ButtonRenderer m_renderer;

    QString m_caption;
    qint32 m_buttonStyle = FlatTinted;
    qint32 m_picturePosition = PictureLeft;
    OptionalPicture m_picture;
    OptionalPicture m_pictureHover;
    qint32 m_pictureWidth = 32;
    qint32 m_pictureHeight = 32;
    qint32 m_pictureSize = Large32;
    qint32 m_originalPicSizeW = 32;
    qint32 m_originalPicSizeH = 32;
    qint16 m_mousePointer = 0;
    OptionalPicture m_mouseIcon;
    bool m_showFocusRect = true;
    QString m_url;
    ColorValue m_xpColorPressed = SysColor::ButtonHighlight;
    ColorValue m_xpColorHover = SysColor::Light3D;
    bool m_xpDefaultColors = true;
    bool m_xpShowBorderAlways = false;
    ColorValue m_backColor = SysColor::ButtonFace;
    ColorValue m_foreColor = SysColor::ButtonText;
    QString m_soundOver;
    QString m_soundClick;
    bool m_defCurHand = true;
    ColorValue m_maskColor = 0;
    bool m_transparentBG = false;
    qint16 m_bevel = 1;
    qint16 m_bevelDepth = 8;

    QString m_tag;
    bool m_userMode = true;
    bool m_displayAsDefault = false;
    ColorValue m_surfaceBack = SysColor::ButtonFace; // the host surface's background colour
    QFont m_drawFont;
    QChar m_accessKey;
    QImage m_face;
    FaceGeometry m_geometry;
    bool m_shaped = false;
    ButtonPicture m_handPicture; // the hand pointer image of DefCurHand

    bool g_HasFocus = false;
    bool g_IsDown = false;
    bool g_IsOver = false;
    bool g_KeyHeld = false;
    qint16 g_LastButton = 0;
    qint16 g_LastShift = 0;
    float g_LastX = 0;
    float g_LastY = 0;
    OptionalPicture g_NormalPicture;
    int g_Width = 0;
    int g_Height = 0;
    QRect g_FocusRect;
    ButtonFont* g_Font = nullptr;
    QTimer* OverTimer = nullptr;
};
