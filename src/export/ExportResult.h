#pragma once

#include <QString>

// The outcome of writing an export file: whether it was written and, when not, why in a Spanish sentence fit for
// the operator.
struct ExportResult
{
    bool ok = false;
    // Empty when ok; otherwise what went wrong ("No se pudo escribir ...").
    QString error;

    static ExportResult success() { return {true, QString()}; }
    static ExportResult failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};
