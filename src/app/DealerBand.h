#pragma once

#include <QRect>

class QLabel;
class QWidget;

// The dealer's band shared by the splash, the main window and the about box: the red rectangle with the
// dealer's name over it and the slogan below. Places are in twips; each part keeps its form's object name.
struct DealerBandPlace
{
    const char* bandName;
    QRect band;
    const char* nameName;
    QRect name;
    const char* sloganName;
    QRect slogan;
};
void addDealerBand(QWidget* parent, const DealerBandPlace& place);

// The program's title in a framed box ("Administrador de Autos ", Times New Roman 24 bold), at a place in twips.
QLabel* addTitleBox(QWidget* parent, const char* objectName, const QRect& placeTwips);
