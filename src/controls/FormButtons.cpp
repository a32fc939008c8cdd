/*
 * Builds a fixed set of buttons from one constant table, keyed by control name. Create looks the
 * name up, constructs the button, sizes it from the table, hands it the property bag made by
 * StoredProperties and then hides it if its row says so. The lookups share Find, so an unknown
 * name gives an empty bag, an invalid size or a null button and not an error. Some properties go
 * into the bag only where a row calls for them, so ReadProperties has to cope with their absence.
 */
#include "FormButtons.h"

#include "TovrinButton.h"

#include <QFont>

#include <array>

namespace {

constexpr int kTwipsPerPixel = 15;

struct Instance
{
    const char* name;
    const char* caption;
    int style;
    int widthTwips;
    const char* picture; // resource path of the 16 x 16 icon, or null
    bool mainForm;       // the main window's buttons: active-border face, picture size preset kept
    bool customPointer;  // MousePointer 99
    bool startsHidden;
};

// Shared by all the buttons: 375 / 15 gives 25 pixels, and a width of 1215 twips gives 81.
constexpr int kHeightTwips = 375;

// clang-format off
constexpr std::array<Instance, 7> kInstances{{
    {"cmdNuevo",      "&Nuevo",                0, 1215, ":/tesmar/buttons/nuevo.png",      true,  false, false},
    {"btnGuardar",    "Guardar",               0, 1215, ":/tesmar/buttons/guardar.png",    true,  true,  true},
    {"cmdCancelar",   "&Cancelar",             0, 1215, ":/tesmar/buttons/cancelar.png",   true,  false, true},
    {"btnBorrar",     "&Borrar",               0, 1215, ":/tesmar/buttons/borrar.png",     true,  false, false},
    {"cmdConnect",    "Iniciar transferencia", 3, 1905, ":/tesmar/buttons/transferir.png", false, true,  false},
    {"cmdCerrar",     "&Cerrar",               3, 1905, ":/tesmar/buttons/cerrar.png",     false, true,  false},
    {"TovrinButton1", "&Aceptar",              3, 1815, nullptr,                           false, true,  false},
}};
// clang-format on

const Instance* Find(const QString& name)
{
    for (const Instance& instance : kInstances) {
        // The comparison is exact and case-sensitive.
        if (name == QLatin1String(instance.name)) {
            return &instance;
        }
    }
    return nullptr;
}

} // namespace

QStringList FormButtons::Names()
{
    QStringList names;
    for (const Instance& instance : kInstances) {
        names << QString::fromLatin1(instance.name);
    }
    return names;
}

PropertyBag FormButtons::StoredProperties(const QString& name)
{
    PropertyBag bag;
    const Instance* instance = Find(name);
    if (instance == nullptr) {
        return bag;
    }
    bag.WriteProperty(QStringLiteral("Caption"), QString::fromUtf8(instance->caption));
    bag.WriteProperty(QStringLiteral("ButtonStyle"), instance->style);
    if (instance->picture != nullptr) {
        // When the resource cannot be loaded the Picture entry is left out, but the sizes below
        // are still written.
        if (const auto picture = ButtonPicture::Load(QString::fromLatin1(instance->picture))) {
            bag.WriteProperty(QStringLiteral("Picture"), QVariant::fromValue(ButtonPicture::Icon(picture->image())));
        }
        bag.WriteProperty(QStringLiteral("PictureWidth"), 16);
        bag.WriteProperty(QStringLiteral("PictureHeight"), 16);
        if (!instance->mainForm) {
            bag.WriteProperty(QStringLiteral("PictureSize"), int(TovrinButton::Small16));
        }
        bag.WriteProperty(QStringLiteral("OriginalPicSizeW"), 16);
        bag.WriteProperty(QStringLiteral("OriginalPicSizeH"), 16);
    } else {
        // Without a picture the original size is stored as 0 x 0, and no picture width or height
        // is written.
        bag.WriteProperty(QStringLiteral("OriginalPicSizeW"), 0);
        bag.WriteProperty(QStringLiteral("OriginalPicSizeH"), 0);
    }
    QFont font(QStringLiteral("MS Sans Serif"));
    // The QFont constructor takes whole points, so the fractional size needs its own call.
    font.setPointSizeF(8.25);
    bag.WriteProperty(QStringLiteral("Font"), font);
    if (const auto pointer = ButtonPicture::Load(QStringLiteral(":/tesmar/controls/pointer.png"))) {
        bag.WriteProperty(QStringLiteral("MouseIcon"),
                          QVariant::fromValue(ButtonPicture::Icon(pointer->image(), {1, 1})));
    }
    if (instance->customPointer) {
        bag.WriteProperty(QStringLiteral("MousePointer"), 99);
    }
    if (instance->mainForm) {
        // Stored as a system colour reference, not a plain colour, so it still has to be
        // translated before drawing.
        bag.WriteProperty(QStringLiteral("BackColor"), QVariant::fromValue<uint>(SysColor::ActiveBorder));
    }
    return bag;
}

QSize FormButtons::Size(const QString& name)
{
    const Instance* instance = Find(name);
    if (instance == nullptr) {
        return {};
    }
    return {instance->widthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel};
}

TovrinButton* FormButtons::Create(const QString& name, QWidget* parent, ButtonServices services)
{
    const Instance* instance = Find(name);
    if (instance == nullptr) {
        return nullptr;
    }
    auto* button = new TovrinButton(name, parent, std::move(services));
    button->resize(Size(name));
    button->ReadProperties(StoredProperties(name));
    // An explicit hide keeps the button hidden when its parent is shown later; a child never
    // hidden or shown itself would appear with the parent.
    if (instance->startsHidden) {
        button->hide();
    }
    return button;
}
