#pragma once
// The program's message boxes: a warning box with OK for messages, the standard
// error box with the system's text, and a warning box for confirmations.
#include "devices/Seams.h"

class QtPrompts : public Prompts {
public:
    void message(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
};
