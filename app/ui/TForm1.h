#pragma once
// The main panel: short name and latest value of each channel of the current
// device type, the alarm colour, the context menu, and the two 100 ms timers
// (Timer1: link engine, Timer2: trend recorder). Its creation is the program's
// start-up, its closing the shut-down.
#include <QWidget>
#include <functional>

#include "app/Startup.h"
#include "devices/RepeatedFailure.h"

struct AppContext;
class RecorderWindow;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(AppContext &ctx, QWidget *parent = nullptr);
    ~TForm1() override;

    // Start-up sequence (run by the constructor); its outcome.
    void FormCreate();
    StartupResult startupResult() const { return started; }
    // Shut-down: writes Tivrac.cfg. Returns false when it could not be written.
    bool FormClose();
    // The desktop session asks to save (a logout or shutdown asked for, which
    // another program may still cancel, or a checkpoint): the trend when it
    // has changes and Tivrac.cfg are written, and the program goes on.
    void saveForSession();

    // Lays the panel out for the current device type and channel set.
    void nastr();
    // Opens the serial port with PortNumber and BaudIndex.
    void rcom();

    // The graph window: the recorder's settings and time axis, and the
    // window whose place is saved at exit. Without one nothing is recorded.
    void setGraphWindow(RecorderWindow *recorder, const QWidget *window);

public slots:
    // Context menu: "График", "Настройка", "Подключение".
    void N1Click();
    void N2Click();
    void N4Click();

    // Timer1: the link engine's tick (set by whoever builds the engine).
    void Timer1Timer();
    // Timer2: one run of the trend recorder over the graph window's settings.
    void Timer2Timer();

signals:
    void graphRequested();        // "График"
    void settingsRequested();     // "Настройка"
    void connectionRequested();   // "Подключение"
    // nastr ran: the type, the channel count, decimals or short names may
    // have changed.
    void laidOut();

public:
    std::function<void()> linkTick;

    // Outer height: the window's own height plus the title bar and borders.
    int outerHeight() const;
    // Title bar and borders as the system reports them once the window has a
    // frame; before that, the designed 27 pixels.
    int frameHeight() const;

    // Value display (driven by the link engine).
    void setAlarmColour(bool alarm);                 // clRed / clBtnFace
    void setValueColour(int i, bool red);            // clRed / clWindow
    // A notice put before the caption ("COM2 отключен — МЛ7415"); empty: the
    // caption is the title alone.
    void setCaptionNotice(const QString &notice);
    QLabel *label(int i) const;                      // Label1..Label8
    QLineEdit *edit(int i) const;                    // Edit1..Edit8

    QMenu *PopupMenu1;
    QTimer *Timer1;
    QTimer *Timer2;

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showCaption();

    Ui::TForm1 *ui;
    QString captionNotice;
    AppContext &ctx;
    RepeatedFailure autosaveFailure;
    RecorderWindow *recorder = nullptr;
    const QWidget *graphWindow = nullptr;
    StartupResult started = StartupResult::Ready;
    int creationFrameHeight = DesignedPanelOuterHeight - DesignedPanelClientHeight;
    QColor buttonFace;
    QColor windowColour;
};
