#pragma once

#include <QLocale>
#include <QPageSize>

// The paper a locale's printers hold: Letter in the countries of the Americas that use it (and the Philippines),
// A4 everywhere else.
QPageSize paperSizeFor(const QLocale& locale);
