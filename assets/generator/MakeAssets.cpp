// Draws the program's pictures into the assets folder. Run once by hand after changing a drawing:
//   cmake --build build --target tesmar_make_assets && build/bin/tesmar_make_assets assets
// The PNG and JPEG files it writes are committed; the build does not run it.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

// A side view of a hatchback, drawn into the rectangle r.
void drawCar(QPainter& p, const QRectF& r, const QColor& body)
{
    // The shapes below are laid out on a 200 x 100 grid, which the next two calls map onto r.
    // Width and height are scaled separately, so r should be about twice as wide as high to keep
    // the car's proportions: the icon's 54 x 28 gives factors 0.27 and 0.28.
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 200.0, r.height() / 100.0);
    p.setRenderHint(QPainter::Antialiasing);

    // Shadow on the road.
    p.setPen(Qt::NoPen);
    // The shadow is translucent and goes in first, so the background shows through it and the
    // wheels later cover part of it.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(QRectF(12, 80, 180, 12));

    QPainterPath shell;
    shell.moveTo(10, 72);
    shell.lineTo(10, 56);
    shell.cubicTo(12, 48, 24, 46, 42, 44);
    shell.lineTo(62, 26);
    shell.cubicTo(70, 20, 80, 18, 100, 18);
    shell.lineTo(132, 18);
    shell.cubicTo(146, 18, 152, 22, 160, 32);
    shell.lineTo(170, 44);
    shell.cubicTo(184, 46, 192, 52, 192, 62);
    shell.lineTo(192, 72);
    shell.closeSubpath();
    // The gradient uses the same grid as the shell, from the roof at y = 18 to y = 78, a little
    // below the sill at 72, so the darkest shade is not quite reached.
    QLinearGradient paint(0, 18, 0, 78);
    paint.setColorAt(0, body.lighter(150));
    paint.setColorAt(0.45, body);
    paint.setColorAt(1, body.darker(170));
    p.setBrush(paint);
    // Pen widths are in grid units too and shrink or grow with the car.
    p.setPen(QPen(body.darker(220), 1.2));
    p.drawPath(shell);

    // Windows.
    QPainterPath glass;
    // One path holds both windows as separate closed outlines; the gap from x = 96 to 101 shows
    // the body colour and forms the pillar between them.
    glass.moveTo(50, 44);
    glass.lineTo(66, 28);
    glass.cubicTo(72, 24, 80, 23, 96, 23);
    glass.lineTo(96, 44);
    glass.closeSubpath();
    glass.moveTo(101, 44);
    glass.lineTo(101, 23);
    glass.lineTo(130, 23);
    glass.cubicTo(142, 23, 148, 27, 154, 35);
    glass.lineTo(160, 44);
    glass.closeSubpath();
    QLinearGradient sky(0, 23, 0, 44);
    sky.setColorAt(0, QColor(210, 230, 245));
    sky.setColorAt(1, QColor(90, 120, 150));
    p.setBrush(sky);
    p.setPen(QPen(QColor(40, 40, 40), 1.0));
    p.drawPath(glass);

    // Door line, handle, lamps.
    p.setPen(QPen(body.darker(200), 0.8));
    p.drawLine(QPointF(98, 46), QPointF(98, 70));
    p.drawLine(QPointF(108, 50), QPointF(116, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 180));
    // The pale lamp at the right end and the red one at the left make the car face right.
    p.drawEllipse(QRectF(182, 52, 8, 6));
    p.setBrush(QColor(200, 20, 20));
    p.drawRect(QRectF(10, 54, 5, 8));

    // Wheels.
    for (double cx : {48.0, 156.0}) {
        // Wheels come after the shell so that they cover its lower edge. A tyre reaches down to 74
        // + 14 = 88, inside the shadow's band from 80 to 92. The rim's light is set 2 units up and
        // left of the hub to suggest a shine.
        p.setBrush(QColor(25, 25, 25));
        p.drawEllipse(QPointF(cx, 74), 14, 14);
        QRadialGradient rim(QPointF(cx - 2, 72), 9);
        rim.setColorAt(0, QColor(235, 235, 235));
        rim.setColorAt(1, QColor(120, 120, 120));
        p.setBrush(rim);
        p.drawEllipse(QPointF(cx, 74), 8, 8);
    }
    // Undoes the mapping, pen, brush and render hint, so the caller's painter is as it was before
    // the call.
    p.restore();
}

