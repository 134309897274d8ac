/*
 * Holds the media layer's registered services, the objects above the layer that answer its calls,
 * in one process-wide atomic pointer each. Setters store and getters load, so any thread may read
 * them. A getter returns null until its setter has run, and nothing here deletes or owns the
 * registered objects.
 */
#include "MediaServices.h"

#include <atomic>

namespace MediaServices {

namespace {
// Null until the layer that implements it registers; setting null again makes the media layer do
// without it.
std::atomic<Views *> g_views{nullptr};
std::atomic<Actions *> g_actions{nullptr};
std::atomic<Suggestions *> g_suggestions{nullptr};
std::atomic<Errors *> g_errors{nullptr};
std::atomic<Folders *> g_folders{nullptr};
} // namespace

void setViews(Views *views) { g_views = views; }
void setActions(Actions *actions) { g_actions = actions; }
void setSuggestions(Suggestions *suggestions) { g_suggestions = suggestions; }
void setErrors(Errors *errors) { g_errors = errors; }
void setFolders(Folders *folders) { g_folders = folders; }
Views *views() { return g_views.load(); }
Actions *actions() { return g_actions.load(); }
Suggestions *suggestions() { return g_suggestions.load(); }
Errors *errors() { return g_errors.load(); }
Folders *folders() { return g_folders.load(); }

} // namespace MediaServices
