/*
 * Implements the file list's CD drive interface on top of the drive registry. The search for
 * drives is put off: findDrives runs the search's add step once, on the first isCdDrive or
 * readAudioDisc or in the watcher's set-up. findNewDrives registers drives again only when the
 * list of device files has changed. watchForDiscs starts a disc watcher whose arrival reports are
 * queued to the UI thread.
 */
#include "CdAudioDrives.h"

#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

CdAudioDrives::DriveSearch CdAudioDrives::systemDriveSearch()
{
    DriveSearch search;
    // The kernel names optical drives sr<n> (and udev adds links); a listing of /dev is cheap
    // next to libcdio's search, which opens every candidate device.
    search.nodes = [] {
        return QDir(QStringLiteral("/dev"))
            .entryList({QStringLiteral("sr*"), QStringLiteral("scd*"), QStringLiteral("cdrom*")},
                       QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    };
    search.add = [] { cdrom::CdDriveRegistry::instance().addOpticalDevices(); };
    return search;
}

CdAudioDrives::CdAudioDrives(DriveSearch search)
    : m_search(std::move(search))
{
}

void CdAudioDrives::findDrives() const
{
    // call_once lets the UI thread and the watcher's thread both ask without registering the
    // drives twice; an empty add still marks the search as done.
    std::call_once(m_found, [this] {
        if (m_search.add)
            m_search.add();
    });
}

void CdAudioDrives::findNewDrives()
{
    if (!m_search.nodes || !m_search.add)
        return;
    QStringList nodes = m_search.nodes();
    // Comparing the names keeps libcdio's costly search to the polls where a device file appeared
    // or went away.
    if (nodes == m_nodes)
        return;
    m_nodes = std::move(nodes);
    m_search.add(); // adds only drives not listed yet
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
    // Letter 0 means the root is not a registered drive.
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
    if (m_hooks.infoLookup)
        m_hooks.infoLookup(root);
}

void CdAudioDrives::watchForDiscs(std::function<void(const QString &root)> arrived)
{
    cdrom::DiscWatcher::Options options;
    options.period = m_search.period;
    // Looking for the drives can take a while: on the watcher's thread, not at start-up.
    options.setUp = [this] {
        if (m_search.nodes)
            m_nodes = m_search.nodes();
        findDrives();
    };
    options.findNewDrives = [this] { findNewDrives(); };
    // The application is held by a QPointer, so an arrival reported after the application has gone
    // is dropped instead of posted.
    const QPointer<QCoreApplication> app(QCoreApplication::instance());
    m_discWatcher.reset(); // one watcher at a time
    m_discWatcher = std::make_unique<cdrom::DiscWatcher>(
        [app, arrived = std::move(arrived)](const QString &root) {
            if (app)
                QMetaObject::invokeMethod(app, platform::handOff([arrived, root] { arrived(root); }),
                                          Qt::QueuedConnection);
        },
        std::move(options));
}
