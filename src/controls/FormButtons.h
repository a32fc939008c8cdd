#pragma once

#include "ButtonServices.h"
#include "PropertyBag.h"

#include <QSize>
#include <QStringList>

class QWidget;
class TovrinButton;

// The seven button instances of the forms, as their forms store them:
//   main window: "cmdNuevo", "btnGuardar", "cmdCancelar", "btnBorrar" (style 0, 81 x 25)
//   publishing form: "cmdConnect", "cmdCerrar" (style 3, 127 x 25)
//   about box: "TovrinButton1" (style 3, 121 x 25)
// A form makes each with Create and places it with move(); it handles only Click.
class FormButtons
{
public:
    // The instance names, main window first.
    static QStringList Names();
    // The stored values of the named instance; an empty bag for an unknown name.
    static PropertyBag StoredProperties(const QString& name);
    // Size of the named instance in pixels (its size in twips / 15); an invalid size for an
    // unknown name.
    static QSize Size(const QString& name);
    // The named instance made from its stored values, at its size, hidden when its form starts it
    // hidden ("btnGuardar", "cmdCancelar"); null for an unknown name.
    static TovrinButton* Create(const QString& name, QWidget* parent, ButtonServices services = {});
};
