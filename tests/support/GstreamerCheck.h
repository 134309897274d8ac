#pragma once

#include "TempDir.h"
#include "platform/media/DShowPlayer.h"

#include <QString>

// Whether GStreamer starts on this machine. When it cannot, every open of the player's engine
// fails with the message the player bar then shows; any other outcome of an open means it started.
// The file opened does not exist: the open fails before GStreamer starts a streaming thread, so
// the test meets only threads made after its own player (GLib hands its pooled threads over
// where ThreadSanitizer cannot see).
inline bool gstreamerStarts()
{
    CDShowPlayer engine(CDShowPlayer::Output::FakeFast);
    PlaybackEngine::OpenError error;
    if (engine.Open(fixturePath(QStringLiteral("no-such-file.wav")), &error))
        return true;
    return error.message != QStringLiteral("GStreamer could not start.");
}
