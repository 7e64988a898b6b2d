#include "devices/RepeatedFailure.h"

namespace {
// The attempt's prompts: its error boxes held as the reason, the rest shown.
class HeldErrors : public PassedOnPrompts {
public:
    using PassedOnPrompts::PassedOnPrompts;
    QString reason;

    void error(const QString &text) override
    {
        if (reason.isEmpty())
            reason = text;
    }
    void tell(BoxKind kind, const QString &text, const std::function<void()> &closed) override
    {
        if (kind != BoxKind::Error) {
            PassedOnPrompts::tell(kind, text, closed);
            return;
        }
        error(text);
        if (closed)
            closed();
    }
};
}

void RepeatedFailure::failed(const QString &reason)
{
    isFailing = true;
    if (reason.isEmpty() || reason == told)
        return;
    // Told before the box: a run met while it is shown is not told again.
    told = reason;
    prompts.error(reason);
}

void RepeatedFailure::succeeded()
{
    isFailing = false;
    told.clear();
}

bool RepeatedFailure::run(const std::function<bool(Prompts &)> &attempt)
{
    HeldErrors held(prompts);
    const bool ok = attempt(held);
    if (ok)
        succeeded();
    else
        failed(held.reason);
    return ok;
}
