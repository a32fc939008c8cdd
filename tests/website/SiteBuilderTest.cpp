/*
 * Builds dealer sites in memory and checks the generated files as text. The helpers make a vehicle
 * for sale and a fixed set of settings, and pull pages, links and JSON-LD out of the map from path
 * to bytes. The static SiteBuilder::site makes a site from nothing, and so serves as the reference
 * for SiteBuilder objects, which keep their files from one build to the next and report what was
 * written or removed. A new kind of change to a vehicle is best tried as one more step of the
 * threaded test.
 */
#include "SiteBuilder.h"
#include "SiteWriter.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Makes a vehicle that is on sale. The defaults matter to several tests: the date decides its
// place in the index, and without a photo the site shows the placeholder.
SiteVehicle vehicle(const QString& codigo,
                    const QString& marca,
                    const QString& modelo,
                    const QString& fecha = QStringLiteral("2026-03-02"),
                    const QString& foto = QString())
{
    SiteVehicle v;
    // A field can be absent as well as empty. Setting each one first makes those not named below
    // present and empty.
    for (const VehicleField f : VehicleRecord::fields()) {
        v.record[f] = QString();
    }
    v.record[VehicleField::Codigo] = codigo;
    v.record[VehicleField::Marca] = marca;
    v.record[VehicleField::Modelo] = modelo;
    v.record[VehicleField::Fecha] = fecha;
    v.record[VehicleField::Precio] = QStringLiteral("$ 38.900.000");
    v.record[VehicleField::Kilometraje] = QStringLiteral("86.400");
    v.record[VehicleField::Ciudad] = QStringLiteral("Bogotá");
    v.record[VehicleField::Tipo] = QStringLiteral("Hatchback");
    // This exact value puts a vehicle on sale. With another one it counts as sold, and shows just
    // for the days after its sale that the dealer chose.
    v.record[VehicleField::Vendido] = QStringLiteral("No");
    // Without a photo name the picture list stays empty too. With one, the picture has a preview
    // of 186 by 134 and no large version, hence the empty second path.
    if (!foto.isEmpty()) {
        v.record[VehicleField::Foto] = foto;
        v.pictures.append(SitePicture{foto, QString(), 186, 134});
    }
    return v;
}

SiteSettings settings()
{
    SiteSettings s;
    s.dealer.name = QStringLiteral("Torvane");
    s.dealer.phones = QStringLiteral("601 555 1234");
    s.dealer.whatsapp = QStringLiteral("+57 310 555 0000");
    s.dealer.email = QStringLiteral("ventas@autos.example");
    s.dealer.publicAddress = QStringLiteral("https://autos.example/");
    s.locale = QLocale(QLocale::Spanish, QLocale::Colombia);
    // Sold vehicles are counted back from this day, so the results do not depend on the date of
    // the run.
    s.today = QDate(2026, 3, 20);
    return s;
}

// A path that is not in the map reads as an empty string. A check that some text is absent
// therefore needs another one that shows the page exists.
QString text(const SiteFiles& files, const QString& path)
{
    const auto found = files.find(path);
    return found == files.end() ? QString() : QString::fromUtf8(found->second);
}

QStringList vehiclePages(const SiteFiles& files)
{
    QStringList pages;
    for (const auto& [path, bytes] : files) {
        if (path.startsWith(QLatin1String("vehiculo/"))) {
            pages.append(path);
        }
    }
    return pages;
}

