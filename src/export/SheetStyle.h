#pragma once

#include <QColor>
#include <QString>

// The dealer's look on paper, as the windows show it: the band's colour, the dealer's name over it and the slogan.
struct SheetStyle
{
    QString dealerName;
    QString slogan;
    QColor band;
};
