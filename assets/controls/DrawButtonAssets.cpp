// Draws the button pictures of the forms and the two pointer images. Run once, by hand, when a
// picture is to change; the PNG files it writes are committed and compiled into the program.
//
//   g++ -std=c++20 -fPIC DrawButtonAssets.cpp -o /tmp/draw-button-assets \
//       $(pkg-config --cflags --libs Qt6Gui) && /tmp/draw-button-assets <repository>/assets
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Runs draw on a cleared square picture and writes it as PNG. A new QImage holds undefined pixels,
// hence the transparent fill. A failed write is printed and returned, so main can go on with the
// other pictures.
bool Save(const QString& path, int size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    const bool saved = image.save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// Round joins keep sharp corners, such as the star's points, from growing spikes. A line of width
// 1 is centred on its coordinates, so an edge at x = 1.5 fills the pixel column from 1 to 2
// exactly; hence the many half-pixel positions below.
QPen Outline(const QColor& color, qreal width = 1.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Leaves its own pen and brush set on p, so a caller has to choose new ones before it draws on.
void Sheet(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(12.5, 4.5);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(Outline(QColor(70, 70, 70)));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(210, 210, 210));
    p.drawPolygon(QPolygonF({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}));
}

void New(QPainter& p)
{
    Sheet(p);
    QPainterPath star;
    const QPointF centre(11.5, 11.5);
    // Ten points, 36 degrees apart, alternate between radius 4.2 and 1.8. As y grows downward, -90
    // degrees is straight up: i = 0 gives the tip (11.5, 7.3), i = 1 the notch at about (12.6,
    // 10.0).
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? 4.2 : 1.8;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        i == 0 ? star.moveTo(point) : star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(Outline(QColor(170, 110, 0), 0.8));
    p.setBrush(QColor(255, 205, 40));
    p.drawPath(star);
}

// Both strokes are laid down dark and wide, then again red and narrow, which leaves a border of
// (4.2 - 2.4) / 2 = 0.9 on either side. Finishing one stroke before the other would put a dark
// band across the red where they cross.
void Delete(QPainter& p)
{
    p.setPen(QPen(QColor(150, 0, 0), 4.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    p.setPen(QPen(QColor(230, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void Save(QPainter& p)
{
    p.setPen(Outline(QColor(20, 40, 90)));
    p.setBrush(QColor(50, 90, 180));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setBrush(QColor(50, 90, 180));
    p.drawRect(QRectF(9, 10.5, 1.6, 3));
}

void Cancel(QPainter& p)
{
    p.setPen(QPen(QColor(200, 30, 30), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.2, 2.2, 11.6, 11.6));
    // The ends lie about 5.1 from the centre (8, 8), within the ring's stroke, which spans 4.7 to
    // 6.9, so the bar meets the ring without sticking out.
    p.drawLine(QPointF(4.4, 11.6), QPointF(11.6, 4.4));
}

void Transfer(QPainter& p)
{
    p.setPen(Outline(QColor(20, 60, 120)));
    p.setBrush(QColor(90, 150, 220));
    p.drawEllipse(QRectF(0.5, 3.5, 11, 11));
    p.setPen(Outline(QColor(230, 240, 255), 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3.5, 3.5, 5, 11));
    p.drawLine(QPointF(0.8, 9), QPointF(11.2, 9));
    QPainterPath arrow;
    arrow.moveTo(12, 0.8);
    arrow.lineTo(15.5, 5);
    arrow.lineTo(13.4, 5);
    arrow.lineTo(13.4, 10.5);
    arrow.lineTo(10.6, 10.5);
    arrow.lineTo(10.6, 5);
    arrow.lineTo(8.5, 5);
    arrow.closeSubpath();
    p.setPen(Outline(QColor(0, 90, 0), 0.8));
    p.setBrush(QColor(40, 180, 40));
    p.drawPath(arrow);
}

void Close(QPainter& p)
{
    p.setPen(Outline(QColor(80, 45, 10)));
    p.setBrush(QColor(160, 100, 40));
    p.drawRect(QRectF(2.5, 1.5, 8, 13));
    p.setBrush(QColor(250, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(8.5, 8.5), 0.9, 0.9);
    QPainterPath arrow;
    arrow.moveTo(15.5, 8);
    arrow.lineTo(11.5, 4.5);
    arrow.lineTo(11.5, 6.6);
    arrow.lineTo(6.5, 6.6);
    arrow.lineTo(6.5, 9.4);
    arrow.lineTo(11.5, 9.4);
    arrow.lineTo(11.5, 11.5);
    arrow.closeSubpath();
    p.setPen(Outline(QColor(0, 90, 0), 0.8));
    p.setBrush(QColor(40, 180, 40));
    p.drawPath(arrow);
}

// A pointing hand, the index finger up; its tip (9, 1) is the hot spot.
void Hand(QPainter& p)
{
    QPainterPath hand;
    hand.moveTo(7.5, 3);
    // The control points at y = 0.5 pull the curve up to about y = 1.1 at its middle, x = 9.5;
    // moving them moves the fingertip away from the hot spot.
    hand.cubicTo(7.5, 0.5, 11.5, 0.5, 11.5, 3);
    hand.lineTo(11.5, 12);
    hand.cubicTo(11.5, 10, 15.5, 10, 15.5, 12.5);
    hand.cubicTo(15.5, 10.5, 19.5, 10.5, 19.5, 13);
    hand.cubicTo(19.5, 11, 23.5, 11, 23.5, 14);
    hand.lineTo(23.5, 21);
    hand.cubicTo(23.5, 25, 21.5, 27, 20.5, 29.5);
    hand.lineTo(9.5, 29.5);
    hand.cubicTo(8.5, 27, 3.5, 22, 2.5, 18.5);
    hand.cubicTo(1.8, 16, 4.5, 14.5, 6, 16.5);
    hand.lineTo(7.5, 18.5);
    hand.closeSubpath();
    p.setPen(Outline(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(Outline(Qt::black, 0.9));
    p.drawLine(QPointF(11.5, 12), QPointF(11.5, 17));
    p.drawLine(QPointF(15.5, 12.5), QPointF(15.5, 17));
    p.drawLine(QPointF(19.5, 13), QPointF(19.5, 17.5));
}

// An arrow pointer with a small red mark beside its tip; the tip (1, 1) is the hot spot.
void Pointer(QPainter& p)
{
    QPainterPath arrow;
    arrow.moveTo(1.5, 1.5);
    arrow.lineTo(1.5, 21);
    arrow.lineTo(6, 16.5);
    arrow.lineTo(9.5, 24.5);
    arrow.lineTo(12.5, 23);
    arrow.lineTo(9, 15.5);
    arrow.lineTo(15, 15.5);
    arrow.closeSubpath();
    p.setPen(Outline(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.setPen(Outline(QColor(120, 0, 0), 1));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QPointF(21, 7), 4, 4);
}

} // namespace

// Returns 2 for a wrong call, 1 if a picture could not be written, 0 otherwise. The buttons and
// controls folders must exist already, as saving an image does not create them.
int main(int argc, char** argv)
{
    // Set before QGuiApplication is constructed, since that is when Qt picks its platform; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
        return 2;
    }
    const QString assets = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    ok &= Save(assets + "/buttons/nuevo.png", 16, New);
    ok &= Save(assets + "/buttons/borrar.png", 16, Delete);
    // Save names two functions here, so the bare name would be ambiguous as an argument; the
    // lambda picks the one that takes a painter.
    ok &= Save(assets + "/buttons/guardar.png", 16, [](QPainter& p) { Save(p); });
    ok &= Save(assets + "/buttons/cancelar.png", 16, Cancel);
    ok &= Save(assets + "/buttons/transferir.png", 16, Transfer);
    ok &= Save(assets + "/buttons/cerrar.png", 16, Close);
    ok &= Save(assets + "/controls/hand.png", 32, Hand);
    ok &= Save(assets + "/controls/pointer.png", 32, Pointer);
    return ok ? 0 : 1;
}
