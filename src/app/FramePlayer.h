#pragma once

#include "settings/VarMap.h"

class CMainFrame;
class CMediaDynamicString;

// Puts the player into the main frame: its engine, its controller over the file list, the band
// beside the tool bar, its commands and their states, and the close step that stops it before
// the workers. UI thread only.
namespace FramePlayer {

void install(CMainFrame &frame, const Settings::RootPtr &settings, CMediaDynamicString &titleExpression);

} // namespace FramePlayer
