/*
 * Replaces the button's sounds, links, colours and mouse pointer with controllable ones and turns
 * everything it does into lines of text. The recorders and the event handlers can write to the
 * same list, so a test can compare the order of events and service calls in one go. A test takes
 * the services from TestServices, hands them to a button, and moves the virtual pointer through
 * the shared cursor object.
 */
#pragma once

// Stand-ins for the button's platform services that record what the button asks of them.

#include "ButtonServices.h"
#include "CursorProbe.h"
#include "FixedSystemColors.h"
#include "LinkOpener.h"
#include "SoundPlayer.h"
#include "TovrinButton.h"

#include <QString>
#include <QStringList>

#include <memory>

// Records, in one shared log, what the button asks of its services.
class RecordingSoundPlayer final : public SoundPlayer
{
public:
    explicit RecordingSoundPlayer(QStringList& log)
        : m_log(log)
    {}
    void Play(const QString& path) override { m_log << QStringLiteral("sound:") + path; }

private:
    // Held by reference, so the list must outlive the player.
    QStringList& m_log;
};

class RecordingLinkOpener final : public LinkOpener
{
public:
    explicit RecordingLinkOpener(QStringList& log)
        : m_log(log)
    {}
    void OpenMail(const QString& link) override { m_log << QStringLiteral("mail:") + link; }
    void OpenInBrowser(const QString& address) override { m_log << QStringLiteral("browser:") + address; }

private:
    QStringList& m_log;
};

// A virtual mouse pointer: the test says which widget it is over.
class VirtualCursor final : public CursorProbe
{
public:
    QWidget* WidgetUnderCursor() const override { return over; }
    // Null, the starting value, means that the pointer is over no widget.
    QWidget* over = nullptr;
};

// The services above, sharing one log.
struct TestServices
{
    // The recorders made by Services() refer to this very list: the struct must outlive them, and
    // a copy of the struct would not receive their entries.
    QStringList log;
    std::shared_ptr<FixedSystemColors> colors = std::make_shared<FixedSystemColors>();
    std::shared_ptr<VirtualCursor> cursor = std::make_shared<VirtualCursor>();

    // Each call makes new recorders but hands out the same colours and cursor, so a test can still
    // change cursor->over after the button has been built.
    ButtonServices Services()
    {
        ButtonServices services;
        services.colors = colors;
        services.sounds = std::make_shared<RecordingSoundPlayer>(log);
        services.links = std::make_shared<RecordingLinkOpener>(log);
        services.cursor = cursor;
        return services;
    }
};

// Appends every event of the button to the log, with its arguments.
inline void LogEvents(TovrinButton& button, QStringList& log)
{
    // Builds one handler per event name. The name is kept as a bare pointer, which is fine for the
    // string literals passed below but not for a temporary string.
    const auto mouse = [&log](const char* name) {
        return [&log, name](qint16 b, qint16 s, float x, float y) {
            // For example, button 1, no shift state, at 12.5 and 3 gives "MouseDown(1,0,12.5,3)".
            log << QStringLiteral("%1(%2,%3,%4,%5)").arg(QLatin1String(name)).arg(b).arg(s).arg(x).arg(y);
        };
    };
    // These connections have no receiver object and last as long as the button, so the log must
    // still exist whenever the button can emit.
    QObject::connect(&button, &TovrinButton::Click, [&log] { log << QStringLiteral("Click"); });
    QObject::connect(&button, &TovrinButton::KeyDown, [&log](qint16 k, qint16 s) {
        log << QStringLiteral("KeyDown(%1,%2)").arg(k).arg(s);
    });
    QObject::connect(
        &button, &TovrinButton::KeyPress, [&log](qint16 k) { log << QStringLiteral("KeyPress(%1)").arg(k); });
    QObject::connect(&button, &TovrinButton::KeyUp, [&log](qint16 k, qint16 s) {
        log << QStringLiteral("KeyUp(%1,%2)").arg(k).arg(s);
    });
    QObject::connect(&button, &TovrinButton::MouseDown, mouse("MouseDown"));
    QObject::connect(&button, &TovrinButton::MouseMove, mouse("MouseMove"));
    QObject::connect(&button, &TovrinButton::MouseUp, mouse("MouseUp"));
    QObject::connect(
        &button, &TovrinButton::MouseIn, [&log](qint16 s) { log << QStringLiteral("MouseIn(%1)").arg(s); });
    QObject::connect(
        &button, &TovrinButton::MouseOut, [&log](qint16 s) { log << QStringLiteral("MouseOut(%1)").arg(s); });
}
