#include "devices/BoxGate.h"

void BoxGate::tell(BoxKind kind, const QString &text, const std::function<void()> &closed)
{
    if (texts->contains(text)) {
        if (closed)
            closed();
        return;
    }
    // Marked before it is shown: prompts that wait for the user until the box
    // is closed let events run meanwhile, and those must not open it again.
    texts->insert(text);
    const std::weak_ptr<QSet<QString>> held = texts;
    shown.tell(kind, text, [held, text, closed] {
        if (const auto set = held.lock())
            set->remove(text);
        if (closed)
            closed();
    });
}
