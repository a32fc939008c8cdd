#include "ExportTestSupport.h"

#include <QProcess>

VehicleRecord makeRecord(std::initializer_list<std::pair<VehicleField, QString>> fields)
{
    VehicleRecord record;
    for (const auto& [field, value] : fields) {
        record[field] = value;
    }
    return record;
}

QByteArray runProgram(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForStarted(10'000) && process.waitForFinished(120'000);
    if (exitCode != nullptr) {
        *exitCode = ran && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return process.readAllStandardOutput();
}

QString pdfText(const QString& pdfPath)
{
    return QString::fromUtf8(runProgram(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                         pdfPath, QStringLiteral("-")}));
}
