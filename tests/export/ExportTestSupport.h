#pragma once

#include "VehicleRecord.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A record with the given fields set; the others are Null.
VehicleRecord makeRecord(std::initializer_list<std::pair<VehicleField, QString>> fields);

// Runs a program and returns its standard output; exitCode gets its exit code (-1 when it did not start or run out).
QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// The text of a PDF file as pdftotext reads it (layout kept, pages separated by form feeds).
QString pdfText(const QString& pdfPath);
