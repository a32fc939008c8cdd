#pragma once

#include "ColorValue.h"

class FaceCanvas;
class QImage;
class QRegion;
class SystemColors;
struct FaceGeometry;
struct FaceState;

// Draws the whole button face off-screen, in one of five styles: 0 standard 3D border, 1 border
// only while hovered or pressed, 2 flat with tints while hovered or pressed, 3 rounded face with a
// vertical gradient and coloured rings, 4 no border. Everything is drawn into the caller's
// persistent image, so the widget only ever shows finished faces.
class ButtonRenderer
{
public:
    explicit ButtonRenderer(const SystemColors& colors);

    // Redraws the face: sizes face to W x H, clears it to surfaceBack, draws background, border,
    // picture, focus mark and caption. surfaceBack is the host surface's background colour, which
    // style 2 changes as it draws; geometry receives the layout. Draws nothing for an empty size.
    void Refresh(const FaceState& state, QImage& face, ColorValue& surfaceBack, FaceGeometry& geometry) const;

    // The rounded window shape of style 3: the rectangle without three pixels at each corner.
    static QRegion XPShape(int width, int height);

    // Style 2 tints from the highlight colour: hover RGB(r + 171, g + 154, b + 108) and pressed
    // RGB(r + 156, g + 139, b + 108), each channel capped at 255.
    static ColorValue HoverTint(ColorValue highlight);
    static ColorValue PressedTint(ColorValue highlight);

private:
    enum class XPState
    {
        Normal,
        Pressed,
    };

    void DrawBackground(FaceCanvas& canvas, const FaceState& state, ColorValue& surfaceBack) const;
    void DrawBorder(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const;
    void DrawRaised(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const;
    void DrawSunken(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const;
    void DrawDefaultFrame(FaceCanvas& canvas, const FaceState& state, ColorValue surfaceBack) const;
    void DrawBevelRaised(FaceCanvas& canvas, ColorValue base, int bevel, int depth) const;
    void DrawBevelSunken(FaceCanvas& canvas, ColorValue base, int bevel, int depth) const;
    void DrawXPFace(FaceCanvas& canvas, const FaceState& state, XPState xpState, bool ring) const;
    void CopyParentBackground(FaceCanvas& canvas, const FaceState& state) const;

    const SystemColors& m_colors;
};