// A road scene with one car, as a photo stand-in.
QImage carScene(QSize size, const QColor& body, const QColor& skyTop)
{
    // The image is not filled first. Sky and road meet at 62 % of the height and span it together
    // (0.62 + 0.38), so a change to one share needs the matching change to the other.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0, skyTop);
    sky.setColorAt(1, QColor(235, 240, 245));
    p.fillRect(QRectF(0, 0, w, h * 0.62), sky);
    // Hills.
    QPainterPath hills;
    hills.moveTo(0, h * 0.62);
    hills.cubicTo(w * 0.25, h * 0.40, w * 0.45, h * 0.52, w * 0.6, h * 0.48);
    hills.cubicTo(w * 0.78, h * 0.44, w * 0.9, h * 0.5, w, h * 0.46);
    hills.lineTo(w, h * 0.62);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 140, 86));
    p.drawPath(hills);
    QLinearGradient road(0, h * 0.62, 0, h);
    road.setColorAt(0, QColor(120, 120, 124));
    road.setColorAt(1, QColor(70, 70, 74));
    p.fillRect(QRectF(0, h * 0.62, w, h * 0.38), road);
    p.setBrush(QColor(240, 220, 120));
    // Dashes 0.08 w long start every 0.16 w, which makes the gaps as long as the dashes. The
    // seventh starts at 0.03 + 6 x 0.16 = 0.99 w and is cut off by the picture's edge.
    for (double x = w * 0.03; x < w; x += w * 0.16) {
        p.drawRect(QRectF(x, h * 0.9, w * 0.08, h * 0.02));
    }
    // The car's rectangle ends at 0.3 + 0.6 = 0.9 h, where the dashes begin, so the car stays
    // clear of them.
    drawCar(p, QRectF(w * 0.08, h * 0.3, w * 0.84, h * 0.6), body);
    return image;
}

// Gives the pictures below a transparent ground; without the fill the pixels would be undefined
// and show around the shapes.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The program's icon at size x size pixels (drawn on a 64-pixel grid; assets/icons/tesmar.svg has the same shapes).
QImage windowIcon(int size = 64)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is 64.0 because an integer division would give 0 for the sizes below 64; size 16
    // gives 0.25. The scaling inside drawCar is applied on top of this one.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(120, 0, 0), 2));
    p.setBrush(QColor(187, 0, 0));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    drawCar(p, QRectF(5, 18, 54, 28), QColor(245, 245, 245));
    return image;
}

QImage floppy()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 40, 90), 1.5));
    p.setBrush(QColor(50, 90, 170));
    QPainterPath body;
    body.moveTo(4, 4);
    body.lineTo(24, 4);
    body.lineTo(28, 8);
    body.lineTo(28, 28);
    body.lineTo(4, 28);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(225, 225, 230));
    p.drawRect(QRectF(9, 5, 13, 8));
    p.setBrush(QColor(50, 90, 170));
    // Painted in the body's blue, this rectangle looks like an opening in the metal shutter
    // beneath it.
    p.drawRect(QRectF(17, 6, 3, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 17, 16, 10));
    p.setPen(QPen(QColor(150, 150, 160), 1));
    p.drawLine(QPointF(10, 20), QPointF(22, 20));
    p.drawLine(QPointF(10, 23), QPointF(22, 23));
    return image;
}

QImage globe()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sea(QPointF(12, 11), 16);
    sea.setColorAt(0, QColor(140, 200, 255));
    sea.setColorAt(1, QColor(20, 80, 170));
    p.setPen(QPen(QColor(10, 50, 110), 1.2));
    p.setBrush(sea);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(QPen(QColor(235, 245, 255), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 6, 13);
    p.drawLine(QPointF(16, 3), QPointF(16, 29));
    p.drawLine(QPointF(3, 16), QPointF(29, 16));
    // drawArc takes sixteenths of a degree, counterclockwise from three o'clock. This arc runs
    // from 200 to 340 degrees, the lower side of its ellipse, and the next from 20 to 160, the
    // upper side of its own. Both therefore bulge towards the equator at y = 16, one to y = 13 and
    // the other to y = 19.
    p.drawArc(QRectF(5, 3, 22, 10), 200 * 16, 140 * 16);
    p.drawArc(QRectF(5, 19, 22, 10), 20 * 16, 140 * 16);
    return image;
}

QImage arrow(bool pointsRight)
{
    QImage image = canvas(40, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!pointsRight) {
        // Mirrors the one shape for the left arrow: x becomes 40 - x, so the tip at 37 lands at 3.
        // The 40 has to match the canvas width, and the move has to come before the flip, or the
        // arrow would fall outside the picture.
        p.translate(40, 0);
        p.scale(-1, 1);
    }
    QPainterPath shape;
    shape.moveTo(3, 11);
    shape.lineTo(21, 11);
    shape.lineTo(21, 3);
    shape.lineTo(37, 16);
    shape.lineTo(21, 29);
    shape.lineTo(21, 21);
    shape.lineTo(3, 21);
    shape.closeSubpath();
    QLinearGradient fill(0, 3, 0, 29);
    fill.setColorAt(0, QColor(240, 60, 60));
    fill.setColorAt(1, QColor(150, 0, 0));
    p.setPen(QPen(QColor(90, 0, 0), 1.5));
    p.setBrush(fill);
    p.drawPath(shape);
    return image;
}

