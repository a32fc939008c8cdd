#pragma once

#include <QString>

// The "Vendido" field's text.
namespace SoldFlag {

// "Si" for a checked box, "No" otherwise.
QString toText(bool checked);
// Checked unless the text is exactly "No" (case-sensitive): "Si", "no", "" and any other text are checked.
bool isChecked(const QString& text);

} // namespace SoldFlag
