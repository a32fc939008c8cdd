#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The splash form: the dealer's picture, name and slogan, shown without border while the main window waits
// hidden. Its timer runs from the moment it is made; on the first tick it closes itself and calls timeUp once.
// Closed earlier (by the desktop), it calls timeUp at once, so the main window never waits on a splash that is
// gone. It reacts to nothing else, and stays out of the desktop's task bar and window lists.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 2500;

    explicit frmSplash(std::function<void()> timeUp, int intervalMs = DefaultIntervalMs);

    QTimer& timer() { return m_timer; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();
    // Stops the timer and calls timeUp, the first time only.
    void finish();

    QTimer m_timer;
    std::function<void()> m_timeUp;
    bool m_finished = false;
};
