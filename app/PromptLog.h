#pragma once
// Prompts that show nothing: each box is appended to a text file as one line
// ("message: ...", "error: ...", "confirm: ..."), and a confirmation is
// answered with OK. The program uses it in place of the message boxes when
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

private:
    void append(const QString &kind, const QString &text);
    QString path;
};
