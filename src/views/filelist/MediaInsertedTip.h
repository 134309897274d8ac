#pragma once

#include <QString>

// The tip that points the user to a newly inserted audio CD: the drive is in the folder tree,
// and Rip CD is in the Tools menu.
namespace CdAudio {

inline constexpr int kMediaTipKey = 32;
inline constexpr int kMediaTipMilliseconds = 15000;

// The tip's text for an audio disc that arrived at `root`; empty unless `root` is one of the
// registered CD drives. The drive layer reports only discs with audio tracks, so the disc is
// not read again here. UI thread only, like the drives.
QString insertedMediaTip(const QString &root);

} // namespace CdAudio
