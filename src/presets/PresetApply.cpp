// The user's apply of a node on the UI thread: the questions first, then either the work at
// once or a run per file queued on the action queue.
#include "PresetHost.h"

#include "fields/Fields.h"

namespace Presets {

namespace {

const char *const kMacroQuestion = "Are you sure you want to run this macro on selected file(s)?\n\n";
const char *const kStripQuestion =
    "Are you sure you want to completly remove the tag and all its attributes from "
    "selected file(s)?\nNote that this action is permanent and not undoable";
const char *const kRecycleQuestion =
    "Are you sure you want to delete the selected file(s) from your computer and send them to Recycle Bin?\n";

// Queues `node` inside a new temporary macro, so that every queued run has a macro on top to
// keep the form answers of the run. The node stays in its own tree as well.
void runWrapped(const PPtr &node, bool selectedOnly)
{
    const PPtr macro = CreatePreset(TypeMacro, 0, QString(), 0, QString(), QString());
    macro->InsertChild(node, PPtr());
    RunOverFiles(macro, selectedOnly);
}

class WaitCursor {
public:
    explicit WaitCursor(Host &host)
        : m_host(host)
    {
        m_host.waitCursor(true);
    }
    ~WaitCursor() { m_host.waitCursor(false); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    Host &m_host;
};

} // namespace

void Preset::Apply(const PPtr &self)
{
    Host *host = GetHost();
    if (!host || self.get() != this) {
        qWarning("a preset was applied without the program's windows");
        return;
    }
    WaitCursor busy(*host);
    const Fields f = snapshot();
    switch (f.type) {
    case TypeSetAttribute:
        if (f.field == FieldFileName)
            host->renameSelection(f.expression);
        else
            RunOverFiles(self, true);
        return;
    case TypeMacro:
    case TypeIf:
        if (!(f.flags & FlagNoConfirmation) &&
            !host->confirm(QLatin1String(kMacroQuestion) + host->confirmationText(self),
                           Host::Icon::Question))
            return;
        runWrapped(self, true);
        return;
    case TypeFindReplace: {
        bool selectedOnly = true;
        if (!host->confirmFindReplace(self, &selectedOnly))
            return;
        runWrapped(self, selectedOnly);
        return;
    }
    case TypeUtility:
        // The same exact action value Run acts on, so that no question is asked for a step
        // that would then do nothing.
        switch (f.flags & 0xFFFF) {
        case UtilityStripTag:
            if (!host->confirm(QLatin1String(kStripQuestion), Host::Icon::Exclamation))
                return;
            break;
        case UtilityRecycle:
            if (!host->confirm(QLatin1String(kRecycleQuestion), Host::Icon::Exclamation))
                return;
            break;
        case UtilityStopMacro:
            return;
        default:
            break;
        }
        runWrapped(self, true);
        return;
    case TypeParseAttribute:
    case TypeMarker:
    case TypeOutput:
    case TypeForm:
        runWrapped(self, true);
        return;
    case TypeFavoriteGroup:
        if (!host->clearList())
            return;
        host->hideFolderTree();
        Run(self, nullptr, PPtr());
        host->markListedFolders();
        return;
    default:
        Run(self, nullptr, PPtr());
        return;
    }
}

} // namespace Presets
