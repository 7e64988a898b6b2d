#pragma once
// Prompts that show nothing: each box is appended to a text file as one line
// ("message: ...", "error: ...", "confirm: ...", "warning: ...", "question: ...",
// "open: ...", "save: ..."): a confirmation or warning is answered with OK, a
// question with Yes, and a file dialog with the file it proposes. The program uses it in place of the message boxes when
// TIVRA_PROMPT_LOG names such a file, so that a test can run the real program
// without a user at the screen.
#include <QString>

#include "devices/Seams.h"

inline const char PromptLogVariable[] = "TIVRA_PROMPT_LOG";

class PromptLog : public Prompts {
public:
    explicit PromptLog(const QString &path) : path(path) {}
    void message(const QString &text) override { append(QStringLiteral("message: "), text); }
    void error(const QString &text) override { append(QStringLiteral("error: "), text); }
    bool confirm(const QString &text) override
    {
        append(QStringLiteral("confirm: "), text);
        return true;
    }
    bool warnOk(const QString &text) override
    {
        append(QStringLiteral("warning: "), text);
        return true;
    }
    bool warnOkNo(const QString &text) override
    {
        append(QStringLiteral("warning: "), text);
        return true;
    }
    bool askYesNo(const QString &text) override
    {
        append(QStringLiteral("question: "), text);
        return true;
    }
    QString openFileName(const FileDialogRequest &r) override { return fileDialog(QStringLiteral("open: "), r); }
    QString saveFileName(const FileDialogRequest &r) override { return fileDialog(QStringLiteral("save: "), r); }

private:
    void append(const QString &kind, const QString &text);
    QString fileDialog(const QString &kind, const FileDialogRequest &r);
    QString path;
};
