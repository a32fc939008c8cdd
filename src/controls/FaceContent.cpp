/*
 * Lays out a button's picture and caption and paints them onto the face image. CalcLayout has to
 * run before DrawPicture and DrawCaption, because they take their rectangles from the shared
 * geometry it fills; the press and hover offsets are applied to copies, so the stored layout stays
 * at rest. Text goes through QPainter, while bitmaps and icons go through BlitScaled, which asks a
 * callback for the colour of a source pixel, or for none where the face should show through.
 * Normal, shadow and disabled pictures differ in that callback and, for bitmaps, in the number of
 * passes.
 */
#include "FaceContent.h"

#include "FaceCanvas.h"
#include "FaceState.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace {

constexpr int kInset = 4;
// Picture sizes beyond this are cut to it for the layout, so no sum of sizes overflows.
constexpr int kMaxExtent = 1 << 20;
constexpr int kGap = 4;
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
constexpr ColorValue kShadowGrey = ColorRGB(146, 146, 146);
constexpr QRgb kWhite = 0xFFFFFF;

// Scales a sw x sh source to w x h by nearest neighbour and puts it at (x, y); source(sx, sy)
// returns the ARGB pixel to blend there, or nullopt to leave the face as it is. Only the part that
// lands on the face is computed, so absurd sizes cost nothing.
template <typename Source> void BlitScaled(QImage& face, int x, int y, int w, int h, int sw, int sh, Source source)
{
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    // The visible range is worked out in 64 bits, so x + w cannot overflow. With x = -5, w = 32
    // and a face 20 wide, target columns 5 to 24 are visited.
    const qint64 firstX = std::max<qint64>(0, -qint64(x));
    const qint64 lastX = std::min<qint64>(w, qint64(face.width()) - x);
    const qint64 firstY = std::max<qint64>(0, -qint64(y));
    const qint64 lastY = std::min<qint64>(h, qint64(face.height()) - y);
    for (qint64 ty = firstY; ty < lastY; ++ty) {
        auto* row = reinterpret_cast<QRgb*>(face.scanLine(int(y + ty)));
        // Since ty stays below h, the result stays below sh: scaling 16 rows to 32 maps rows 0 and
        // 1 to 0 and row 31 to 15.
        const int sy = int(ty * sh / h);
        for (qint64 tx = firstX; tx < lastX; ++tx) {
            const std::optional<QRgb> pixel = source(int(tx * sw / w), sy);
            if (!pixel) {
                continue;
            }
            QRgb& target = row[x + tx];
            const int alpha = qAlpha(*pixel);
            if (alpha == 255) {
                target = *pixel;
            } else if (alpha > 0) {
                // The 127 rounds the blend to the nearest step: 200 over 100 at alpha 128 gives
                // 38427 / 255 = 150.
                const auto mix = [alpha](int over, int under) {
                    return (over * alpha + under * (255 - alpha) + 127) / 255;
                };
                target = qRgb(mix(qRed(*pixel), qRed(target)),
                              mix(qGreen(*pixel), qGreen(target)),
                              mix(qBlue(*pixel), qBlue(target)));
            }
        }
    }
}

bool Inside(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

} // namespace

FaceContent::FaceContent(FaceCanvas& canvas, const FaceState& state, FaceGeometry& geometry)
    : m_canvas(canvas)
    , m_state(state)
    , m_geometry(geometry)
{}

QSize FaceContent::MeasureText(const FaceState& state, const QPaintDevice* device, int wrapWidth)
{
    if (state.caption.isEmpty()) {
        return {0, 0};
    }
    const QFontMetrics metrics(state.font, device);
    // The block is measured with a one-pixel margin on each side, as it is drawn.
    const QRect block =
        metrics.boundingRect(QRect(0, 0, std::max(wrapWidth - 2, 0), 0x7FFF), kTextFlags, state.caption);
    // Adds back the two pixels taken off the wrap width; DrawText insets by the same margin, so
    // the text wraps there as it was measured.
    return {block.width() + 2, block.height()};
}

void FaceContent::MeasureCaption()
{
    const int innerWidth = m_geometry.inner.width();
    const int innerHeight = m_geometry.inner.height();
    const QSize text = MeasureText(m_state, &m_canvas.Image(), innerWidth);
    // A block larger than the inner area gives a negative difference and hangs over on both sides.
    // On an 81 x 25 button the inner area is 73 x 17, so a 40 x 13 block lands at (20, 6).
    m_geometry.caption = QRect(kInset + (innerWidth - text.width()) / 2,
                               kInset + (innerHeight - text.height()) / 2,
                               text.width(),
                               text.height());
}