// The lazy match ends at the first closing script tag, as it would in a browser. A vehicle text
// that closed the script early would cut the JSON short, and the parse would then give an empty
// object. A page without the block gives an empty object too.
QJsonObject jsonLd(const QString& page)
{
    static const QRegularExpression script(
        QStringLiteral("<script type=\"application/ld\\+json\">(.*?)</script>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = script.match(page);
    if (!match.hasMatch()) {
        return {};
    }
    return QJsonDocument::fromJson(match.captured(1).toUtf8()).object();
}

// Undoes the escaping of ampersands, so a link with several query parameters compares equal to the
// address a browser would follow. Other entities stay as the page has them.
QStringList hrefs(const QString& page)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    QStringList links;
    for (const QRegularExpressionMatch& m : href.globalMatch(page)) {
        links.append(m.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")));
    }
    return links;
}

} // namespace

TEST(SiteBuilderTest, HostileTextsShowAsTextAndNamesStayInsideTheSite)
{
    // The code becomes part of the page's file name, so the parent folder steps in it must not
    // carry over into the path.
    SiteVehicle bad = vehicle(QStringLiteral("../../x"),
                              QStringLiteral("</script><script>alert(1)</script>"),
                              QStringLiteral("\"><img src=x onerror=alert(2)>"),
                              QStringLiteral("2026-03-02"),
                              QStringLiteral("../../etc/passwd"));
    bad.record[VehicleField::Observaciones] = QStringLiteral("</script><!--\n\"><img src=y onerror=alert(3)>");
    // The second vehicle repeats the code and has no brand or model. Both must still get a page of
    // their own, which the count of two below confirms.
    const SiteFiles files = SiteBuilder::site({bad, vehicle(QStringLiteral("../../x"), QString(), QString())}, settings());

    // Goes through the whole site, not just the vehicle's page, because the index and the search
    // list repeat vehicle texts.
    for (const auto& [path, bytes] : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(SiteWriter::isSafePath(path));
        const QString content = QString::fromUtf8(bytes);
        EXPECT_FALSE(content.contains(QLatin1String("<img src=x")));
        EXPECT_FALSE(content.contains(QLatin1String("<img src=y")));
        EXPECT_FALSE(content.contains(QLatin1String("<script>alert")));
        EXPECT_FALSE(content.contains(QLatin1String("etc/passwd")));
    }
    const QStringList pages = vehiclePages(files);
    ASSERT_EQ(pages.size(), 2);
    const QString page = text(files, pages[0]);
    EXPECT_TRUE(page.contains(QLatin1String("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QLatin1String("&quot;&gt;&lt;img src=y onerror=alert(3)&gt;")));
    // The JSON-LD still reads back to the texts as typed.
    const QJsonObject car = jsonLd(page);
    EXPECT_EQ(car.value(QStringLiteral("brand")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("</script><script>alert(1)</script>"));
}

TEST(SiteBuilderTest, VehiclePageHasContactsPriceAndSearchData)
{
    SiteVehicle v = vehicle(QStringLiteral("T-1001"), QStringLiteral("Mazda"), QStringLiteral("2012"),
                            QStringLiteral("2026-03-02"), QStringLiteral("mazda 3.jpg"));
    v.record[VehicleField::Accesorios] = QStringLiteral("Aire\nRadio");
    const SiteFiles files = SiteBuilder::site({v}, settings());
    // Brand, model and code make the file name, in lower case and joined by hyphens: Mazda, 2012
    // and T-1001 give mazda-2012-t-1001.
    const QString page = text(files, QStringLiteral("vehiculo/mazda-2012-t-1001.html"));
    ASSERT_FALSE(page.isEmpty());

    const QStringList links = hrefs(page);
    // The number loses its spaces: 601 555 1234 is dialled as 6015551234.
    EXPECT_TRUE(links.contains(QStringLiteral("tel:6015551234")));
    const auto whatsapp = std::find_if(links.begin(), links.end(), [](const QString& link) {
        // wa.me wants the full international number in digits alone, so +57 310 555 0000 loses its
        // plus sign and its spaces.
        return link.startsWith(QLatin1String("https://wa.me/573105550000?text="));
    });
    ASSERT_NE(whatsapp, links.end());
    // The message is percent-encoded inside the link. Decoding it gives the text the dealer would
    // receive, which the next checks can search for plain words.
    const QString message = QUrlQuery(QUrl(*whatsapp)).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    EXPECT_TRUE(message.contains(QLatin1String("Mazda Hatchback 2012")));
    EXPECT_TRUE(message.contains(QLatin1String("T-1001")));
    EXPECT_TRUE(std::any_of(links.begin(), links.end(), [](const QString& link) {
        return link.startsWith(QLatin1String("mailto:ventas@autos.example?subject="));
    }));
    // The page's own full address. The public address already ends in a slash, which must not come
    // out doubled.
    EXPECT_TRUE(links.contains(QStringLiteral("https://autos.example/vehiculo/mazda-2012-t-1001.html")));
    // Vehicle pages lie one folder below the root, hence the step up, and the space in the file
    // name becomes %20.
    EXPECT_TRUE(page.contains(QLatin1String("src=\"../img/mazda%203.jpg\"")));
    EXPECT_TRUE(page.contains(QLatin1String("Aire\nRadio")));
    // The field holds a file name, which means nothing to a visitor, so it gets no label among the
    // vehicle's data.
    EXPECT_FALSE(page.contains(QLatin1String(">Foto<")));
    EXPECT_TRUE(page.contains(
        QLatin1String("<meta property=\"og:image\" content=\"https://autos.example/img/mazda%203.jpg\">")));

    const QJsonObject offer = jsonLd(page).value(QStringLiteral("offers")).toObject();
    // The points in "$ 38.900.000" separate thousands; read as a decimal point, the first would
    // give 38.9.
    EXPECT_EQ(offer.value(QStringLiteral("price")).toDouble(), 38900000.0);
    EXPECT_EQ(offer.value(QStringLiteral("priceCurrency")).toString(), QStringLiteral("COP"));
    EXPECT_EQ(offer.value(QStringLiteral("availability")).toString(), QStringLiteral("https://schema.org/InStock"));
    EXPECT_EQ(offer.value(QStringLiteral("seller")).toObject().value(QStringLiteral("@type")).toString(),
              QStringLiteral("AutoDealer"));

    EXPECT_TRUE(text(files, QStringLiteral("sitemap.xml"))
                    .contains(QLatin1String("<loc>https://autos.example/vehiculo/mazda-2012-t-1001.html</loc>")));
    EXPECT_TRUE(text(files, QStringLiteral("robots.txt")).contains(QLatin1String("Sitemap: https://autos.example/sitemap.xml")));
    // The search list carries the price as a bare number, without the currency sign and the points
    // of the typed text.
    EXPECT_TRUE(text(files, QStringLiteral("vehiculos.js")).contains(QLatin1String("\"p\":38900000")));
}

TEST(SiteBuilderTest, IndexListsVehiclesNewestFirstInPagesWithTheCount)
{
    std::vector<SiteVehicle> vehicles;
    for (int i = 0; i < 5; ++i) {
        // The dates run backwards, from 2026-03-09 for C0 to 2026-03-05 for C4, so the order of
        // the input is already newest first.
        vehicles.push_back(vehicle(QStringLiteral("C%1").arg(i), QStringLiteral("Kia"), QStringLiteral("2010"),
                                   QStringLiteral("2026-03-0%1").arg(9 - i)));
    }
    vehicles.push_back(vehicle(QStringLiteral("C9"), QStringLiteral("Kia"), QStringLiteral("2010"), QStringLiteral("??")));
    SiteSettings s = settings();
    // Six vehicles at two a page make three pages: C0 and C1, C2 and C3, then C4 and C9. A fourth
    // page must not exist.
    s.cardsPerPage = 2;
    const SiteFiles files = SiteBuilder::site(vehicles, s);
    const QString first = text(files, QStringLiteral("index.html"));
    EXPECT_TRUE(first.contains(QStringLiteral("6 vehículos")));
    EXPECT_LT(first.indexOf(QLatin1String("kia-2010-c0.html")), first.indexOf(QLatin1String("kia-2010-c1.html")));
    EXPECT_FALSE(first.contains(QLatin1String("kia-2010-c2.html")));
    // The first page links straight to the last one, not just to its neighbour.
    EXPECT_TRUE(hrefs(first).contains(QStringLiteral("pagina-3.html")));
    // The vehicle without a readable date comes last.
    EXPECT_TRUE(text(files, QStringLiteral("pagina-3.html")).contains(QLatin1String("kia-2010-c9.html")));
    EXPECT_EQ(files.count(QStringLiteral("pagina-4.html")), 0u);
    // Every file that leads to the vehicles' pages is one a copy elsewhere sends after them.
    for (const auto& [path, bytes] : files) {
        SCOPED_TRACE(path.toStdString());
        // The vehicles' own pages are left out, as they are what the links lead to. If a copy
        // received the other files first, visitors would meet links to pages not there yet.
        if (!path.startsWith(QLatin1String("vehiculo/")) && bytes.contains("kia-2010-c")) {
            EXPECT_TRUE(SiteBuilder::linksPages(path));
        }
    }
    // A vehicle's page, files without links to vehicles, and a name that resembles an index page
    // but has no number where one belongs.
    for (const char* path : {"vehiculo/kia-2010-c0.html", "estilo.css", "404.html", "robots.txt", "pagina-x.html"}) {
        EXPECT_FALSE(SiteBuilder::linksPages(QString::fromLatin1(path))) << path;
    }
}

TEST(SiteBuilderTest, EmptyCatalogAndMissingFieldsStillMakeASite)
{
    SiteSettings s = settings();
    // Clears the contacts, the name and the public address in one go; soldDays falls back to its
    // default of 7.
    s.dealer = DealerData();
    const SiteFiles empty = SiteBuilder::site({}, s);
    EXPECT_TRUE(text(empty, QStringLiteral("index.html")).contains(QStringLiteral("0 vehículos")));
    EXPECT_TRUE(vehiclePages(empty).isEmpty());
    EXPECT_EQ(empty.count(QStringLiteral("sitemap.xml")), 0u); // no public address: no absolute links to give

    SiteVehicle nulls;
    // Right-to-left letters, and an emoji that takes two UTF-16 units, must reach the page whole.
    // The code has just one ASCII digit to offer for the file name.
    SiteVehicle rtl = vehicle(QStringLiteral("ع-1"), QStringLiteral(u"سيارة 🚗"), QString());
    // Far longer than a card would show. The vehicle's own page must give the remarks in full.
    rtl.record[VehicleField::Observaciones] = QString(10000, u'x');
    const SiteFiles files = SiteBuilder::site({nulls, rtl}, s);
    const QStringList pages = vehiclePages(files);
    ASSERT_EQ(pages.size(), 1) << "a record that is not marked \"No\" counts as sold and stays off the site";
    EXPECT_TRUE(text(files, pages[0]).contains(QString(10000, u'x')));
    EXPECT_TRUE(text(files, pages[0]).contains(QStringLiteral(u"سيارة 🚗")));
    // No photo: the card and the page show the placeholder.
    EXPECT_TRUE(text(files, QStringLiteral("index.html")).contains(QLatin1String("src=\"sin-foto.svg\"")));
    EXPECT_TRUE(text(files, pages[0]).contains(QLatin1String("src=\"../sin-foto.svg\"")));
}

TEST(SiteBuilderTest, SoldVehiclesStayMarkedForTheChosenDays)
{
    SiteVehicle sold = vehicle(QStringLiteral("V1"), QStringLiteral("Ford"), QStringLiteral("2009"));
    sold.record[VehicleField::Vendido] = QStringLiteral("Si");
    const QString path = QStringLiteral("vehiculo/ford-2009-v1.html");
    // clang-format off
    const struct { int soldDaysAgo; int soldDays; bool shown; } cases[] = {
        {0, 7, true}, {6, 7, true}, {7, 7, false}, {0, 0, false}, {-1, 7, true}, {-100, 7, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.soldDaysAgo << " days ago, kept " << c.soldDays);
        SiteSettings s = settings();
        s.dealer.soldDays = c.soldDays;
        // The sign is turned: 6 days ago gives 2026-03-14, and -1 gives 2026-03-21, the day after
        // today.
        sold.soldSince = s.today.addDays(-c.soldDaysAgo);
        const SiteFiles files = SiteBuilder::site({sold}, s);
        EXPECT_EQ(files.count(path), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_TRUE(text(files, path).contains(QLatin1String("class=\"banda\">Vendido<")));
            EXPECT_EQ(jsonLd(text(files, path)).value(QStringLiteral("offers")).toObject().value(QStringLiteral("availability")),
                      QStringLiteral("https://schema.org/SoldOut"));
            // The page stays up, but without the ready-made message that asks about the vehicle.
            EXPECT_FALSE(text(files, path).contains(QLatin1String("wa.me/573105550000?text")));
        }
    }
    // Without a sale date there is nothing to count the days from, so a sold vehicle is left out
    // even though the settings allow 7 days.
    sold.soldSince.reset();
    EXPECT_EQ(SiteBuilder::site({sold}, settings()).count(path), 0u);
}

TEST(SiteBuilderTest, RebuildsOnlyWhatAChangeTouches)
{
    std::vector<SiteVehicle> vehicles;
    for (int i = 0; i < 10; ++i) {
        // From March 10 for R0 to March 19 for R9. Newest first and four to a page, the index
        // holds R9 to R6, then R5 to R2, then R1 and R0.
        vehicles.push_back(vehicle(QStringLiteral("R%1").arg(i), QStringLiteral("Kia"), QStringLiteral("2010"),
                                   QStringLiteral("2026-03-%1").arg(10 + i)));
    }
    SiteSettings s = settings();
    s.cardsPerPage = 4;
    SiteBuilder builder;
    const qsizetype firstWritten = builder.build(vehicles, s).written.size();
    EXPECT_EQ(firstWritten, qsizetype(builder.files().size()));
    // The same input again must report no change at all, or each update would write and send files
    // for nothing.
    EXPECT_TRUE(builder.build(vehicles, s).isEmpty());

    // R0 is the oldest: the last index page holds it.
    vehicles[0].record[VehicleField::Precio] = QStringLiteral("$ 1.000");
    SiteChanges changes = builder.build(vehicles, s);
    // The whole list is compared, not just searched, so a file rewritten without need fails here
    // too. The price shows on the card, on the vehicle's page and in the search list.
    EXPECT_EQ(changes.written, (QStringList{QStringLiteral("pagina-3.html"), QStringLiteral("vehiculo/kia-2010-r0.html"),
                                            QStringLiteral("vehiculos.js")}));
    EXPECT_TRUE(changes.removed.isEmpty());
    EXPECT_EQ(builder.files(), SiteBuilder::site(vehicles, s)) << "kept pages must equal pages made anew";

    // R9 heads the first index page, so its removal moves the other cards up one place. Nine
    // vehicles still need three pages at four each, which leaves the vehicle's own page as the one
    // file removed.
    vehicles.erase(vehicles.begin() + 9);
    changes = builder.build(vehicles, s);
    EXPECT_EQ(changes.removed, QStringList{QStringLiteral("vehiculo/kia-2010-r9.html")});
    EXPECT_TRUE(changes.written.contains(QStringLiteral("sitemap.xml")));
    EXPECT_EQ(builder.files(), SiteBuilder::site(vehicles, s));

    // No vehicle changes here, yet their pages show the dealer's name. Pages kept from the last
    // build must be made again when the settings differ.
    s.dealer.name = QStringLiteral("Otro");
    changes = builder.build(vehicles, s);
    EXPECT_EQ(builder.files(), SiteBuilder::site(vehicles, s));
    EXPECT_TRUE(changes.written.contains(QStringLiteral("vehiculo/kia-2010-r0.html")));
    // A digest is 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(builder.sha256(QStringLiteral("robots.txt")).size(), 64);
}

// Pages made on many threads and a search list patched in place must be what one thread makes from nothing. A whole
// site's files share large blocks: each must still behave as bytes of its own.
TEST(SiteBuilderTest, ThreadedAndPatchedBuildsEqualAOneThreadBuildFromNothing)
{
    std::vector<SiteVehicle> vehicles;
    for (int i = 0; i < 300; ++i) {
        // Nineteen different days for 300 vehicles, so many share a date. Their order among
        // themselves must not depend on how the work is split between threads. A third are Kia and
        // the rest Ford.
        vehicles.push_back(vehicle(QStringLiteral("P%1").arg(i), i % 3 == 0 ? QStringLiteral("Kia") : QStringLiteral("Ford"),
                                   QStringLiteral("2011"), QStringLiteral("2026-03-%1").arg(1 + i % 19),
                                   QStringLiteral("p%1.jpg").arg(i)));
    }
    SiteSettings s = settings();
    // Does not divide 300: 42 full pages hold 294 cards, and page 43 gets the remaining six.
    s.cardsPerPage = 7;
    // The reference result, from a new builder with one thread and no earlier files to reuse. It
    // reads the settings by reference, and its return type is deduced as a value, so the files are
    // copied out before the local builder goes away.
    const auto fresh = [&s](const std::vector<SiteVehicle>& shown) {
        SiteBuilder one;
        one.setThreads(1);
        one.build(shown, s);
        return one.files();
    };
    SiteBuilder builder;
    builder.setThreads(6);
    builder.build(vehicles, s);
    ASSERT_EQ(builder.files(), fresh(vehicles));

    {
        // Copying the map does not copy the bytes: a QByteArray shares its data until one side
        // writes. The edits below must therefore detach from the builder's files first.
        SiteFiles copy = builder.files();
        const QString first = vehiclePages(copy).constFirst();
        const QString second = vehiclePages(copy).at(1);
        // Deep copies, to see any write through the shared block.
        const QByteArray firstBytes(copy.at(first).constData(), copy.at(first).size());
        const QByteArray secondBytes(copy.at(second).constData(), copy.at(second).size());
        QByteArray& edited = copy.at(first);
        // QByteArray promises a zero byte after its last one, and code that takes constData() as a
        // C string relies on it. A file cut from a larger block needs that byte as well, before
        // its neighbour begins.
        EXPECT_EQ(edited.constData()[edited.size()], '\0');
        edited[0] = 'X';
        // Adds 64 KiB, far past the file's own end. Written in place, it would run over the files
        // that follow in the block.
        edited.append(QByteArray(64 * 1024, 'y'));
        // Shrinking and then growing again writes at offset 3, where the shared bytes still lie,
        // so it shows whether the shorter array took a copy of its own first.
        copy.at(second).truncate(3);
        copy.at(second).append("zz");
        EXPECT_EQ(builder.files().at(first), firstBytes);
        EXPECT_EQ(builder.files().at(second), secondBytes);
        EXPECT_EQ(builder.files().at(first).constData()[firstBytes.size()], '\0');
    }

    // One named edit of the vehicle list; the name tells in a failure message which edit broke the
    // build.
    struct Step
    {
        const char* what;
        std::function<void(std::vector<SiteVehicle>&)> change;
    };
    // Makes an edit of a single field. The inner lambda captures by copy, because it runs long
    // after the arguments of this call are gone.
    const auto set = [](std::size_t i, VehicleField f, const QString& value) {
        return [=](std::vector<SiteVehicle>& v) { v[i].record[f] = value; };
    };
    // The steps build on each other: each edits the list the earlier ones left, and the builder
    // patches its previous result. Positions shift as well, so after the removal at 3, index 60
    // holds what began at 61. Inserting a step or changing the order alters what the later ones
    // touch.
    const std::vector<Step> steps{
        {"a longer price, first and last in the list",
         [](std::vector<SiteVehicle>& v) {
             // Index 18 has the latest date, 2026-03-19, and index 0 the lowest day, so the
             // patches fall towards opposite ends. One price grows and the other shrinks, which
             // moves the text behind each of them.
             v[18].record[VehicleField::Precio] = QStringLiteral("$ 123.456.789.000");
             v[0].record[VehicleField::Precio] = QStringLiteral("1");
         }},
        {"a shorter price and a card text", set(77, VehicleField::Precio, QString())},
        {"remarks only (the list stays)", set(5, VehicleField::Observaciones, QStringLiteral("Nuevo </script>"))},
        {"sold, still shown", [](std::vector<SiteVehicle>& v) {
             v[40].record[VehicleField::Vendido] = QStringLiteral("Si");
             // One day before the settings' today, so within the 7 days a sold vehicle stays.
             v[40].soldSince = QDate(2026, 3, 19);
         }},
        {"sold long ago (hidden)", [](std::vector<SiteVehicle>& v) {
             // More than two months before today. The vehicle must leave the index, the search
             // list and the sitemap, and lose its page.
             v[41].record[VehicleField::Vendido] = QStringLiteral("Si");
             v[41].soldSince = QDate(2026, 1, 1);
         }},
        {"on sale again", set(40, VehicleField::Vendido, QStringLiteral("No"))},
        {"a removal", [](std::vector<SiteVehicle>& v) { v.erase(v.begin() + 3); }},
        {"an addition", [](std::vector<SiteVehicle>& v) { v.push_back(vehicle(QStringLiteral("P1"), QStringLiteral("Kia"), QStringLiteral("2011"))); }},
        {"a newer date", set(60, VehicleField::Fecha, QStringLiteral("2026-04-01"))},
        {"a brand", set(61, VehicleField::Marca, QStringLiteral("Zeta"))},
        {"many prices", [](std::vector<SiteVehicle>& v) {
             // Changes every second vehicle at once, so the patches lie close together and the
             // prices differ in length from "$ 0" upwards.
             for (std::size_t i = 0; i < v.size(); i += 2) {
                 v[i].record[VehicleField::Precio] = QStringLiteral("$ %1").arg(i);
             }
         }},
        {"nothing", [](std::vector<SiteVehicle>&) {}},
    };
    for (const Step& step : steps) {
        step.change(vehicles);
        const SiteChanges changes = builder.build(vehicles, s);
        EXPECT_EQ(builder.files(), fresh(vehicles)) << step.what;
        // The digests are compared with hashes of the current bytes, which would reveal one left
        // over from an earlier build.
        for (const QString& path : changes.written) {
            EXPECT_EQ(builder.sha256(path), QCryptographicHash::hash(builder.files().at(path), QCryptographicHash::Sha256).toHex())
                << step.what;
        }
    }

    // A price moves no vehicle: the list changes, the sitemap does not.
    vehicles[100].record[VehicleField::Precio] = QStringLiteral("$ 7");
    const SiteChanges changes = builder.build(vehicles, s);
    EXPECT_TRUE(changes.written.contains(QStringLiteral("vehiculos.js")));
    EXPECT_FALSE(changes.written.contains(QStringLiteral("sitemap.xml")));
    EXPECT_EQ(builder.files(), fresh(vehicles));
}

TEST(SiteBuilderTest, FirstPageStaysSmallWhateverTheCatalogHolds)
{
    std::vector<SiteVehicle> vehicles;
    // More brands than the filter lists, and texts far longer than a card shows.
    for (int i = 0; i < 330; ++i) {
        // The number comes first, so the brands differ from their start; the padding alone would
        // make them all alike.
        SiteVehicle v = vehicle(QStringLiteral("L%1").arg(i), QStringLiteral("Marca %1 ").arg(i) + QString(2000, u'm'),
                                QString(2000, u'2'));
        for (const VehicleField f : {VehicleField::Tipo, VehicleField::Ciudad, VehicleField::Precio,
                                     VehicleField::Kilometraje, VehicleField::Observaciones}) {
            // Number and letter vary with the vehicle, which keeps the texts from being one
            // repeated string that compresses to almost nothing.
            v.record[f] = QStringLiteral("%1 ").arg(i) + QString(2000, QChar(u'a' + i % 26));
        }
        vehicles.push_back(v);
    }
    const SiteFiles files = SiteBuilder::site(vehicles, settings());
    const QByteArray first = files.at(QStringLiteral("index.html"));
    // zlib at its highest level comes near what a browser downloads from a server that compresses.
    // The limit is 150 KiB.
    EXPECT_LT(qCompress(first, 9).size(), 150 * 1024);
    // Shows that the list really is split with the default settings: six pages for 330 vehicles
    // means at most 65 cards each, since 66 would fit them into five.
    EXPECT_TRUE(files.count(QStringLiteral("pagina-6.html")));
}

TEST(SiteBuilderTest, GalleryShowsItsCoverOnTheCardAndEveryPhotoOnThePage)
{
    SiteVehicle v = vehicle(QStringLiteral("T-7"), QStringLiteral("Mazda"), QStringLiteral("2012"));
    for (const QString& name : {QStringLiteral("uno.jpg"), QStringLiteral("dos.jpg"), QStringLiteral("tres.jpg")}) {
        // The values are the preview's path, the large picture's path, the preview's width and
        // height, and the large picture's width, which becomes 1600w in srcset.
        v.pictures.append(SitePicture{QStringLiteral("galeria/480/") + name, QStringLiteral("galeria/") + name, 480,
                                      360, 1600});
    }
    // Paths that could leave img/ are never linked.
    v.pictures.append(SitePicture{QStringLiteral("galeria/../../x.jpg"), QString(), 480, 360, 0});
    // Here just the large picture's path is out of bounds. The entry is dropped whole, its preview
    // included, as the later search for y.jpg shows.
    v.pictures.append(SitePicture{QStringLiteral("galeria/480/y.jpg"), QStringLiteral("/etc/y.jpg"), 480, 360, 1600});
    const SiteFiles files = SiteBuilder::site({v}, settings());
    const QString page = text(files, QStringLiteral("vehiculo/mazda-2012-t-7.html"));

    static const QRegularExpression img(QStringLiteral("<img [^>]*>"));
    QStringList images;
    for (const QRegularExpressionMatch& m : img.globalMatch(page)) {
        images.append(m.captured(0));
    }
    // Three of the five entries. The refused ones do not count in the "de 3" of the alt texts
    // either.
    ASSERT_EQ(images.size(), 3);
    // The cover is what a visitor sees first, so it loads at high priority and not lazily. The
    // sizes value tells the browser that the picture is 560 pixels wide in windows from 900 pixels
    // and fills narrower ones, which lets it choose between the 480 and 1600 files.
    EXPECT_EQ(images[0], QStringLiteral("<img src=\"../img/galeria/480/uno.jpg\" srcset=\"../img/galeria/480/uno.jpg "
                                        "480w, ../img/galeria/uno.jpg 1600w\" sizes=\"(min-width: 900px) 560px, 100vw\" "
                                        "width=\"480\" height=\"360\" alt=\"Mazda Hatchback 2012, foto 1 de 3\" "
                                        "fetchpriority=\"high\" decoding=\"async\">"));
    for (const QString& other : images.mid(1)) {
        EXPECT_TRUE(other.contains(QLatin1String(" loading=\"lazy\""))) << other.toStdString();
        EXPECT_TRUE(other.contains(QLatin1String("1600w\""))) << other.toStdString();
    }
    EXPECT_TRUE(images[2].contains(QLatin1String("alt=\"Mazda Hatchback 2012, foto 3 de 3\"")));
    EXPECT_TRUE(hrefs(page).contains(QStringLiteral("../img/galeria/dos.jpg")));
    EXPECT_FALSE(page.contains(QLatin1String("x.jpg")));
    EXPECT_FALSE(page.contains(QLatin1String("y.jpg")));

    // Sharing and search engines get the cover's large picture; the JSON-LD every large one.
    EXPECT_TRUE(page.contains(
        QLatin1String("<meta property=\"og:image\" content=\"https://autos.example/img/galeria/uno.jpg\">")));
    // Array equality includes the order, so the pictures must come in gallery order with the cover
    // first.
    EXPECT_EQ(jsonLd(page).value(QStringLiteral("image")).toArray(),
              (QJsonArray{QStringLiteral("https://autos.example/img/galeria/uno.jpg"),
                          QStringLiteral("https://autos.example/img/galeria/dos.jpg"),
                          QStringLiteral("https://autos.example/img/galeria/tres.jpg")}));

    // The card and the search list show the cover's preview, named after the vehicle.
    EXPECT_TRUE(text(files, QStringLiteral("index.html"))
                    .contains(QLatin1String("<img src=\"img/galeria/480/uno.jpg\" width=\"480\" height=\"360\" "
                                            "alt=\"Mazda 2012\" fetchpriority=\"high\"")));
    // The path has no step up, unlike on the vehicle's page, because the index pages lie at the
    // root. The height goes along with the preview's path.
    EXPECT_TRUE(text(files, QStringLiteral("vehiculos.js"))
                    .contains(QLatin1String("\"f\":\"img/galeria/480/uno.jpg\",\"h\":360")));
}
