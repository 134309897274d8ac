/*
 * Decoder for one audio CD track, always 44.1 kHz 16-bit stereo, which pulls raw sectors from a
 * shared drive and maps the drive's 0..1 progress onto the 0..255 progress byte.
 */
#include "transcoding/DecoderPluginCDDA.h"

#include "platform/cdrom/CdAudioDrive.h"

namespace Transcoding {

CDecoderPlugin_CDDA::CDecoderPlugin_CDDA(SmPtr<CCdAudioDrive> drive)
    : m_drive(std::move(drive))
{
    m_SampleRate = 44100;
    m_Channels = 2;
    m_Bits = 16;
}

// A path alone can never open a track, so this always fails.
int CDecoderPlugin_CDDA::Open(const QString &)
{
    return DecodeCdTrackUnavailable;
}

int CDecoderPlugin_CDDA::OpenTrack(char letter, int track)
{
    m_Progress = 0;
    if (!m_drive)
        return DecodeCdTrackUnavailable;
    // Only a positive answer from the drive counts as opened.
    return m_drive->OpenTrack(letter, track) > 0 ? DecodeOk : DecodeCdTrackUnavailable;
}

int CDecoderPlugin_CDDA::Read(std::unique_ptr<uint8_t[]> *pcm)
{
    if (!m_drive)
        return DecodeCdReadFailed;
    const int bytes = m_drive->ReadNext(pcm);
    if (bytes < 0)
        return DecodeCdReadFailed;
    const float progress = m_drive->GetProgress();
    // Example: drive progress 0.5 gives int(127.5) = 127.
    m_Progress = uint8_t(progress >= 1.0f ? 255 : progress <= 0.0f ? 0 : int(progress * 255.0f));
    return bytes;
}

} // namespace Transcoding
