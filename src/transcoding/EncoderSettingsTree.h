#pragma once

#include "transcoding/EncoderSettings.h"

class CCtrlOptionTree;

namespace Transcoding {

// Fills an empty tree the caller owns as the settings page of encoder `type` (0 MP3, 1 WMA,
// 2 WAV): the encoder plug-in's rows, showing its defaults. False (the tree left as it was) for
// a type without a plug-in or a tree that has items already. Each dialog owns its pages, so two
// dialogs never share the rows on screen.
bool FillEncoderSettingsTree(CCtrlOptionTree &tree, int type);

// The record of encoder `type` with every value at the plug-in's default.
EncoderSettings DefaultEncoderSettings(int type);

// Item id k takes values[k]; hidden rows are filled too.
void PutEncoderSettings(CCtrlOptionTree &tree, const EncoderSettings &settings);
// Item id k gives values[k] for the rows shown; the values of hidden rows (and of keys without
// a row) stay as `settings` holds them, so a stored text keeps what the user cannot see.
void ReadEncoderSettings(CCtrlOptionTree &tree, EncoderSettings &settings);

} // namespace Transcoding
