/*
 * Lays out a fixed-size, frameless splash and starts its timer at the end of the constructor. The
 * timer's tick and a close from outside both end in finish(), whose flag lets the callback run
 * once only.
 */
#include "frmSplash.h"

#include "DealerBand.h"
#include "FormStyle.h"
#include "WindowListHint.h"

#include <QCloseEvent>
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

    addTitleBox(this, "Label1", QRect(4320, 240, 3315, 1260));
    addDealerBand(this,
                  {"Shape2",
                   QRect(4170, 1680, 3615, 855),
                   "Label3",
                   QRect(4590, 1800, 2775, 615),
                   "Label2",
                   QRect(4530, 2520, 2895, 255)});

    WindowListHint::keepOutOfWindowLists(this);

    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    m_timer.start();
}

void frmSplash::Timer1_Timer()
{
    // close() normally delivers closeEvent(), which already calls finish(); the call below then
    // returns at the flag.
    close();
    finish();
}

void frmSplash::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    finish();
}

void frmSplash::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the callback runs, so a callback that closes the splash re-enters finish()
    // without calling itself again.
    m_finished = true;
    m_timer.stop();
    if (m_timeUp) {
        m_timeUp();
    }
}
