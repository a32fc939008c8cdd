/*
 * Loads Qt's own Spanish translation and shares one installed translator among instances: the
 * constructor that raises the count from 0 installs it, and the destructor that brings it back to
 * 0 removes and deletes it.
 */
#include "SpanishQtTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// The translator shared by all instances, and how many instances there are.
QTranslator* g_translator = nullptr;
int g_instances = 0;

} // namespace

SpanishQtTexts::SpanishQtTexts()
{
    // The count goes up even when nothing is installed, to match the destructor's decrement; an
    // instance made while another lives does not retry a failed load.
    if (g_instances++ > 0 || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(translationFile()) && QCoreApplication::installTranslator(translator.get())) {
        g_translator = translator.release();
    }
}

SpanishQtTexts::~SpanishQtTexts()
{
    if (--g_instances > 0 || g_translator == nullptr) {
        return;
    }
    QCoreApplication::removeTranslator(g_translator);
    delete g_translator;
    g_translator = nullptr;
}

bool SpanishQtTexts::active()
{
    return g_translator != nullptr;
}

bool SpanishQtTexts::wantedFor(const QLocale& locale)
{
    return locale.language() == QLocale::Spanish;
}

QString SpanishQtTexts::translationFile()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_es.qm"));
}
