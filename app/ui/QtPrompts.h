#pragma once
// The program's message boxes: a warning box with OK for messages, the standard
// error box with the system's text, warning boxes for confirmations, a question
// with Yes and No, and the open and save file dialogs.
//
// Each box is placed over the window that asked: the active window, since a
// box follows what the user did there (the cores that ask know no windows);
// when none of the program's windows is active (an autosave's error while the
// user is elsewhere), over the main panel.
//
// message() and error() wait until the box is closed; tell() leaves the box
// standing over its window (modal to that window only) and returns at once,
// for the boxes of the timers and the reply steps.
#include <QPointer>

#include "devices/Seams.h"

class QWidget;

class QtPrompts : public Prompts {
public:
    void setMainWindow(QWidget *panel) { mainWindow = panel; }
    // The parent a box gets now; null when no window is shown.
    QWidget *owner() const;

    void message(const QString &text) override;
    void error(const QString &text) override;
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override;
    bool confirm(const QString &text) override;
    bool warnOk(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool warnOkNo(const QString &text) override;
    QString openFileName(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;

private:
    QString askFile(const FileDialogRequest &request, bool save) const;

    QPointer<QWidget> mainWindow;
};
