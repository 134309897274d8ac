#pragma once

#include "platform/cdrom/CdDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Raw access to an audio CD: the table of contents, track lengths, and a track read as raw
// 2352-byte CD-DA sectors, at most 13 a request. Drives are named by their letters in the
// drive registry. The tray stays locked from OpenTrack until Close; the lock belongs to this
// object's own handle, so closing another object (a listing, a search) never unlocks a rip.
// One thread at a time.
class CCdAudioDrive {
public:
    static constexpr int MaxSectorsPerRead = 13;

    CCdAudioDrive() = default;
    ~CCdAudioDrive();
    CCdAudioDrive(const CCdAudioDrive &) = delete;
    CCdAudioDrive &operator=(const CCdAudioDrive &) = delete;

    // Opening the letter that is open already reads nothing again.
    [[nodiscard]] bool Open(char letter);
    bool Close();

    int FirstTrack() const { return m_toc.first; }
    int LastTrack() const { return m_toc.last; }
    bool HasAudioTracks() const;
    bool IsAudioTrack(int track) const;
    // Tracks are named by their numbers on the disc, which need not start at 1.
    int GetTrackSeconds(int track) const;
    // Absolute sector addresses; reading stops before `end`.
    [[nodiscard]] bool GetTrackSectors(int track, int32_t *start, int32_t *end) const;
    bool SetTrayLock(bool lock);

    // The bytes the track will deliver; 0 when it cannot be opened or is not an audio track.
    int64_t OpenTrack(char letter, int track);
    // The next run of sectors: its byte count, 0 at the end of the track, -1 when the read failed.
    int ReadNext(std::unique_ptr<uint8_t[]> *block);
    float GetProgress() const;

private:
    bool hasTrack(int track) const;

    std::unique_ptr<cdrom::CdDevice> m_device;
    cdrom::Toc m_toc;
    char m_letter = 0;
    bool m_trayLocked = false;
    int32_t m_start = 0;
    int32_t m_end = 0;
    int32_t m_current = 0;
};

// The tracks of an audio disc in a drive, for listing: every track of its table of contents,
// data tracks too (as on mixed-mode and CD-Extra discs; the ripper refuses those), with each
// track's whole seconds. None when the drive cannot be read or holds no audio.
struct CdAudioTrackList {
    int first = 0;
    int last = 0;
    std::vector<int> seconds;
};
std::optional<CdAudioTrackList> ReadCdAudioTrackList(char letter);
