/*
 * Adapts libcdio to CdDevice. openLibcdioDevice routes libcdio's log through Qt first, then opens
 * a device path and wraps the handle in LibcdioDevice, which destroys it. readToc builds the Toc
 * from libcdio's per-track queries and marks data tracks and second-session tracks. readAudio and
 * setTrayLock pass straight through to libcdio. opticalDevices lists the drive paths libcdio
 * finds.
 */
#include "platform/cdrom/LibcdioDevice.h"

#include <QFile>

#include <mutex>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/track.h>

namespace cdrom {

namespace {

// libcdio's own handler ends the process on an error-level message (a drive's failed command, a
// damaged image); ours only passes the message on.
void logToQt(cdio_log_level_t level, const char message[])
{
    // Messages below warning level are dropped.
    if (level >= CDIO_LOG_WARN)
        qWarning("libcdio: %s", message);
}

class LibcdioDevice final : public CdDevice {
public:
    explicit LibcdioDevice(CdIo_t *cdio)
        : m_cdio(cdio)
    {}
    ~LibcdioDevice() override { cdio_destroy(m_cdio); }

    bool readToc(Toc *toc) override
    {
        const track_t first = cdio_get_first_track_num(m_cdio);
        const track_t last = cdio_get_last_track_num(m_cdio);
        // Track numbers outside 1 to CDIO_CD_MAX_TRACKS, or in reverse order, reject the whole
        // table.
        if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first < 1 || last < first ||
            last > CDIO_CD_MAX_TRACKS)
            return false;
        Toc result;
        result.first = first;
        result.last = last;
        // Drives report where the last session starts; a source that cannot holds one session.
        lsn_t lastSession = 0;
        // A failed query leaves lastSession at 0, so every track then counts as session 1.
        if (cdio_get_last_session(m_cdio, &lastSession) != DRIVER_OP_SUCCESS)
            lastSession = 0;
        for (int track = first; track <= last; ++track) {
            TocEntry entry;
            entry.lsn = cdio_get_track_lsn(m_cdio, track_t(track));
            if (entry.lsn == CDIO_INVALID_LSN)
                return false;
            // Any format other than audio sets the data bit, which IsAudioTrack refuses.
            if (cdio_get_track_format(m_cdio, track_t(track)) != TRACK_FORMAT_AUDIO)
                entry.control |= ControlDataTrack;
            if (cdio_get_track_preemphasis(m_cdio, track_t(track)) == CDIO_TRACK_FLAG_TRUE)
                entry.control |= 0x1;
            if (cdio_get_track_copy_permit(m_cdio, track_t(track)) == CDIO_TRACK_FLAG_TRUE)
                entry.control |= 0x2;
            // A track at or past the last session's start is in session 2: with the last session
            // at 180000, a track at 185000 is session 2.
            entry.session = lastSession > 0 && entry.lsn >= lastSession ? 2 : 1;
            result.entries.push_back(entry);
        }
        TocEntry leadOut;
        leadOut.lsn = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
        // A lead-out before the last track's start is rejected, so no track's length comes out
        // negative.
        if (leadOut.lsn == CDIO_INVALID_LSN || leadOut.lsn < result.entries.back().lsn)
            return false;
        // The lead-out shares the last track's session, so GetTrackSectors never takes the session
        // gap off the final track.
        leadOut.session = result.entries.back().session;
        result.entries.push_back(leadOut);
        *toc = std::move(result);
        return true;
    }

    bool readAudio(int32_t lsn, int count, uint8_t *out) override
    {
        // count is a positive run length from ReadNext, at most 13.
        return cdio_read_audio_sectors(m_cdio, out, lsn, uint32_t(count)) == DRIVER_OP_SUCCESS;
    }

    bool setTrayLock(bool locked) override
    {
        // Not persistent: the kernel lets the tray open again when the last handle closes, so a
        // crash never leaves the drive locked.
        return mmc_prevent_allow_medium_removal(m_cdio, false, locked, 0) == DRIVER_OP_SUCCESS;
    }

private:
    CdIo_t *m_cdio;
};

} // namespace

void installLibcdioLog()
{
    static std::once_flag once;
    // The handler is installed once, before the first device open or device listing.
    std::call_once(once, [] { cdio_log_set_handler(logToQt); });
}

std::unique_ptr<CdDevice> libcdioDevice(CdIo_t *handle)
{
    if (!handle)
        return nullptr;
    return std::make_unique<LibcdioDevice>(handle);
}

std::unique_ptr<CdDevice> openLibcdioDevice(const QString &device, QString *whyNot)
{
    installLibcdioLog();
    // The path is converted to bytes with Qt's file name encoding.
    CdIo_t *cdio = cdio_open(QFile::encodeName(device).constData(), DRIVER_DEVICE);
    if (!cdio) {
        if (whyNot)
            *whyNot = QStringLiteral("cannot open the CD drive '%1'").arg(device);
        return nullptr;
    }
    return libcdioDevice(cdio);
}

QStringList opticalDevices()
{
    installLibcdioLog();
    QStringList result;
    // A null list gives an empty result through the loop's guard.
    char **devices = cdio_get_devices(DRIVER_DEVICE);
    for (char **device = devices; device && *device; ++device)
        result.append(QFile::decodeName(*device));
    // The names were copied into QStrings, so the list can be freed here.
    cdio_free_device_list(devices);
    return result;
}

} // namespace cdrom
