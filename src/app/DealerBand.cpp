/*
 * Builds the dealer's band and the framed title box out of plain child widgets. Callers give
 * places in twips, which pixels() converts, and the object names to set; colours, fonts and texts
 * come from FormStyle. The parent owns the widgets, so nothing here has to be deleted by the
 * caller.
 */
#include "DealerBand.h"

#include "FormStyle.h"
#include "ShapeBox.h"

#include <QLabel>

namespace {
QRect pixels(const QRect& twips)
{
    return FormStyle::twips(twips.left(), twips.top(), twips.width(), twips.height());
}
} // namespace

void addDealerBand(QWidget* parent, const DealerBandPlace& place)
{
    auto* band = new ShapeBox(parent, FormStyle::bandRed());
    band->setObjectName(QString::fromLatin1(place.bandName));
    band->setGeometry(pixels(place.band));

    // Siblings stack in the order they are created, so the name and the slogan must be made after
    // the band or it would cover them.
    auto* name = new QLabel(FormStyle::dealerName(), parent);
    name->setObjectName(QString::fromLatin1(place.nameName));
    name->setGeometry(pixels(place.name));
    name->setFont(FormStyle::timesNewRoman(27.75));
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FormStyle::setTextColour(name, FormStyle::windowBackground());

    auto* slogan = new QLabel(FormStyle::dealerSlogan(), parent);
    slogan->setObjectName(QString::fromLatin1(place.sloganName));
    slogan->setGeometry(pixels(place.slogan));
    slogan->setFont(FormStyle::arial(9.75));
    FormStyle::setBackground(slogan, FormStyle::highlightText());
}

QLabel* addTitleBox(QWidget* parent, const char* objectName, const QRect& placeTwips)
{
    auto* title = new QLabel(QStringLiteral("Administrador de Autos "), parent);
    title->setObjectName(QString::fromLatin1(objectName));
    title->setGeometry(pixels(placeTwips));
    title->setFrameShape(QFrame::Box);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    title->setWordWrap(true);
    title->setFont(FormStyle::timesNewRoman(24));
    return title;
}
