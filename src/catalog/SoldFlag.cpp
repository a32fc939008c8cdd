/*
 * Converts between a checkbox state and its stored Spanish text.
 */
#include "SoldFlag.h"

namespace SoldFlag {

QString toText(bool checked)
{
    return checked ? QStringLiteral("Si") : QStringLiteral("No");
}

bool isChecked(const QString& text)
{
    return text != QLatin1String("No");
}

} // namespace SoldFlag
