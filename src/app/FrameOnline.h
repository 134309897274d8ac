#pragma once

#include "CdInfoLookup.h"
#include "MakerSite.h"
#include "settings/VarMap.h"

class CMainFrame;

// Puts the conversations with the outside world into the main frame: the update check, the
// maker's pages, the online synchronisation when it is due, Get CD Info and the About box.
// UI thread only.
namespace FrameOnline {

struct Services {
    MakerSite::Fetch fetch;           // none: nothing is asked of the maker's site
    CdInfoLookup::LookupCd lookupCd;  // none: Get CD Info is not available
};

void install(CMainFrame &frame, const Settings::RootPtr &settings, Services services);

} // namespace FrameOnline
