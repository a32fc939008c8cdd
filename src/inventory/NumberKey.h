#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// The value by which the inventory sorts a free-form amount such as "$ 38.900.000" or "86.400 km".
namespace NumberKey {

// The number formed by the text's digits, every other character ignored (dots and blanks are Spanish
// thousands separators); a comma followed by one or two final digits gives cents, which are dropped
// ("$ 1.500,50" gives 1500). Nullopt when the text has no digit ("", "N/A"). A number too large for 18
// digits gives the largest value, so that it sorts after every other.
std::optional<qint64> fromText(QStringView text);

} // namespace NumberKey