void FaceContent::CalcLayout()
{
    m_geometry.inner = QRect(kInset, kInset, m_state.width - 2 * kInset, m_state.height - 2 * kInset);
    const int iw = m_geometry.inner.width();
    const int ih = m_geometry.inner.height();
    const int pw = std::clamp(m_state.pictureWidth, -kMaxExtent, kMaxExtent);
    const int ph = std::clamp(m_state.pictureHeight, -kMaxExtent, kMaxExtent);

    // Without a picture the picture rectangle keeps its old value, which DrawPicture does not read
    // in that case.
    if (m_state.picture == nullptr) {
        m_geometry.caption = m_geometry.inner;
        MeasureCaption();
        return;
    }
    if (m_state.caption.isEmpty()) {
        m_geometry.picture = QRect(kInset + (iw - pw) / 2, kInset + (ih - ph) / 2, pw, ph);
        return;
    }
    m_geometry.caption = m_geometry.inner;
    MeasureCaption();
    // The size is copied out before the switch overwrites the caption rectangle. For another
    // picture position the centred caption from MeasureCaption stands.
    const int tw = m_geometry.caption.width();
    const int th = m_geometry.caption.height();
    QRect& picture = m_geometry.picture;
    QRect& caption = m_geometry.caption;
    switch (m_state.picturePosition) {
    case 1: // picture left of the caption
        // With an inner width of 73, a 16 pixel picture and a 40 pixel caption the pair is 60
        // wide, so the picture starts at 4 + 13 / 2 = 10 and the caption at 30.
        picture = QRect(kInset + (iw - (pw + kGap + tw)) / 2, kInset + (ih - ph) / 2, pw, ph);
        caption = QRect(picture.x() + pw + kGap, kInset + (ih - th) / 2, tw, th);
        break;
    case 2: // picture right of the caption
        caption = QRect(kInset + (iw - (pw + kGap + tw)) / 2, kInset + (ih - th) / 2, tw, th);
        picture = QRect(caption.x() + tw + kGap, kInset + (ih - ph) / 2, pw, ph);
        break;
    case 0: // picture above the caption
        picture = QRect(kInset + (iw - pw) / 2, kInset + (ih - (ph + kGap + th)) / 2, pw, ph);
        caption = QRect(kInset + (iw - tw) / 2, picture.y() + ph + kGap, tw, th);
        break;
    case 3: // picture below the caption
        caption = QRect(kInset + (iw - tw) / 2, kInset + (ih - (ph + kGap + th)) / 2, tw, th);
        picture = QRect(kInset + (iw - pw) / 2, caption.y() + th + kGap, pw, ph);
        break;
    default:
        break;
    }
}

void FaceContent::DrawText(const QRect& rect, unsigned int plainColor)
{
    QPainter painter(&m_canvas.Image());
    painter.setFont(m_state.font);
    painter.setPen(QColor::fromRgb(ToQRgb(plainColor)));
    painter.drawText(rect.adjusted(1, 0, -1, 0), kTextFlags, m_state.caption);
}

void FaceContent::DrawCaption()
{
    if (m_state.caption.isEmpty()) {
        return;
    }
    QRect rect = m_geometry.caption;
    if (m_state.isDown && m_state.buttonStyle != 2) {
        rect.translate(1, 1);
    }
    if (m_state.enabled) {
        DrawText(rect, m_canvas.Translate(m_state.foreColor));
        return;
    }
    // The highlight goes down first, one pixel off, so the shadow-coloured text stays whole on top
    // and a light edge shows at its lower right.
    DrawText(rect.translated(1, 1), m_canvas.Translate(SysColor::ButtonHighlight));
    DrawText(rect, m_canvas.Translate(SysColor::ButtonShadow));
}

void FaceContent::DrawPicture()
{
    if (m_state.picture == nullptr) {
        return;
    }
    const QRect resting = m_geometry.picture;
    // Pressing ends the lift, so a style 2 picture drops back to its resting place with no shadow;
    // hovering moves it from (10, 4) to (7, 1).
    const bool lifted = m_state.isOver && !m_state.isDown && m_state.buttonStyle == 2;
    int offset = 0;
    if (lifted) {
        offset = -3;
    } else if (m_state.isDown && m_state.buttonStyle != 2) {
        offset = 1;
    }
    const QRect moved = resting.translated(offset, offset);
    const auto draw = [this](Mode mode, const QRect& rect) {
        if (m_state.picture->kind() == ButtonPicture::Kind::Bitmap) {
            DrawBitmapPicture(mode, rect);
        } else if (m_state.picture->kind() == ButtonPicture::Kind::Icon) {
            DrawIconPicture(mode, rect);
        }
    };
    if (!m_state.enabled) {
        draw(Mode::Disabled, moved);
        return;
    }
    // The shadow stays at the resting place and is drawn first, so the lifted picture covers it.
    if (lifted) {
        draw(Mode::Shadow, resting);
    }
    draw(Mode::Normal, moved);
}

