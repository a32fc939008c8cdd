#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class ClickLabel;

// The about box: the program's name, the dealer, the rights notice and the developer's credit. "&Aceptar"
// hides it (it keeps its state and shows again as it was); the window's close box closes it for good.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    // openUrl: opens a web address in the desktop's browser; failures are not reported.
    explicit frmAbout(QWidget* parent, std::function<void(const QUrl&)> openUrl = {});

    // The developer's web page, opened by a click on the message.
    static QUrl developerPage();
    // The four lines of the message, joined with CR LF.
    static QString messageText();
    // "Versión " and the program's version.
    static QString versionText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void lblMensaje_Click();
    void TovrinButton1_Click();

    std::function<void(const QUrl&)> m_openUrl;
};
