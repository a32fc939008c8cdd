#pragma once

#include <QRect>
#include <QSize>

class FaceCanvas;
class QPaintDevice;
struct FaceGeometry;
struct FaceState;

// What the button draws on top of its face: the layout of caption and picture, the caption with
// its access-key underline, and the picture (bitmap or icon) in its normal, hover-shadow and
// disabled forms.
class FaceContent
{
public:
    FaceContent(FaceCanvas& canvas, const FaceState& state, FaceGeometry& geometry);

    // Computes the inner, caption and picture rectangles: a caption alone is centred; a picture
    // alone is centred; both are centred as a pair, 4 pixels apart, on the side PicturePosition
    // names. With another PicturePosition the picture rectangle keeps its last value.
    void CalcLayout();
    // Draws the picture, 3 pixels up-left with a grey shadow while a style 2 button is hovered,
    // 1 pixel down-right while another style is pressed, embossed while disabled.
    void DrawPicture();
    // Draws the caption, word-wrapped with centred lines; "&" underlines the next character and
    // "&&" draws one "&". Pressed (not style 2) it moves 1 pixel down-right; disabled it is drawn
    // embossed in the 3D highlight and button shadow colours.
    void DrawCaption();

private:
    enum class Mode
    {
        Normal,
        Disabled,
        Shadow,
    };

    // Size of the caption's text block wrapped at wrapWidth, the one-pixel side margins included.
    static QSize MeasureText(const FaceState& state, const QPaintDevice* device, int wrapWidth);
    void MeasureCaption();
    void DrawBitmapPicture(Mode mode, const QRect& rect);
    void DrawIconPicture(Mode mode, const QRect& rect);
    void DrawText(const QRect& rect, unsigned int plainColor);

    FaceCanvas& m_canvas;
    const FaceState& m_state;
    FaceGeometry& m_geometry;
};
