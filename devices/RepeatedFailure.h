#pragma once
// A failure that a timer meets again at every run (an autosave that cannot
// write its table, a graph range the chart refuses at every sample): the user
// is told once, with the reason, and the timer retries quietly. A box comes
// again only when the reason changes, or after a success has ended the
// failure. The boxes go to the prompts given, in the program the BoxGate that
// every box of a timer or a reply step goes through: it leaves them standing
// without stopping the timer, and opens no second box of a text that stands.
#include <functional>

#include <QString>

#include "devices/Seams.h"

class RepeatedFailure {
public:
    // The boxes go to prompts.error (the standard error box).
    explicit RepeatedFailure(Prompts &prompts) : prompts(prompts) {}
    RepeatedFailure(const RepeatedFailure &) = delete;
    RepeatedFailure &operator=(const RepeatedFailure &) = delete;

    // A run failed for `reason`: the box, unless this failure has already
    // been told with this reason. An empty reason marks the failure without
    // a box.
    void failed(const QString &reason);
    // A run succeeded: the failure is over; the next one is told again.
    void succeeded();

    // Runs attempt with prompts whose error boxes become the reason of this
    // failure; its other boxes are shown as they are. attempt's result
    // (true: success) ends or marks the failure, and is returned.
    bool run(const std::function<bool(Prompts &)> &attempt);

    bool failing() const { return isFailing; }
    // The reason last told for the current failure; empty when none.
    QString toldReason() const { return told; }

private:
    Prompts &prompts;
    bool isFailing = false;
    QString told;
};