// The developer's logo: a red bird on a round badge.
QImage developerLogo()
{
    QImage image = canvas(92, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(250, 246, 235));
    p.drawEllipse(QRectF(8, 2, 76, 76));
    QPainterPath bird;
    bird.moveTo(26, 56);
    bird.cubicTo(30, 36, 40, 26, 52, 24);
    bird.lineTo(58, 14);
    bird.lineTo(62, 26);
    bird.lineTo(74, 30);
    bird.lineTo(62, 34);
    bird.cubicTo(62, 48, 52, 58, 36, 60);
    bird.lineTo(22, 70);
    bird.closeSubpath();
    p.setPen(QPen(QColor(110, 0, 0), 1.5));
    p.setBrush(QColor(200, 20, 30));
    p.drawPath(bird);
    p.setBrush(QColor(245, 180, 40));
    // Without a pen, the beak and the eye get no outline. The beak is a little smaller than the
    // red point of the head beneath it, which leaves a red rim below and at the tip.
    p.setPen(Qt::NoPen);
    QPolygonF beak;
    beak << QPointF(62, 26) << QPointF(72, 30) << QPointF(62, 32);
    p.drawPolygon(beak);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(57, 27), 2, 2);
    return image;
}

// The fingertip is highest near (11, 1). The picture carries no hot spot, so code that makes a
// cursor of it has to name that point itself.
QImage handPointer()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.moveTo(9, 2);
    hand.cubicTo(11, 0, 13, 1, 13, 4);
    hand.lineTo(13, 12);
    hand.cubicTo(14, 10, 17, 10, 17, 13);
    hand.cubicTo(18, 11, 21, 11, 21, 14);
    hand.cubicTo(22, 12, 25, 12, 25, 15);
    hand.lineTo(25, 22);
    hand.cubicTo(25, 27, 22, 30, 18, 30);
    hand.lineTo(13, 30);
    hand.cubicTo(10, 30, 8, 27, 6, 24);
    hand.lineTo(2, 17);
    hand.cubicTo(1, 14, 4, 13, 6, 15);
    hand.lineTo(9, 19);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.3));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return image;
}

QImage attachPicture()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(70, 70, 80));
    // Half-pixel edges with a pen of width 1 keep the straight sides sharp at this small size.
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
    p.drawRect(QRectF(5.5, 2.5, 5, 2));
    p.setBrush(QColor(150, 200, 250));
    p.drawEllipse(QPointF(8, 9), 3, 3);
    return image;
}

QImage removePicture()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return image;
}

// With no format given, Qt takes it from the file name's suffix, so the name decides between PNG
// and JPEG. A quality of -1 means the format's default.
bool save(const QImage& image, const QString& path, int quality = -1)
{
    if (!image.save(path, nullptr, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Constructed before the arguments are counted, because Qt removes its own options from argc
    // and argv: "-platform offscreen assets" leaves one argument and is accepted.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds for a folder that is already there, so repeated runs work; it is needed
    // because saving an image does not create folders.
    if (!assets.mkpath("images") || !assets.mkpath("jpg") || !assets.mkpath("icons")) {
        std::fprintf(stderr, "cannot make the asset folders\n");
        return 1;
    }
    const QString images = assets.filePath("images") + '/';
    const QString photos = assets.filePath("jpg") + '/';
    bool ok = true;
    // The &= operator does not short-circuit, so a failed picture does not keep the later ones
    // from being written, yet still turns the exit code to 1.
    ok &= save(carScene({488, 342}, QColor(187, 0, 0), QColor(70, 130, 200)), images + "splash.png");
    ok &= save(windowIcon(), images + "icon.png");
    // The desktop's icon sizes (installed under share/icons/hicolor).
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok &= save(windowIcon(size), assets.filePath(QStringLiteral("icons/tesmar-%1.png").arg(size)));
    }
    ok &= save(floppy(), images + "img1.png");
    ok &= save(globe(), images + "img2.png");
    ok &= save(arrow(false), images + "arrow_left.png");
    ok &= save(arrow(true), images + "arrow_right.png");
    ok &= save(developerLogo(), images + "logo.png");
    ok &= save(handPointer(), images + "pointer_hand.png");
    ok &= save(attachPicture(), images + "attach.png");
    ok &= save(removePicture(), images + "remove.png");
    // Thumbnails of the sample catalog's photos (at most 186 x 134, as the program writes them).
    ok &= save(carScene({179, 134}, QColor(30, 70, 160), QColor(90, 150, 210)), photos + "mazda3-2012.jpg", 90);
    ok &= save(carScene({186, 105}, QColor(200, 200, 205), QColor(230, 150, 90)), photos + "logan-2016.jpg", 90);
    // The suffix is in capitals; Qt ignores case when it picks the format, so this is written as
    // JPEG too.
    ok &= save(carScene({100, 134}, QColor(20, 110, 60), QColor(100, 160, 220)), photos + "sportage-2014.JPG", 90);
    return ok ? 0 : 1;
}
