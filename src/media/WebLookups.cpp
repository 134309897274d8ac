/*
 * Holds the program-wide web-services flag and the registered finders, both atomic so any thread
 * may read them; finders() returns null until setFinders.
 */
#include "WebLookups.h"

#include <atomic>

std::atomic<bool> g_bWebServicesDown{false};

namespace WebFinder {

namespace {
std::atomic<Finders *> g_finders{nullptr};
} // namespace

void setFinders(Finders *finders)
{
    g_finders = finders;
}
Finders *finders()
{
    return g_finders.load();
}

} // namespace WebFinder
