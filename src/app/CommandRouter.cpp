#include "CommandRouter.h"

#include "CommandTable.h"

void CommandRouter::setHandler(uint32_t id, Handler handler, Available available)
{
    if (handler) {
        // Two features answering one command is a wiring fault: the first would never run again.
        if (m_handlers.contains(id))
            qWarning("command %u: a second handler replaces the first", id);
        m_handlers.insert(id, {std::move(handler), std::move(available)});
    } else
        m_handlers.remove(id);
}

bool CommandRouter::isAvailable(uint32_t id) const
{
    const auto found = m_handlers.constFind(id);
    return found != m_handlers.constEnd() && (!found->available || found->available());
}

CommandRouter::Outcome CommandRouter::route(uint32_t id) const
{
    if (isAvailable(id)) {
        // A copy: the handler may replace itself (a feature closing) while it runs.
        const Handler handler = m_handlers.value(id).run;
        handler(id);
        return Outcome::Ran;
    }
    return CommandTable::isDispatchId(id) ? Outcome::NotAvailable : Outcome::NotACommand;
}
