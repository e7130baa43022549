#pragma once
// The about box: the program's name, version, release date, a credit line
// and a web address on a small panel that glides up into the white area when
// the box opens, and again after each click on that area. Modal; "&Close" is
// the only way out (Esc does nothing).

#include <QDialog>

class QPushButton;
class QTimer;

namespace oskelo {

// Positions of the panel's top edge within the white area, in pixels.
inline constexpr int AboutPanelStartTop = 129; // below the visible 109 pixels
inline constexpr int AboutPanelClickTop = 93;
inline constexpr int AboutPanelRestTop = 5;
inline constexpr int AboutPanelStep = 2; // per timer tick
inline constexpr int AboutTimerIntervalMs = 5;

// One timer tick: the panel's new top, and whether the timer keeps running
// (it stops once the top is at AboutPanelRestTop or above).
struct AboutPanelTick
{
    int top;
    bool running;
};
constexpr AboutPanelTick aboutPanelTick(int top)
{
    top -= AboutPanelStep;
    return {top, top > AboutPanelRestTop};
}

class frmAbout final : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The timer's tick: moves the panel up one step and stops at the top.
    void Timer1_Timer();
    // A click on the white area: the panel back to 93 pixels, rising again.
    void Picture1_Click();

    // The credit line and the web address on the panel.
    static QString creditLine();
    static QString webAddress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *Picture1;     // the white area at the top; a click restarts the rise
    QWidget *p1;           // the credits, rising into Picture1
    QPushButton *Command1; // "&Close", the only way out
    QTimer *Timer1;        // moves p1 up a step at each tick
};

} // namespace oskelo
