#include "CdAudioDrives.h"

#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include <QCoreApplication>
#include <QPointer>

void CdAudioDrives::findDrives() const
{
    std::call_once(m_found, [] { cdrom::CdDriveRegistry::instance().addOpticalDevices(); });
}

bool CdAudioDrives::isCdDrive(const QString &root) const
{
    findDrives();
    return cdrom::CdDriveRegistry::instance().letterOf(root) != 0;
}

std::optional<CdAudio::AudioDisc> CdAudioDrives::readAudioDisc(const QString &root)
{
    findDrives();
    const char letter = cdrom::CdDriveRegistry::instance().letterOf(root);
    if (!letter)
        return std::nullopt;
    const std::optional<CdAudioTrackList> tracks = ReadCdAudioTrackList(letter);
    if (!tracks)
        return std::nullopt;
    CdAudio::AudioDisc disc;
    disc.firstTrack = tracks->first;
    disc.lastTrack = tracks->last;
    disc.seconds = tracks->seconds;
    return disc;
}

void CdAudioDrives::startInfoLookup(const QString &root)
{
    if (m_infoLookup)
        m_infoLookup(root);
}

void CdAudioDrives::watchForDiscs(std::function<void(const QString &root)> arrived)
{
    cdrom::DiscWatcher::Options options;
    // Looking for the drives can take a while: on the watcher's thread, not at start-up.
    options.setUp = [this] { findDrives(); };
    const QPointer<QCoreApplication> app(QCoreApplication::instance());
    m_discWatcher.reset(); // one watcher at a time
    m_discWatcher = std::make_unique<cdrom::DiscWatcher>(
        [app, arrived = std::move(arrived)](const QString &root) {
            if (app)
                QMetaObject::invokeMethod(app, [arrived, root] { arrived(root); }, Qt::QueuedConnection);
        },
        std::move(options));
}
