/*
 * Edits one DealerData record in a form. The constructor loads it from the dealer file into
 * m_loaded and fills the fields; data() lays the fields' current contents over a copy of m_loaded;
 * accept() checks that result and writes it back. The dialog closes as accepted only after a
 * successful save, so cancelling leaves the dealer file untouched. The window's size follows a
 * separate path through the settings file, read at the end of the constructor and written by the
 * destructor.
 */
#include "frmConcesionario.h"

#include "MessageBox.h"
#include "WebEscape.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Read by the constructor and written by the destructor; a changed key loses the size remembered
// so far.
const QString kSizeKey = QStringLiteral("concesionario/tamano_ventana");
const QString kTitle = QStringLiteral("Datos del concesionario");

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text, const QString& hint = QString())
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(hint);
    return edit;
}

QPlainTextEdit* textBox(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    // Tab goes on to the next field, as in the one-line fields, instead of typing a tab character
    // into the text.
    edit->setTabChangesFocus(true);
    // Room for four lines of the current font plus 12 pixels: a line spacing of 17 gives 4 * 17 +
    // 12 = 80. Longer text scrolls.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
    return edit;
}

} // namespace

// messages is kept as a reference and used until accept(), so it must outlive the dialog. pickLogo
// may be empty; the logo button then does nothing.
frmConcesionario::frmConcesionario(QString dealerFile,
                                   MessageBox& messages,
                                   std::function<QString(QWidget*)> pickLogo,
                                   QString settingsFile,
                                   QWidget* parent)
    : QDialog(parent)
    , m_dealerFile(std::move(dealerFile))
    , m_messages(messages)
    , m_pickLogo(std::move(pickLogo))
    , m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("frmConcesionario"));
    setWindowTitle(kTitle);
    // The result is kept until the end of the constructor, where the operator is warned with the
    // form already built.
    bool readable = true;
    m_loaded = DealerData::load(m_dealerFile, &readable);

    auto* intro = new QLabel(QStringLiteral("Estos datos aparecen en el sitio web del concesionario, que se hace con "
                                            "el catálogo cada vez que se guarda."),
                             this);
    intro->setWordWrap(true);

    txtNombre = lineEdit(this, "txtNombre", m_loaded.name);
    txtPresentacion = textBox(this, "txtPresentacion", m_loaded.presentation);
    txtDireccion = lineEdit(this, "txtDireccion", m_loaded.address);
    txtCiudad = lineEdit(this, "txtCiudad", m_loaded.city);
    txtTelefonos = lineEdit(this, "txtTelefonos", m_loaded.phones, QStringLiteral("601 555 1234, 310 555 0000"));
    txtWhatsapp = lineEdit(this, "txtWhatsapp", m_loaded.whatsapp, QStringLiteral("+57 310 555 0000"));
    txtCorreo = lineEdit(this, "txtCorreo", m_loaded.email);
    txtHorario = textBox(this, "txtHorario", m_loaded.hours);
    txtLogo = lineEdit(this, "txtLogo", m_loaded.logo);
    txtColor = lineEdit(this, "txtColor", m_loaded.accentColor, QStringLiteral("#bb0000"));
    txtDireccionPublica =
        lineEdit(this, "txtDireccionPublica", m_loaded.publicAddress, QStringLiteral("https://www.ejemplo.com/"));
    txtMoneda = lineEdit(this, "txtMoneda", m_loaded.currency, QStringLiteral("COP"));
    // This also cuts a longer text that was loaded: "PESOS" would show, and be saved, as "PES".
    txtMoneda->setMaxLength(3);
    txtDiasVendido = new QSpinBox(this);
    txtDiasVendido->setObjectName(QStringLiteral("txtDiasVendido"));
    // The range comes before the value because setValue() clamps to the range in force: with the
    // spin box's default of 0 to 99, a stored 120 would become 99.
    txtDiasVendido->setRange(0, DealerData::MaxSoldDays);
    txtDiasVendido->setValue(m_loaded.soldDays);
    txtDiasVendido->setSuffix(QStringLiteral(" días"));
    // Shown in place of the number and its suffix when the value is at the minimum, 0.
    txtDiasVendido->setSpecialValueText(QStringLiteral("0 (se quita al venderse)"));

    // The two buttons bear the same word but different access keys, G here and R for the colour.
    auto* cmdLogo = new QPushButton(QStringLiteral("Ele&gir…"), this);
    cmdLogo->setObjectName(QStringLiteral("cmdLogo"));
    connect(cmdLogo, &QPushButton::clicked, this, [this] {
        const QString picked = m_pickLogo ? m_pickLogo(this) : QString();
        if (picked.isEmpty()) {
            return;
        }
        // A logo in the catalog's folder is kept by its bare name, so it moves with the catalog.
        const QString folder = QFileInfo(m_dealerFile).absolutePath();
        // With the dealer file in /autos, /autos/logo.png becomes "logo.png", while
        // /fotos/logo.png keeps its full path. accept() looks up a bare name in that same folder.
        txtLogo->setText(QFileInfo(picked).absolutePath() == folder ? QFileInfo(picked).fileName() : picked);
    });
    auto* cmdColor = new QPushButton(QStringLiteral("Elegi&r…"), this);
    cmdColor->setObjectName(QStringLiteral("cmdColor"));
    connect(cmdColor, &QPushButton::clicked, this, [this] {
        // data() reads the fields, so the colour dialog starts from what is typed now, even if it
        // is not saved yet.
        const QColor chosen = QColorDialog::getColor(QColor::fromString(data().accent()), this, kTitle);
        // A cancelled colour dialog returns an invalid colour, and the field keeps its text.
        // Otherwise name() gives the #rrggbb form that accept() asks for.
        if (chosen.isValid()) {
            txtColor->setText(chosen.name());
        }
    });
    // Puts a field and its button into one widget, so that they fill a single form row; the field
    // takes the spare width. The layout makes both children of the holder, which is how the loop
    // below finds the field inside it.
    const auto withButton = [this](QWidget* field, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(field, 1);
        row->addWidget(button);
        auto* holder = new QWidget(this);
        holder->setLayout(row);
        return holder;
    };

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("&Nombre:"), txtNombre);
    form->addRow(QStringLiteral("&Presentación:"), txtPresentacion);
    form->addRow(QStringLiteral("&Dirección:"), txtDireccion);
    form->addRow(QStringLiteral("C&iudad:"), txtCiudad);
    form->addRow(QStringLiteral("&Teléfonos:"), txtTelefonos);
    form->addRow(QStringLiteral("&WhatsApp:"), txtWhatsapp);
    form->addRow(QStringLiteral("C&orreo:"), txtCorreo);
    form->addRow(QStringLiteral("&Horario:"), txtHorario);
    form->addRow(QStringLiteral("&Logo:"), withButton(txtLogo, cmdLogo));
    form->addRow(QStringLiteral("Color de &acento:"), withButton(txtColor, cmdColor));
    form->addRow(QStringLiteral("Dirección del sitio &web:"), txtDireccionPublica);
    form->addRow(QStringLiteral("&Moneda:"), txtMoneda);
    form->addRow(QStringLiteral("&Vendidos visibles:"), txtDiasVendido);
    // Each label's access key moves to its field.
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
        if (label != nullptr && field != nullptr) {
            // In the rows with a button the form's field is the holder, which takes no typing, so
            // the label must point at the line edit inside it. A plain line edit or text box
            // contains no other line edit and is used itself.
            const QList<QLineEdit*> inner = field->findChildren<QLineEdit*>();
            label->setBuddy(inner.isEmpty() ? field : inner.constFirst());
        }
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdAceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancelar"));
    // OK runs the checks and the save in accept(), which may keep the dialog open; Cancel goes
    // straight to reject() and checks nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &frmConcesionario::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);
    txtNombre->setFocus();

    const QSize remembered = QSettings(m_settingsFile, QSettings::IniFormat).value(kSizeKey).toSize();
    // A missing key gives an invalid size, and a zero width or height counts as empty; both fall
    // back to the size hint, widened to at least 520. A hint of 430x600 becomes 520x600.
    resize(remembered.isValid() && !remembered.isEmpty() ? remembered : sizeHint().expandedTo(QSize(520, 0)));
    if (!readable) {
        m_messages.warning(kTitle,
                           QStringLiteral("No se pudo leer el archivo %1. Lo que se guarde aquí lo reemplaza.")
                               .arg(QDir::toNativeSeparators(m_dealerFile)));
    }
}

