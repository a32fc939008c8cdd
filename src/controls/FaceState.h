#pragma once

#include "ButtonPicture.h"
#include "ColorValue.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

// Everything one redraw of the button face reads: the button's properties, its state flags and
// what the host tells it. Filled afresh by the button before each redraw.
struct FaceState
{
    int width = 0; // client width and height (W, H)
    int height = 0;
    int shapeWidth = 0; // client size at the last resize step (style 3 draws from it)
    int shapeHeight = 0;
    QRect focusRect;

    int buttonStyle = 2;
    ColorValue backColor = 0;
    ColorValue foreColor = 0;
    bool enabled = true;
    bool transparentBG = false;
    int bevel = 1;
    int bevelDepth = 8;
    bool xpDefaultColors = true;
    ColorValue xpColorPressed = 0;
    ColorValue xpColorHover = 0;
    bool xpShowBorderAlways = false;
    bool showFocusRect = true;

    bool isDown = false;
    bool isOver = false;
    bool hasFocus = false;

    bool userMode = true;          // false while a form is being designed
    bool displayAsDefault = false; // the form treats the button as its default button

    QString caption;
    QFont font;
    const ButtonPicture* picture = nullptr; // the picture shown now; null when there is none
    int picturePosition = 1;
    int pictureWidth = 32;
    int pictureHeight = 32;
    int originalWidth = 32;
    int originalHeight = 32;
    ColorValue maskColor = 0;

    // The container's background picture and the button's place on it (TransparentBG).
    QImage containerPicture;
    QPoint position;
};

// Rectangles computed by the layout and kept between redraws; each covers
// left <= x < left + width, top <= y < top + height.
struct FaceGeometry
{
    QRect inner;
    QRect caption;
    QRect picture;
};
