#pragma once
// The one way out for the boxes that a timer or a reply step raises (an
// autosave that cannot write its table, cf.bin that cannot be written, a graph
// range the chart refuses at a sample, a model the type file does not know).
// Such a box is left standing (Prompts::tell): the handler that raised it
// returns at once, so polling, recording and the timers go on while the user
// has not answered. A box whose text already stands is not opened again,
// whoever raises it, so a failure met at every tick, or by two timers alike,
// shows one box. Questions and file dialogs want an answer; they are passed
// on as they are.
#include <QSet>
#include <QString>
#include <memory>

#include "devices/Seams.h"

class BoxGate : public PassedOnPrompts {
public:
    using PassedOnPrompts::PassedOnPrompts;
    BoxGate(const BoxGate &) = delete;
    BoxGate &operator=(const BoxGate &) = delete;

    void message(const QString &text) override { tell(BoxKind::Message, text, {}); }
    void error(const QString &text) override { tell(BoxKind::Error, text, {}); }
    // Not opened when a box with the same text stands; `closed` then runs at once.
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override;

    // Whether a box with this text stands now.
    bool standing(const QString &text) const { return texts->contains(text); }
    int standingCount() const { return int(texts->size()); }

private:
    // The texts of the standing boxes. A box may be closed after the gate is
    // gone (at the program's end): its callback holds the set weakly.
    std::shared_ptr<QSet<QString>> texts = std::make_shared<QSet<QString>>();
};
