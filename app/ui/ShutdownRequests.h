#pragma once
// Ends of the program that do not come through the main panel: the signals a
// logout, a system shutdown or a closed terminal sends (SIGTERM, SIGHUP,
// SIGINT) and the desktop session's end. Each closes the panel as a user
// does, so the trend and Tivrac.cfg are written and the program ends normally.
//
// The session manager first asks every program to save (commitDataRequest):
// on Windows with the query before a logout or shutdown, which another
// program may still cancel, on X11 also at every checkpoint of a session that
// goes on. Then the trend and Tivrac.cfg are written and the program goes on
// recording. It ends when the session really ends: on Windows aboutToQuit (the
// process is ended right after it), on X11 the session manager's "die",
// which reaches the application as a Quit event.
//
// A signal handler may do next to nothing: it writes one byte into a socket
// pair, and a QSocketNotifier on the other end closes the panel as a normal
// event. A signal ignored when the program starts (nohup, a shell's background
// job) stays ignored. Before this object exists the signals keep their default
// action: until the panel is up nothing of the run can be lost. On Windows only
// the session's end is taken (console control events are not).
#include <QObject>
#include <QPointer>

class QSocketNotifier;
class TForm1;

class ShutdownRequests : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers write to this object's socket pair.
    explicit ShutdownRequests(TForm1 &panel);
    ~ShutdownRequests() override;   // the signals' former actions restored

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Closes the panel unless it is closed already (the user closed it and
    // the program is ending).
    bool closePanel();

    QPointer<TForm1> panel;
    QSocketNotifier *notifier = nullptr;
};
