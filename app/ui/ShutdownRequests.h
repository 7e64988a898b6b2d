#pragma once
// Ends of the program that do not come through the main panel: the signals a
// logout, a system shutdown or a closed terminal sends (SIGTERM, SIGHUP,
// SIGINT) and the desktop session's end (QGuiApplication::commitDataRequest).
// Each closes the panel as a user does, so the trend and Tivrac.cfg are written
// and the program ends normally.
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
class QWidget;

class ShutdownRequests : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers write to this object's socket pair.
    explicit ShutdownRequests(QWidget &panel);
    ~ShutdownRequests() override;   // the signals' former actions restored

private:
    void closePanel();

    QPointer<QWidget> panel;
    QSocketNotifier *notifier = nullptr;
};
