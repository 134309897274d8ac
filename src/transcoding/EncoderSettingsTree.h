#pragma once

#include "transcoding/EncoderSettings.h"

#include <memory>

class CCtrlOptionTree;

namespace Transcoding {

// A new settings page of encoder `type` (0 MP3, 1 WMA, 2 WAV), filled by the encoder's plug-in
// and showing the plug-in's defaults; none for a type without a plug-in. Each dialog or
// description builds its own pages, so two users never share the rows on screen.
std::unique_ptr<CCtrlOptionTree> GetEncoderSettingsTree(int type);
// The same into an empty tree the caller owns; false (the tree left as it was) for a type
// without a plug-in or a tree that has items already.
bool FillEncoderSettingsTree(CCtrlOptionTree &tree, int type);

// The record of encoder `type` with every value at the plug-in's default.
EncoderSettings DefaultEncoderSettings(int type);

// Item id k takes values[k]; hidden rows are filled too.
void PutEncoderSettings(CCtrlOptionTree &tree, const EncoderSettings &settings);
// Item id k gives values[k] for the rows shown; the values of hidden rows (and of keys without
// a row) stay as `settings` holds them, so a stored text keeps what the user cannot see.
void ReadEncoderSettings(CCtrlOptionTree &tree, EncoderSettings &settings);

} // namespace Transcoding
