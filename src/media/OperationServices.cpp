/*
 * Keeps the services that saving, moving and the action queue call into, as atomic pointers set at
 * start-up and read from any thread, null until registered. Two scope guards build on them:
 * SuppressChanges switches the change filter off and back on for a list of paths, and
 * SuspendPlayer has the player let go of a file it holds and take it back. Each guard looks its
 * service up again in its destructor, so an unregistered service makes that half a no-op.
 */
#include "OperationServices.h"

#include "MediaFile.h"

#include <atomic>

namespace OperationServices {

namespace {
std::atomic<Player *> g_player{nullptr};
std::atomic<ChangeFilter *> g_changeFilter{nullptr};
std::atomic<PresetRunner *> g_presetRunner{nullptr};
std::atomic<Expressions *> g_expressions{nullptr};
std::atomic<Panes *> g_panes{nullptr};
std::atomic<ChangePreview *> g_changePreview{nullptr};
} // namespace

void setPlayer(Player *player)
{
    g_player = player;
}
void setChangeFilter(ChangeFilter *filter)
{
    g_changeFilter = filter;
}
void setPresetRunner(PresetRunner *runner)
{
    g_presetRunner = runner;
}
void setExpressions(Expressions *expressions)
{
    g_expressions = expressions;
}
void setPanes(Panes *panes)
{
    g_panes = panes;
}
void setChangePreview(ChangePreview *preview)
{
    g_changePreview = preview;
}
Player *player()
{
    return g_player.load();
}
ChangeFilter *changeFilter()
{
    return g_changeFilter.load();
}
PresetRunner *presetRunner()
{
    return g_presetRunner.load();
}
Expressions *expressions()
{
    return g_expressions.load();
}
Panes *panes()
{
    return g_panes.load();
}
ChangePreview *changePreview()
{
    return g_changePreview.load();
}

// With no filter registered, nothing is suppressed and the paths are only kept for the destructor.
SuppressChanges::SuppressChanges(QStringList paths)
    : m_paths(std::move(paths))
{
    if (ChangeFilter *filter = changeFilter()) {
        for (const QString &path : std::as_const(m_paths))
            filter->suppress(path, true);
    }
}

// Switches suppression off for the same paths, in the same order, through whatever filter is
// registered now.
SuppressChanges::~SuppressChanges()
{
    if (ChangeFilter *filter = changeFilter()) {
        for (const QString &path : std::as_const(m_paths))
            filter->suppress(path, false);
    }
}

// Suspends only when a player is registered, the file is non-null and the player holds it;
// otherwise m_file stays null and the destructor does nothing.
SuspendPlayer::SuspendPlayer(CMediaFile *file)
{
    Player *p = player();
    if (p && file && file->IsHeldBy(CMediaFile::HolderPlayer)) {
        m_file = file;
        p->suspendForSave(file);
    }
}

// Resumes only a file this guard suspended, and only if a player is still registered at that
// point.
SuspendPlayer::~SuspendPlayer()
{
    if (Player *p = player(); p && m_file)
        p->resumeAfterSave(m_file);
}

} // namespace OperationServices
