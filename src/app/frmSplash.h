#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The splash form: the dealer's picture, name and slogan, shown without border while the main window waits
// hidden. Its timer runs from the moment it is made; on the first tick it closes itself and calls timeUp once.
// It reacts to nothing else.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 2500;

    explicit frmSplash(std::function<void()> timeUp, int intervalMs = DefaultIntervalMs);

    QTimer& timer() { return m_timer; }

private:
    void Timer1_Timer();

    QTimer m_timer;
    std::function<void()> m_timeUp;
};
