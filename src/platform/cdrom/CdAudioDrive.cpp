/*
 * Wraps one CdDevice from the drive registry. Open reads and checks the table of contents, and the
 * track queries index into it. OpenTrack opens too, locks the tray and sets the start, end and
 * current sector. ReadNext moves the current sector forward and GetProgress measures it. Close,
 * which the destructor also runs, unlocks the tray and clears all of that state.
 * ReadCdAudioTrackList uses a drive object of its own for each listing.
 */
#include "platform/cdrom/CdAudioDrive.h"

#include "platform/cdrom/CdDriveRegistry.h"

#include <algorithm>

namespace {

// Between the two sessions of a CD-Extra disc lie the first session's lead-out (6750 sectors),
// the second's lead-in (4500) and the data track's pre-gap (150); the table of contents counts
// them into the last audio track, whose reads there would fail.
constexpr int32_t SessionGapSectors = 11400;

} // namespace

CCdAudioDrive::~CCdAudioDrive()
{
    Close();
}

bool CCdAudioDrive::Open(char letter)
{
    // Reopening the letter already open keeps the device, the table and the read position. Letter
    // 0 never takes this path, and the registry's letters start at 'D'.
    if (letter && letter == m_letter && m_device)
        return true;
    Close();
    std::unique_ptr<cdrom::CdDevice> device = cdrom::CdDriveRegistry::instance().open(letter);
    if (!device)
        return false;
    cdrom::Toc toc;
    // There must be one entry per track plus the lead-out: tracks 1 to 10 need 11 entries. This
    // keeps the index + 1 lookup in GetTrackSectors in range.
    if (!device->readToc(&toc) || toc.first < 1 || toc.last < toc.first ||
        toc.entries.size() != size_t(toc.last - toc.first + 2))
        return false; // the device closes here
    // Nothing is stored until the table passes, so a failed Open leaves the object as the Close
    // above left it.
    m_device = std::move(device);
    m_toc = std::move(toc);
    m_letter = letter;
    return true;
}

bool CCdAudioDrive::Close()
{
    // Only a lock this object took is released. A failed unlock is ignored because the handle is
    // dropped next anyway.
    if (m_device && m_trayLocked)
        (void)m_device->setTrayLock(false);
    m_trayLocked = false;
    m_device.reset();
    m_toc = {};
    m_letter = 0;
    m_start = m_end = m_current = 0;
    return true;
}

bool CCdAudioDrive::hasTrack(int track) const
{
    return m_device && track >= m_toc.first && track <= m_toc.last;
}

bool CCdAudioDrive::IsAudioTrack(int track) const
{
    // Only the data bit counts: audio tracks with pre-emphasis or the copy flag are audio too.
    return hasTrack(track) &&
           (m_toc.entries[size_t(track - m_toc.first)].control & cdrom::ControlDataTrack) == 0;
}

bool CCdAudioDrive::HasAudioTracks() const
{
    for (int track = m_toc.first; m_device && track <= m_toc.last; ++track) {
        if (IsAudioTrack(track))
            return true;
    }
    return false;
}

bool CCdAudioDrive::GetTrackSectors(int track, int32_t *start, int32_t *end) const
{
    if (!hasTrack(track))
        return false;
    // Entries are indexed from the disc's first track: with first track 3, track 5 is entry 2.
    const size_t index = size_t(track - m_toc.first);
    const cdrom::TocEntry &entry = m_toc.entries[index];
    const cdrom::TocEntry &next = m_toc.entries[index + 1];
    int32_t last = next.lsn;
    // The gap comes off only when the next entry lies in a later session and the track would still
    // be longer than zero. Next at 200000 and entry at 150000 gives an end of 188600.
    if (next.session > entry.session && last - SessionGapSectors > entry.lsn)
        last -= SessionGapSectors;
    *start = entry.lsn;
    *end = std::max(entry.lsn, last);
    return true;
}

int CCdAudioDrive::GetTrackSeconds(int track) const
{
    int32_t start = 0;
    int32_t end = 0;
    if (!GetTrackSectors(track, &start, &end))
        return 0;
    // Rounds down to whole seconds: 13500 sectors / 75 = 180, and 74 sectors give 0.
    return int((end - start) / cdrom::SectorsPerSecond);
}

bool CCdAudioDrive::SetTrayLock(bool lock)
{
    if (!m_device)
        return false;
    // There is no device call when nothing changes, so a second OpenTrack locks only once.
    if (lock == m_trayLocked)
        return true;
    if (!m_device->setTrayLock(lock))
        return false;
    m_trayLocked = lock;
    return true;
}

int64_t CCdAudioDrive::OpenTrack(char letter, int track)
{
    // Open keeps the existing device when the letter is the one already open.
    if (!Open(letter) || !IsAudioTrack(track))
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    if (!GetTrackSectors(track, &start, &end))
        return 0;
    // A drive that cannot lock its tray still reads; the lock only guards against an eject.
    (void)SetTrayLock(true);
    m_start = start;
    m_end = end;
    m_current = start;
    // The size is computed in 64 bits: 13500 sectors × 2352 = 31752000 bytes, and longer discs
    // could pass int range.
    return int64_t(end - start) * cdrom::SectorBytes;
}

int CCdAudioDrive::ReadNext(std::unique_ptr<uint8_t[]> *block)
{
    block->reset();
    if (!m_device || m_current >= m_end)
        return 0;
    // Reads go in runs of at most 13 sectors, with a shorter last run: 30 sectors are read as 13,
    // 13 and 4.
    const int count = int(std::min<int32_t>(MaxSectorsPerRead, m_end - m_current));
    auto data = std::make_unique<uint8_t[]>(size_t(count) * cdrom::SectorBytes);
    // On failure m_current stays put, so the next call asks for the same sectors again.
    if (!m_device->readAudio(m_current, count, data.get()))
        return -1;
    m_current += count;
    *block = std::move(data);
    return count * cdrom::SectorBytes;
}

float CCdAudioDrive::GetProgress() const
{
    if (m_end <= m_start)
        return 0.0f;
    // This is the fraction of the track's sectors read so far, from 0 up to 1 at m_end.
    return float(double(m_current - m_start) / double(m_end - m_start));
}

std::optional<CdAudioTrackList> ReadCdAudioTrackList(char letter)
{
    CCdAudioDrive drive;
    // A disc with data tracks only gives no list.
    if (!drive.Open(letter) || !drive.HasAudioTracks())
        return std::nullopt;
    CdAudioTrackList list;
    list.first = drive.FirstTrack();
    list.last = drive.LastTrack();
    // Every track is listed, and data tracks get their lengths too.
    for (int track = list.first; track <= list.last; ++track)
        list.seconds.push_back(drive.GetTrackSeconds(track));
    return list;
}
