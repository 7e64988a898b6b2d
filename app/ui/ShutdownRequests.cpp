#include "app/ui/ShutdownRequests.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "app/ui/TForm1.h"

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
#ifndef Q_OS_WIN
constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction formerActions[std::size(EndSignals)];
bool installed[std::size(EndSignals)] = {};
// [0]: written by the handler, [1]: read by the notifier. Both ends non-blocking:
// the handler never waits, and a full buffer already holds a request.
int requestPair[2] = {-1, -1};

void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(requestPair[0], &byte, 1);
    errno = saved;
}

void installHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, requestPair) != 0) {
        requestPair[0] = requestPair[1] = -1;
        return;   // no handlers: the signals keep their default action
    }
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t k = 0; k < std::size(EndSignals); ++k) {
        struct sigaction former = {};
        if (::sigaction(EndSignals[k], nullptr, &former) != 0 || former.sa_handler == SIG_IGN)
            continue;
        installed[k] = ::sigaction(EndSignals[k], &action, &formerActions[k]) == 0;
    }
}

void removeHandlers()
{
    for (size_t k = 0; k < std::size(EndSignals); ++k)
        if (installed[k]) {
            ::sigaction(EndSignals[k], &formerActions[k], nullptr);
            installed[k] = false;
        }
    for (int &fd : requestPair)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}
#endif
}

ShutdownRequests::ShutdownRequests(TForm1 &p) : panel(&p)
{
#ifndef Q_OS_WIN
    Q_ASSERT(requestPair[0] < 0);
    installHandlers();
    if (requestPair[1] >= 0) {
        notifier = new QSocketNotifier(requestPair[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(requestPair[1], bytes, sizeof bytes) > 0) {
            }
            closePanel();
        });
    }
#endif
#ifndef QT_NO_SESSIONMANAGER
    // Saved before the answer goes back to the session manager; whether the
    // session ends is not known yet.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
            if (panel)
                panel->saveForSession();
        });
#endif
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { closePanel(); });
    QCoreApplication::instance()->installEventFilter(this);
}

ShutdownRequests::~ShutdownRequests()
{
    QCoreApplication::instance()->removeEventFilter(this);
#ifndef Q_OS_WIN
    delete notifier;   // before its socket is closed
    removeHandlers();
#endif
}

bool ShutdownRequests::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's close ends the program itself; otherwise the Quit would
    // ask every window to close, and the windows that hide refuse it.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        return closePanel();
    return false;
}

bool ShutdownRequests::closePanel()
{
    if (!panel || !panel->isVisible())
        return false;
    panel->close();
    return true;
}
