#pragma once

#include <QHash>

#include <cstdint>
#include <functional>

// Which feature runs each command id. The frame registers the commands it runs itself; each
// feature registers its own when it is created and removes them when it goes, so a command
// whose feature is missing is known but not available. UI thread only.
class CommandRouter {
public:
    enum class Outcome { Ran, NotAvailable, NotACommand };
    using Handler = std::function<void(uint32_t id)>;
    using Available = std::function<bool()>;

    // An empty handler removes the id's. `available`, when given, tells whether what the
    // handler needs is there now (a feature it calls may come later).
    void setHandler(uint32_t id, Handler handler, Available available = {});
    bool isAvailable(uint32_t id) const;
    // Whether a feature registered a handler for the id (available now or not).
    bool hasHandler(uint32_t id) const { return m_handlers.contains(id); }

    // Runs the id's handler when it is available. An id of the command table that is not does
    // nothing (NotAvailable); any other id does nothing either (NotACommand).
    Outcome route(uint32_t id) const;

private:
    struct Entry {
        Handler run;
        Available available;
    };
    QHash<uint32_t, Entry> m_handlers;
};
