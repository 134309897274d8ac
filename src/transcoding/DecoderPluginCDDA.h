#pragma once

#include "transcoding/DecoderPlugin.h"

class CCdAudioDrive;

namespace Transcoding {

// A track of an audio CD as raw 44.1 kHz 16-bit stereo sectors. Consecutive tracks of one
// request share the drive, which stays open with its tray locked until the last holder goes.
class CDecoderPlugin_CDDA final : public CDecoderPlugin {
public:
    explicit CDecoderPlugin_CDDA(SmPtr<CCdAudioDrive> drive);
    // Only OpenTrack opens a CD decoder.
    int Open(const QString &path) override;
    int Read(std::unique_ptr<uint8_t[]> *pcm) override;
    uint8_t GetKind() const override { return KindCd; }

    // 0, or DecodeCdTrackUnavailable.
    int OpenTrack(char letter, int track);
    const SmPtr<CCdAudioDrive> &drive() const { return m_drive; }

private:
    SmPtr<CCdAudioDrive> m_drive;
};

} // namespace Transcoding
