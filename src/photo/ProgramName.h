#pragma once

#include <QString>

// The running executable's file name without its extension ("tesmar"), the
// source of the errors this library raises. Works with or without a
// QCoreApplication.
QString ProgramName();
