/*
 * Builds the about box once, in the constructor, as child widgets at fixed places, and wires its
 * two reactions. A click on the message passes developerPage() to m_openUrl, which is the caller's
 * function or the desktop's browser. The box can be left in two ways that differ in lifetime: the
 * button only hides it, while the close box also schedules its deletion. It must therefore be
 * created with new, and a pointer kept to it is dangling once a close has been processed.
 */
#include "frmAbout.h"

#include "ClickLabel.h"
#include "DealerBand.h"
#include "FormButtons.h"
#include "FormStyle.h"
#include "ProgramVersion.h"
#include "TovrinButton.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>

using FormStyle::twips;

QUrl frmAbout::developerPage()
{
    return QUrl(QStringLiteral("https://www.cardenalsoft.example/"));
}

QString frmAbout::messageText()
{
    return QStringLiteral("Administrador de Autos") + QStringLiteral("\r\n") + FormStyle::dealerName() +
           QStringLiteral("\r\n© 2003-2026 Derechos reservados.\r\n"
                          "Por Cardenal Software, www.cardenalsoft.example");
}

QString frmAbout::versionText()
{
    return QStringLiteral("Versión %1").arg(QLatin1String(ProgramVersion));
}

frmAbout::frmAbout(QWidget* parent, std::function<void(const QUrl&)> openUrl)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_openUrl(std::move(openUrl))
{
    // Calling an empty std::function throws, so the default is put in here and the click handler
    // can call m_openUrl without a test.
    if (!m_openUrl) {
        m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Acerca de..."));
    setFixedSize(FormStyle::twipsSize(7965, 4155));
    setFont(FormStyle::formFont());
    FormStyle::setBackground(this, FormStyle::captionText());
    // 9, 1 is the hot spot, the pixel of the picture that does the pointing, counted from its top
    // left corner.
    const QCursor hand(QPixmap(QStringLiteral(":/images/pointer_hand.png")), 9, 1);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setGeometry(twips(210, 120, 3660, 2565));
    image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    image1->setScaledContents(true);

    addDealerBand(this,
                  {"Shape2",
                   QRect(240, 2880, 3615, 855),
                   "Label3",
                   QRect(660, 3000, 2775, 615),
                   "Label2",
                   QRect(600, 3820, 2895, 255)});
    addTitleBox(this, "Label1", QRect(4350, 360, 3315, 1260));

    auto* lblMensaje = new ClickLabel(messageText(), this);
    lblMensaje->setObjectName(QStringLiteral("lblMensaje"));
    lblMensaje->setGeometry(twips(4560, 1800, 3135, 1095));
    lblMensaje->setFont(FormStyle::arial(9));
    lblMensaje->setWordWrap(true);
    lblMensaje->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMensaje->setCursor(Qt::PointingHandCursor);
    FormStyle::setBackground(lblMensaje, FormStyle::captionText());
    connect(lblMensaje, &ClickLabel::clicked, this, &frmAbout::lblMensaje_Click);

    auto* frame1 = new QFrame(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(twips(4440, 3120, 855, 855));
    frame1->setFrameShape(QFrame::Box);
    frame1->setCursor(hand);
    FormStyle::setBackground(frame1, FormStyle::windowBackground());
    FormStyle::setTextColour(frame1, FormStyle::windowText());
    // The logo is a child of the frame, so its position counts from the frame's corner and not
    // from the dialog's.
    auto* image2 = new QLabel(frame1);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setGeometry(twips(90, 195, 690, 600));
    image2->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    image2->setScaledContents(true);

    // The version of the build, above the button.
    auto* lblVersion = new QLabel(versionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(twips(5880, 3120, 1815, 255));
    lblVersion->setFont(FormStyle::arial(9));
    lblVersion->setAlignment(Qt::AlignCenter);
    FormStyle::setBackground(lblVersion, FormStyle::captionText());

    TovrinButton* accept = FormButtons::Create(QStringLiteral("TovrinButton1"), this);
    // Only the corner of the converted rectangle is used; the zero width and height do not touch
    // the button's size.
    accept->move(twips(5880, 3480, 0, 0).topLeft());
    connect(accept, &TovrinButton::Click, this, &frmAbout::TovrinButton1_Click);
}

void frmAbout::lblMensaje_Click()
{
    m_openUrl(developerPage());
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    // The base class goes first: it rejects the dialog, which ends a running exec().
    QDialog::closeEvent(event);
    // The close box unloads the box; the next showing builds it afresh. deleteLater waits for exec() to return.
    deleteLater();
}

void frmAbout::TovrinButton1_Click()
{
    // Hiding also ends a running exec(), but sends no close event, so closeEvent() and its
    // deleteLater() are not reached and the object lives on.
    hide();
}
