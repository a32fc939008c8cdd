#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// A catalog folder of its own, with a few helpers to write and read the catalog and its neighbours.
class SafetyTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString catalogPath() const { return path(QStringLiteral("tesmar.xml")); }
    QString backupFolder() const { return path(QStringLiteral("respaldos")); }

    static void write(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
    }
    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // A catalog of n vehicles whose codes are "<prefix>0" … "<prefix>n-1".
    static QByteArray catalogOf(int n, const QString& prefix = QStringLiteral("V"))
    {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<Catalogo>";
        for (int i = 0; i < n; ++i) {
            xml += "<Vehiculo><Codigo>" + (prefix + QString::number(i)).toUtf8() +
                   "</Codigo><Precio>1</Precio><Observaciones/></Vehiculo>";
        }
        return xml + "</Catalogo>\n";
    }
    // Names of the files in the backup folder, sorted.
    QStringList backups() const { return QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The time backups are stamped with; tests move it by hand.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0));
    std::function<QDateTime()> clock = [this] { return now; };
    QTemporaryDir dir;
};
