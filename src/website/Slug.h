#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The name of a vehicle's page, vehiculo/<slug>.html, made from its Código, Marca and Modelo.
namespace Slug {

// Lower-case ASCII letters, digits and single hyphens, no hyphen at either end, at most 80 characters: accents are
// dropped ("Peugeot Citroën" gives "peugeot-citroen"), every other run of characters becomes one hyphen. A text
// with nothing left (empty, emoji, Arabic...) gives "vehiculo". Never ".", ".." or anything with "/".
QString of(const QString& codigo, const QString& marca, const QString& modelo);

// The slugs of a list of vehicles, given as of() of each, made unique in list order: the first keeps its slug,
// the next ones with the same slug get "-2", "-3"… (skipping any slug another vehicle already has).
QStringList unique(const QStringList& slugs);

} // namespace Slug
