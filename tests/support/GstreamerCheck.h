#pragma once

#include "TempDir.h"
#include "platform/media/DShowPlayer.h"

#include <QString>

// Whether GStreamer starts on this machine. When it cannot, every open of the player's engine
// fails with the message the player bar then shows; any other outcome of an open means it started.
inline bool gstreamerStarts()
{
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast);
    PlaybackEngine::OpenError error;
    if (engine.Open(fixturePath(QStringLiteral("long.wav")), &error))
        return true;
    return error.message != QStringLiteral("GStreamer could not start.");
}
