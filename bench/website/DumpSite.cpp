// Throwaway: dumps sites of varied catalogs, for a byte comparison between builder versions.
#include "SiteBuilder.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Builds 400 made-up vehicles full of awkward text and writes the sites SiteBuilder makes from
// them as plain files. main runs the list through three separate builds (full settings, bare
// settings, no vehicles), then edits it and builds twice on one builder. Each result goes through
// dump into its own subfolder of the folder given as first argument. Nothing depends on the clock
// or on chance, so two runs can be compared byte for byte.
static void dump(const SiteFiles& files, const QString& dir)
{
    for (const auto& [path, bytes] : files) {
        const QString p = dir + "/" + path;
        // QFile creates no folders, so the parents of a nested path have to exist before the open.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QStringList odd = {
        QStringLiteral("</script><!-- \"><img onerror=alert(1)> & 'x'"),
        QStringLiteral("مرسيدس بنز"), QStringLiteral("Ünïcödé 🚗🚙 ñandú"), QString(QChar(0xD800)) + "lone" + QChar(0xDC00),
        QStringLiteral("tab\there\nline\r\nx\x01\x1f\x7f") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0x2028) + QChar(0x2029),
        QStringLiteral("../../x"), QStringLiteral("  spaced   out  "), QString(), QStringLiteral("$ 38.900.000"),
        QStringLiteral("12.345,67"), QStringLiteral("-5"), QStringLiteral("1e308"), QStringLiteral("99999999999999999999"),
        QStringLiteral("50.000 km"), QStringLiteral("a\\b\"c/d"), QString(3000, u'x') + QStringLiteral(" ") + QString(9000, u'é'),
        QStringLiteral("2026-03-02"), QStringLiteral("15/12/2026"), QStringLiteral("31/02/2026"), QStringLiteral("\u00a0nbsp\u200b"),
    };
    std::vector<SiteVehicle> vehicles;
    for (int i = 0; i < 400; ++i) {
        SiteVehicle v;
        for (const VehicleField f : VehicleRecord::fields()) {
            // With 20 odd texts the modulus is 23: k from 0 to 19 picks a text, 20 leaves the
            // field without a value, 21 and 22 give an ordinary one. A field's k moves by 7 per
            // vehicle and 7 shares no factor with 23, so 23 vehicles in a row take it through
            // every case.
            const int k = (i * 7 + int(f) * 13) % (odd.size() + 3);
            if (k < odd.size()) v.record[f] = odd[k];
            else if (k == odd.size()) v.record[f] = std::nullopt;
            else v.record[f] = QStringLiteral("V%1 %2").arg(i).arg(int(f));
        }
        // These overrides come after the loop above, which would otherwise overwrite them.
        if (i % 3 == 0) v.record[VehicleField::Codigo] = QStringLiteral("DUP");
        // Month 1 to 9 and day 10 to 19, so the date is always real: i = 4 gives 2026-05-14.
        if (i % 4 == 0) v.record[VehicleField::Fecha] = QStringLiteral("2026-0%1-1%2").arg(1 + i % 9).arg(i % 10);
        if (i % 5 == 0) v.record[VehicleField::Precio] = QString::number(i * 1234567);
        if (i % 6 == 0) v.record[VehicleField::Kilometraje] = QString::number(i * 1000);
        v.record[VehicleField::Vendido] = i % 7 == 0 ? QStringLiteral("Si") : QStringLiteral("No");
        if (i % 11 == 1) v.soldSince = QDate(2026, 12, 10);
        // Wins where both conditions hold, as for i = 56. Neither looks at Vendido, so vehicle 1
        // has a day of sale while marked "No".
        if (i % 9 == 2) v.soldSince = QDate(2026, 1, 1);
        if (i % 2 == 0) v.pictures.append(SitePicture{QStringLiteral("f%1 ñ&.jpg").arg(i), QString(), 186, 134});
        if (i % 10 == 3) {
            v.pictures.append(SitePicture{QStringLiteral("g%1-480.jpg").arg(i), QStringLiteral("g%1-1600.jpg").arg(i), 480, 360});
            v.pictures.append(SitePicture{QStringLiteral("../bad"), QString(), 1, 1});
            v.pictures.append(SitePicture{odd[i % odd.size()], QString(), 0, -3});
        }
        vehicles.push_back(v);
    }
    SiteSettings full;
    full.dealer.name = QStringLiteral("Torvane <b>&</b> \"Hijos\"");
    full.dealer.presentation = QStringLiteral("Desde 1990\nen Bogotá 🚗");
    full.dealer.address = QStringLiteral("Cra 7 # 45-10");
    full.dealer.city = QStringLiteral("Bogotá");
    full.dealer.phones = QStringLiteral("601 555 1234; +57 (310) 555-0000, nada");
    full.dealer.whatsapp = QStringLiteral("+57 310 555 0000");
    full.dealer.email = QStringLiteral("ventas@autos.example");
    full.dealer.hours = QStringLiteral("L-V 8-6\nS 9-1");
    full.dealer.accentColor = QStringLiteral("#ffcc00");
    full.dealer.publicAddress = QStringLiteral("https://autos.example/sitio ñ");
    full.dealer.currency = QStringLiteral("cop");
    full.logo = QByteArray("<svg/>");
    full.logoSuffix = QStringLiteral("SVG");
    full.locale = QLocale(QLocale::Spanish, QLocale::Colombia);
    // A fixed day keeps the output independent of when the program runs.
    full.today = QDate(2026, 12, 15);
    full.cardsPerPage = 7;
    dump(SiteBuilder::site(vehicles, full), out + "/full");
    SiteSettings bare;
    bare.today = QDate(2026, 12, 15);
    dump(SiteBuilder::site(vehicles, bare), out + "/bare");
    dump(SiteBuilder::site({}, bare), out + "/empty");
    // Incremental: build, change some, rebuild; the kept files must equal a fresh build.
    SiteBuilder b;
    b.build(vehicles, full);
    vehicles[5].record[VehicleField::Precio] = QStringLiteral("$ 1");
    // Moves every later vehicle down one place, so the second build meets shifted positions as
    // well as a changed price.
    vehicles.erase(vehicles.begin() + 17);
    b.build(vehicles, full);
    dump(b.files(), out + "/incremental");
    return 0;
}