void FaceContent::DrawBitmapPicture(Mode mode, const QRect& rect)
{
    const QImage& bitmap = m_state.picture->image();
    const QRgb key = ToQRgb(m_canvas.Translate(m_state.maskColor)) & 0xFFFFFF;
    const int ow = m_state.originalWidth;
    const int oh = m_state.originalHeight;
    // The bitmap drawn at its natural size into an ow x oh image that starts black.
    const auto natural = [&bitmap](int sx, int sy) -> QRgb {
        // Where the ow x oh area is larger than the bitmap the rest counts as black, which Normal
        // mode paints unless the mask colour is black.
        return Inside(bitmap, sx, sy) ? bitmap.pixel(sx, sy) & 0xFFFFFF : 0;
    };
    QImage& face = m_canvas.Image();
    if (mode == Mode::Normal) {
        BlitScaled(face,
                   rect.x(),
                   rect.y(),
                   m_state.pictureWidth,
                   m_state.pictureHeight,
                   ow,
                   oh,
                   [&](int sx, int sy) -> std::optional<QRgb> {
                       const QRgb pixel = natural(sx, sy);
                       return pixel == key ? std::nullopt : std::optional<QRgb>(pixel | 0xFF000000);
                   });
        return;
    }
    // A white ow x oh image with the bitmap's opaque part on it; every pixel that is not white
    // belongs to the silhouette.
    const auto silhouette = [&](int sx, int sy) {
        // Unlike in Normal mode, the area beyond the bitmap is left out; its black would otherwise
        // join the silhouette.
        if (!Inside(bitmap, sx, sy)) {
            return false;
        }
        const QRgb pixel = natural(sx, sy);
        return pixel != key && pixel != kWhite;
    };
    const auto stamp = [&](int dx, int dy, ColorValue plain) {
        BlitScaled(face,
                   rect.x() + dx,
                   rect.y() + dy,
                   m_state.pictureWidth,
                   m_state.pictureHeight,
                   ow,
                   oh,
                   [&](int sx, int sy) -> std::optional<QRgb> {
                       return silhouette(sx, sy) ? std::optional<QRgb>(ToQRgb(plain)) : std::nullopt;
                   });
    };
    if (mode == Mode::Shadow) {
        stamp(0, 0, kShadowGrey);
        return;
    }
    // As with a disabled caption, the offset highlight must come first.
    stamp(1, 1, m_canvas.Translate(SysColor::ButtonHighlight));
    stamp(0, 0, m_canvas.Translate(SysColor::ButtonShadow));
}

void FaceContent::DrawIconPicture(Mode mode, const QRect& rect)
{
    const QImage& icon = m_state.picture->image();
    QImage& face = m_canvas.Image();
    if (mode == Mode::Normal) {
        // The icon's own alpha is its transparency.
        BlitScaled(face,
                   rect.x(),
                   rect.y(),
                   rect.width(),
                   rect.height(),
                   icon.width(),
                   icon.height(),
                   [&icon](int sx, int sy) -> std::optional<QRgb> { return icon.pixel(sx, sy); });
        return;
    }
    // The icon's silhouette drawn into an ow x oh image that starts black, then scaled and copied
    // with black as the transparent colour.
    const int ow = m_state.originalWidth;
    const int oh = m_state.originalHeight;
    // Alpha is reduced to on or off at 128, so soft edges become hard in the silhouette.
    const auto opaque = [&icon](int sx, int sy) { return Inside(icon, sx, sy) && qAlpha(icon.pixel(sx, sy)) >= 128; };
    const QRgb highlight = ToQRgb(m_canvas.Translate(SysColor::ButtonHighlight));
    const QRgb shadow = ToQRgb(m_canvas.Translate(SysColor::ButtonShadow));
    const QRgb grey = ToQRgb(kShadowGrey);
    const bool disabled = mode == Mode::Disabled;
    BlitScaled(
        face, rect.x(), rect.y(), rect.width(), rect.height(), ow, oh, [&](int sx, int sy) -> std::optional<QRgb> {
            QRgb pixel = 0;
            if (opaque(sx, sy)) {
                pixel = disabled ? shadow : grey;
            } else if (disabled && opaque(sx - 1, sy - 1)) {
                // The highlight fills pixels whose upper-left neighbour is opaque while they are
                // not. The step is one source pixel, so it grows with the scaling: 16 to 32 makes
                // it two pixels wide.
                pixel = highlight;
            }
            // Black stands for an untouched pixel, so a shadow or highlight colour that translates
            // to black is not drawn either.
            if ((pixel & 0xFFFFFF) == 0) {
                return std::nullopt;
            }
            return pixel | 0xFF000000;
        });
}
