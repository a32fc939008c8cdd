#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Texts as the inventory filter compares them: lower case and without accents, so that "bogota" finds "Bogotá"
// and "BOGOTÁ".
namespace SearchFold {

// The text in lower case with every diacritic dropped ("Ñandú" gives "nandu"); other characters are kept.
QString fold(QStringView text);
// Appends fold(text) to out (no temporary string).
void appendFolded(QString& out, QStringView text);
// The folded words of a typed filter, split at white space; empty for a blank text.
QStringList words(QStringView typed);

} // namespace SearchFold
