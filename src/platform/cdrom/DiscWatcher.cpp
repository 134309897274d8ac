#include "platform/cdrom/DiscWatcher.h"

#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace cdrom {

bool discPresent(char letter)
{
    const QString root = CdDriveRegistry::instance().rootOf(letter);
    if (root.isEmpty())
        return false;
    if (!root.startsWith(QLatin1String("/dev/")))
        return true; // an image: its disc never leaves
    // O_NONBLOCK opens the drive even with no disc or the tray open.
    const int fd = ::open(root.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    return status == CDS_DISC_OK;
}

bool discHasAudio(char letter)
{
    // Closed again at once: the drive is only looked at here.
    CCdAudioDrive drive;
    return drive.Open(letter) && drive.HasAudioTracks();
}

DiscWatcher::DiscWatcher(Arrived arrived, Options options)
    : m_arrived(std::move(arrived))
    , m_options(std::move(options))
{
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

DiscWatcher::~DiscWatcher()
{
    m_thread.request_stop();
    m_wake.notify_all();
    // The jthread joins here, before the members it uses go.
    if (m_thread.joinable())
        m_thread.join();
}

void DiscWatcher::run(std::stop_token stop)
{
    if (m_options.setUp)
        m_options.setUp();
    pollOnce(false); // what is in the drives now is not news
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait_for(lock, stop, m_options.period, [] { return false; });
            if (stop.stop_requested())
                break;
        }
        pollOnce(true);
    }
}

void DiscWatcher::pollOnce(bool reportArrivals)
{
    if (reportArrivals && m_options.findNewDrives)
        m_options.findNewDrives();
    std::map<char, bool> now;
    for (const char letter : CdDriveRegistry::instance().letters()) {
        const bool present = m_options.present(letter);
        now[letter] = present;
        const auto before = m_hadDisc.find(letter);
        // After the first look, a drive not seen before is one just plugged in.
        const bool isNew = present && (before == m_hadDisc.end() || !before->second);
        if (reportArrivals && isNew && m_options.hasAudio(letter)) {
            const QString root = CdDriveRegistry::instance().rootOf(letter);
            if (!root.isEmpty())
                m_arrived(root);
        }
    }
    m_hadDisc = std::move(now);
}

} // namespace cdrom
