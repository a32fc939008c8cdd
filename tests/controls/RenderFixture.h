#pragma once

// Renders faces straight from a FaceState with the fixed colour table.

#include "ButtonRenderer.h"
#include "FaceState.h"
#include "FixedSystemColors.h"

#include <gtest/gtest.h>

class RenderFixture : public ::testing::Test
{
protected:
    // A run-time face of the given style and size with the default colours and no caption.
    static FaceState Face(int style, int width = 81, int height = 25)
    {
        FaceState state;
        state.width = state.shapeWidth = width;
        state.height = state.shapeHeight = height;
        state.focusRect = QRect(4, 4, width - 8, height - 8);
        state.buttonStyle = style;
        state.backColor = SysColor::ButtonFace;
        state.foreColor = SysColor::ButtonText;
        state.xpColorPressed = SysColor::ButtonHighlight;
        state.xpColorHover = SysColor::Light3D;
        return state;
    }

    QImage Render(const FaceState& state)
    {
        QImage face;
        ColorValue surface = state.backColor;
        ButtonRenderer(colors).Refresh(state, face, surface, geometry);
        return face;
    }

    ColorValue Plain(ColorValue value) const { return TranslateColor(value, colors); }

    FixedSystemColors colors;
    FaceGeometry geometry;
    const ColorValue face = colors.Plain(SysColor::ButtonFace);
    const ColorValue shadow = colors.Plain(SysColor::ButtonShadow);
    const ColorValue light = colors.Plain(SysColor::ButtonHighlight);
    const ColorValue darkShadow = colors.Plain(SysColor::DarkShadow3D);
};