frmConcesionario::~frmConcesionario()
{
    // Done on destruction, so the size is remembered whether the dialog was accepted or cancelled.
    QSettings(m_settingsFile, QSettings::IniFormat).setValue(kSizeKey, size());
}

DealerData frmConcesionario::data() const
{
    // Starting from the loaded record keeps whatever DealerData holds without a field in this
    // form; a default record would wipe it on saving.
    DealerData data = m_loaded;
    data.name = txtNombre->text().trimmed();
    data.presentation = txtPresentacion->toPlainText().trimmed();
    data.address = txtDireccion->text().trimmed();
    data.city = txtCiudad->text().trimmed();
    data.phones = txtTelefonos->text().trimmed();
    data.whatsapp = txtWhatsapp->text().trimmed();
    data.email = txtCorreo->text().trimmed();
    data.hours = txtHorario->toPlainText().trimmed();
    data.logo = txtLogo->text().trimmed();
    data.accentColor = txtColor->text().trimmed();
    data.publicAddress = txtDireccionPublica->text().trimmed();
    // Upper case before the check, so "cop" is accepted and stored as "COP".
    data.currency = txtMoneda->text().trimmed().toUpper();
    data.soldDays = txtDiasVendido->value();
    return data;
}

// The checks run in a fixed order and stop at the first problem, so the operator sees one message
// at a time. Each check lets an empty field pass, which makes all of the checked values optional.
void frmConcesionario::accept()
{
    // Taken once, so the values checked are exactly the values saved.
    const DealerData chosen = data();
    // Six digits are required: "#bb0000" passes, while "#b00" and "red" do not.
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    static const QRegularExpression currency(QStringLiteral("^[A-Z]{3}$"));
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    QString problem;
    QWidget* where = nullptr;
    // publicAddress() serves only as a test here; the address is saved as typed, without the
    // spaces around it.
    if (!chosen.publicAddress.isEmpty() && WebEscape::publicAddress(chosen.publicAddress).isEmpty()) {
        problem = QStringLiteral("La dirección del sitio web debe ser completa, como https://www.ejemplo.com/");
        where = txtDireccionPublica;
    } else if (!chosen.accentColor.isEmpty() && !colour.match(chosen.accentColor).hasMatch()) {
        problem = QStringLiteral("El color de acento debe tener la forma #rrggbb (por ejemplo #bb0000), o elegirse "
                                 "con el botón «Elegir…».");
        where = txtColor;
    } else if (!chosen.currency.isEmpty() && !currency.match(chosen.currency).hasMatch()) {
        problem = QStringLiteral("La moneda es su código de tres letras, como COP o USD.");
        where = txtMoneda;
    } else if (!chosen.email.isEmpty() && !email.match(chosen.email).hasMatch()) {
        problem = QStringLiteral("El correo no parece una dirección de correo (nombre@dominio).");
        where = txtCorreo;
    } else if (!chosen.logo.isEmpty() &&
               !QFileInfo(QDir(QFileInfo(m_dealerFile).absolutePath()), chosen.logo).isFile()) {
        // A relative name is looked up from the dealer file's folder and an absolute path is used
        // as it is. A folder does not count as a file, so it ends up here too.
        problem = QStringLiteral("No se encuentra el archivo del logo «%1».").arg(chosen.logo);
        where = txtLogo;
    }
    // Each branch that sets problem also sets where, which is null otherwise; a new check must set
    // both, since where is used without a test.
    if (!problem.isEmpty()) {
        m_messages.warning(kTitle, problem);
        where->setFocus();
        return;
    }
    // When the write fails the dialog stays open with the fields as typed, so the operator can try
    // again or cancel.
    if (!chosen.save(m_dealerFile)) {
        m_messages.warning(kTitle,
                           QStringLiteral("No se pudo guardar el archivo %1 (¿carpeta protegida contra escritura o disco "
                                          "lleno?). Los datos no se guardaron.")
                               .arg(QDir::toNativeSeparators(m_dealerFile)));
        return;
    }
    // The base version closes the dialog with the Accepted result; calling accept() unqualified
    // here would recurse.
    QDialog::accept();
}
