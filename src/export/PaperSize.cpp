/*
 * Picks the paper by looking up the locale's territory in a fixed list. The language plays no
 * part: Spanish in Mexico gives Letter, Spanish in Spain gives A4, and so does a territory that is
 * not listed.
 */
#include "PaperSize.h"

#include <algorithm>
#include <array>

QPageSize paperSizeFor(const QLocale& locale)
{
    static constexpr std::array letterTerritories = {
        QLocale::UnitedStates,
        QLocale::Canada,
        QLocale::Mexico,
        QLocale::Chile,
        QLocale::Colombia,
        QLocale::Venezuela,
        QLocale::CostaRica,
        QLocale::Guatemala,
        QLocale::Panama,
        QLocale::DominicanRepublic,
        QLocale::PuertoRico,
        QLocale::ElSalvador,
        QLocale::Nicaragua,
        QLocale::Honduras,
        QLocale::Philippines,
    };
    const bool letter =
        std::find(letterTerritories.begin(), letterTerritories.end(), locale.territory()) != letterTerritories.end();
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}
