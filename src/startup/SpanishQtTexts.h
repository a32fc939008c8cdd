#pragma once

#include <QString>

class QLocale;

// Qt's own texts in Spanish (the system's qtbase_es translation): the standard dialogs, the buttons of message
// boxes, the text boxes' context menus, the command line's help. An instance installs them for the whole
// application unless another instance already did; they go when the last instance goes. Without an application
// object, or without the translation on the system, nothing changes.
class SpanishQtTexts
{
public:
    SpanishQtTexts();
    ~SpanishQtTexts();
    SpanishQtTexts(const SpanishQtTexts&) = delete;
    SpanishQtTexts& operator=(const SpanishQtTexts&) = delete;

    // True while Qt's texts are Spanish (installed by this instance or another).
    static bool active();
    // Whether the program uses them for all its windows in this locale: when its language is Spanish. (The
    // dialogs the program opens itself use them in every locale.)
    static bool wantedFor(const QLocale& locale);
    // The translation file, in Qt's translations folder.
    static QString translationFile();
};
