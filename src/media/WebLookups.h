#pragma once

#include "platform/memory/SmPtr.h"
#include "platform/memory/SmartBuffer.h"

#include <QString>
#include <QStringList>

#include <atomic>

// Set when the online synchronisation finds the web services down: lookups then ask nothing.
extern std::atomic<bool> g_bWebServicesDown;

// What a media file asks of the web lyrics and picture finders, which live in the web layer
// and register themselves at start-up. Without them, web lookups find nothing.
namespace WebFinder {

// One picture search: its query text and the picture it found (empty when none). Every media
// file searched with the query holds the record; the info pane compares records by identity.
// Readers copy the picture under the process-wide lock, as for every shared buffer.
struct SearchQuery {
    QString m_query;
    CSmartBuffer m_picture;
    // The finder's own: the picture addresses the script found, in its order (one that gave no
    // picture is removed), and the position of the current one. Changed under the finder's lock.
    int m_index = 0;
    QStringList m_urls;
    // The script that found the addresses could reach this computer and its networks, so they may
    // lead there too; otherwise they are fetched from public addresses only.
    bool m_urlsMayBeLocal = false;
    // The search found no picture because the service did not answer at all (no network, a wrong
    // address), not because it knew none.
    bool m_serviceUnreachable = false;
};

// What a lyrics search answered: the lyrics, empty when none were found; and whether the service
// did not answer at all.
struct LyricsAnswer {
    QString lyrics;
    bool serviceUnreachable = false;
};
using QueryPtr = SmPtr<SearchQuery, 0>;

class Finders {
public:
    virtual ~Finders() = default;
    // True while the lyrics service's last overload answer is recent: ask nothing then.
    virtual bool lyricsBackingOff() const = 0;
    // The lyrics of one song; runs on the calling thread.
    virtual LyricsAnswer findLyrics(const QString &query, int attempt) = 0;
    // The record of a picture search (found or added among the past queries).
    virtual QueryPtr findPictures(const QString &query, int attempt) = 0;
    // Forgets the past picture searches (files that hold one keep it); the file list calls it
    // when it is emptied.
    virtual void forgetPictureSearches() = 0;
    // Frees the calling thread's script machine; every queue worker calls it as it ends.
    virtual void releaseThreadMachine() = 0;
};

void setFinders(Finders *finders);
Finders *finders();

} // namespace WebFinder
