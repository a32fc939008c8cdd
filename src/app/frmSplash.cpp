#include "frmSplash.h"

#include "FormStyle.h"
#include "ShapeBox.h"

#include <QLabel>

using FormStyle::twips;

frmSplash::frmSplash(std::function<void()> timeUp, int intervalMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_timeUp(std::move(timeUp))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(FormStyle::twipsSize(7875, 3180));
    setFont(FormStyle::formFont());
    FormStyle::setBackground(this, FormStyle::captionText());

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(twips(240, 240, 3660, 2565));
    image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    image1->setScaledContents(true);

    auto* label1 = new QLabel(QStringLiteral("Administrador de Autos "), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(twips(4320, 240, 3315, 1260));
    label1->setFrameShape(QFrame::Box);
    label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label1->setWordWrap(true);
    label1->setFont(FormStyle::timesNewRoman(24));

    auto* shape2 = new ShapeBox(this, FormStyle::bandRed());
    shape2->setObjectName(QStringLiteral("Shape2"));
    shape2->setGeometry(twips(4170, 1680, 3615, 855));

    auto* label3 = new QLabel(FormStyle::dealerName(), this);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(twips(4590, 1800, 2775, 615));
    label3->setFont(FormStyle::timesNewRoman(27.75));
    label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FormStyle::setTextColour(label3, FormStyle::windowBackground());

    auto* label2 = new QLabel(FormStyle::dealerSlogan(), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(twips(4530, 2520, 2895, 255));
    label2->setFont(FormStyle::arial(9.75));
    FormStyle::setBackground(label2, FormStyle::highlightText());

    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    m_timer.start();
}

void frmSplash::Timer1_Timer()
{
    close();
    m_timer.stop();
    if (m_timeUp) {
        m_timeUp();
    }
}
