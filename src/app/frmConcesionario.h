#pragma once

#include "DealerData.h"

#include <QDialog>
#include <QString>

#include <functional>

class MessageBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// Archivo ▸ Datos del concesionario…: the dealer's name, contacts and the site's settings, kept in sitio.ini beside
// the catalog. Saved with "Aceptar"; a value the site cannot use (an address that is not a web address, a colour
// that is not #rrggbb) is pointed out and nothing is saved.
class frmConcesionario : public QDialog
{
    Q_OBJECT
public:
    // pickLogo: asks for a picture file (empty when cancelled). settingsFile: where the window's size is kept.
    frmConcesionario(QString dealerFile,
                     MessageBox& messages,
                     std::function<QString(QWidget*)> pickLogo,
                     QString settingsFile,
                     QWidget* parent = nullptr);
    ~frmConcesionario() override;

    // The data as the fields hold it now.
    DealerData data() const;

    void accept() override;

    QLineEdit* txtNombre = nullptr;
    QPlainTextEdit* txtPresentacion = nullptr;
    QLineEdit* txtDireccion = nullptr;
    QLineEdit* txtCiudad = nullptr;
    QLineEdit* txtTelefonos = nullptr;
    QLineEdit* txtWhatsapp = nullptr;
    QLineEdit* txtCorreo = nullptr;
    QPlainTextEdit* txtHorario = nullptr;
    QLineEdit* txtLogo = nullptr;
    QLineEdit* txtColor = nullptr;
    QLineEdit* txtDireccionPublica = nullptr;
    QLineEdit* txtMoneda = nullptr;
    QSpinBox* txtDiasVendido = nullptr;

private:
    QString m_dealerFile;
    MessageBox& m_messages;
    std::function<QString(QWidget*)> m_pickLogo;
    QString m_settingsFile;
    DealerData m_loaded;
};
