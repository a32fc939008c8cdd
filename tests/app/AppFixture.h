#pragma once

#include "CatalogSession.h"
#include "ExportDialogs.h"
#include "FilePicker.h"
#include "MessageBox.h"
#include "Program.h"
#include "frmPrincipal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Records message boxes instead of showing them, and answers questions from a script.
class RecordingMessageBox : public MessageBox
{
public:
    struct Message
    {
        QString title;
        QString text;
    };
    struct Question
    {
        QString title;
        QString text;
        QStringList answers;
        int defaultAnswer;
        int escapeAnswer;
    };
    void warning(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void information(const QString& title, const QString& text) override { notices.push_back({title, text}); }
    // Answers with the next scripted answer, or with the escape answer when the script is used up.
    int ask(const QString& title,
            const QString& text,
            const QStringList& answers,
            int defaultAnswer,
            int escapeAnswer) override
    {
        questions.push_back({title, text, answers, defaultAnswer, escapeAnswer});
        if (answersToGive.empty()) {
            return escapeAnswer;
        }
        const int answer = answersToGive.front();
        answersToGive.erase(answersToGive.begin());
        return answer;
    }
    std::vector<Message> messages;
    std::vector<Message> notices;
    std::vector<Question> questions;
    std::vector<int> answersToGive;
};

// Returns a path chosen by the test, as if the operator had picked it.
class ScriptedPicker : public FilePicker
{
public:
    QString pickPicture(QWidget*) override
    {
        ++calls;
        return next;
    }
    QString next;
    int calls = 0;
};

// A vehicle of the test catalogs: code, brand, and the photo name (empty for none).
struct TestVehicle
{
    QString codigo;
    QString marca;
    QString foto;
    QString vendido = QStringLiteral("No");
    QString fecha = QStringLiteral("2003-01-14");
    QString placa = QStringLiteral("3");
};

// A program started on a catalog in a temporary program folder, with recorded message boxes and no real
// dialogs, browser or exit.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString folder() const { return dir.path(); }
    QString catalogPath() const { return folder() + QDir::separator() + QStringLiteral("tesmar.xml"); }
    QString photoPath(const QString& name) const
    {
        return folder() + QDir::separator() + QStringLiteral("jpg") + QDir::separator() + name;
    }

    static QString vehicleXml(const TestVehicle& v);
    static QByteArray catalogXml(const std::vector<TestVehicle>& vehicles);
    void writeFile(const QString& path, const QByteArray& bytes);
    QByteArray readFile(const QString& path) const;
    // Writes a JPEG of the given size into the photo folder.
    void writePhoto(const QString& name, QSize size);

    // Starts the program (Main) with the given locale and splash time.
    void start(const QLocale& locale = QLocale(QLocale::Spanish, QLocale::Spain), int splashMs = 60000);
    // Starts and lets the splash timer show the main window at once.
    void startShown(const QLocale& locale = QLocale(QLocale::Spanish, QLocale::Spain));
    // Lets window events run until the condition holds or the time is up; returns the condition.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

    frmPrincipal& window() { return *program->principal(); }
    CatalogSession& session() { return program->session(); }
    // A control of the main window by its name.
    template <typename T> T* control(const char* name)
    {
        T* found = window().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* text(const char* name) { return control<QLineEdit>(name); }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    void trigger(const char* actionName) { control<QAction>(actionName)->trigger(); }
    QString shownCode() { return text("txtCod")->text(); }
    // The code of record i in the document.
    QString documentCode(int i);

    QTemporaryDir dir;
    RecordingMessageBox messages;
    ScriptedPicker picker;
    int exits = 0;
    int publishings = 0;
    // Runs when the publishing form would open.
    std::function<void()> onPublish;
    // Leaves "Red" to open the real publishing form instead of counting.
    bool realPublishingForm = false;
    std::vector<QUrl> openedUrls;
    // The print and save dialogs' stand-in; null for the real dialogs.
    ExportDialogs* exportDialogs = nullptr;
    // The server catalog's stand-ins (Program::Options); null for the real ones.
    ServerStoreServices* serverServices = nullptr;
    ServerDialogs* serverDialogs = nullptr;
    // The sample catalog's folder for a first start (Program::Options::sampleFolder); empty for none.
    QString sampleFolder;
    std::unique_ptr<Program> program;
};
