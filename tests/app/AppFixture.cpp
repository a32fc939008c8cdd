/*
 * Prepares a temporary program folder, starts the program on it and lets tests wait for its
 * window. Tests write the catalog and photos first, set the fixture fields that start reads, and
 * then call start or startShown. The program is given pointers and callbacks into the fixture; the
 * program member is declared last there, so it is destroyed before the things they refer to.
 */
#include "AppFixture.h"

#include "CGoXML.h"
#include "VehicleCatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

// The texts go in unescaped, so they must already be valid XML content. Passing all six to one arg
// call fills the places in a single pass, so a %1 inside a value stays as it is.
QString AppFixture::vehicleXml(const TestVehicle& v)
{
    return QStringLiteral("<Vehiculo><Codigo>%1</Codigo><Fecha>%2</Fecha><Marca>%3</Marca><Clase>Automóvil</Clase>"
                          "<Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>2010</Modelo><Precio>$ 20.000.000</Precio>"
                          "<Placa>%4</Placa><Ciudad>Bogotá</Ciudad><Kilometraje>50.000</Kilometraje>"
                          "<Cilindraje>1.600</Cilindraje><Accesorios>Radio\nAlarma</Accesorios>"
                          "<Observaciones>Único dueño</Observaciones><Foto>%5</Foto><Vendido>%6</Vendido>"
                          "</Vehiculo>")
        .arg(v.codigo, v.fecha, v.marca, v.placa, v.foto, v.vendido);
}

QByteArray AppFixture::catalogXml(const std::vector<TestVehicle>& vehicles)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>");
    for (const TestVehicle& v : vehicles) {
        xml += vehicleXml(v);
    }
    return (xml + QStringLiteral("</Catalogo>\n")).toUtf8();
}

void AppFixture::writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray AppFixture::readFile(const QString& path) const
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AppFixture::writePhoto(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QDir().mkpath(QFileInfo(photoPath(name)).path());
    ASSERT_TRUE(image.save(photoPath(name), "JPG"));
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. Events run on this thread between the tests of it, which lets timers and repaints bring
// the condition about.
bool AppFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void AppFixture::start(const QLocale& locale, int splashMs)
{
    Program::Options options;
    options.programFolder = folder();
    options.splashIntervalMs = splashMs;
    options.sampleFolder = sampleFolder;
    options.settingsFile = folder() + QStringLiteral("/config/tesmar.ini");
    options.services.messages = &messages;
    options.services.picker = &picker;
    options.services.exportDialogs = exportDialogs;
    options.services.locale = locale;
    options.services.exitProgram = [this] { ++exits; };
    if (!realPublishingForm) {
        options.services.showPublishingForm = [this] {
            ++publishings;
            if (onPublish) {
                onPublish();
            }
        };
    }
    options.services.openUrl = [this](const QUrl& url) { openedUrls.push_back(url); };
    options.serverServices = serverServices;
    options.serverDialogs = serverDialogs;
    // On a second start the new Program is built before the old one is destroyed.
    program = std::make_unique<Program>(options);
    program->Main();
}

void AppFixture::startShown(const QLocale& locale)
{
    start(locale, 0);
    ASSERT_TRUE(waitFor([this] { return window().isVisible(); }));
}

QString AppFixture::documentCode(int i)
{
    return session().CatalogDoc().ReadNode(VehicleCatalog::fieldPath(i, VehicleField::Codigo)).value_or("<null>");
}
