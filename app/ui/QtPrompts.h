#pragma once
// The program's message boxes: a warning box with OK for messages, the standard
// error box with the system's text, warning boxes for confirmations, a question
// with Yes and No, and the open and save file dialogs.
#include "devices/Seams.h"

class QtPrompts : public Prompts {
public:
    void message(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool warnOk(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool warnOkNo(const QString &text) override;
    QString openFileName(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;
};
