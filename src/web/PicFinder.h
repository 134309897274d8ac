#pragma once

#include "media/WebLookups.h"
#include "platform/http/HttpFetch.h"
#include "platform/memory/SmartBuffer.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>

class CJavascriptMachine;

namespace WebFinder {

// Finds pictures for a file through the picture script and keeps the searches made and the
// pictures downloaded, so stepping through a search's pictures downloads each at most once.
// Any thread; one lock covers the searches and the pictures (taken inside the media file's
// picture-search lock, before the process-wide lock).
class CPicFinder {
public:
    static constexpr int kMaxPictures = 20;
    // Below these a download is an icon or an error page, not a cover.
    static constexpr int kMinBytes = 1000;
    static constexpr int kMinSide = 60;
    // Above these it is no cover either, and decoding it would only cost memory.
    static constexpr int64_t kMaxBytes = 10 * 1024 * 1024;
    static constexpr int kMaxSide = 10000;

    CPicFinder();
    ~CPicFinder();

    // The search for `query` (up to three lines: artist, album, folder) with the picture `step`
    // away from its current one (0, 1 or -1); its picture is empty when none could be had.
    QueryPtr FindPictures(QString query, int step);
    // Forgets the searches; files that hold one keep it.
    void ClearQueries();

    // Fills the search's urls through the script; false when it found none.
    bool GetPicUrls(SearchQuery &search);
    // The picture at `url` as JPEG, from the pictures list or downloaded; false when the address
    // gives no usable picture (then remembered as such). The address came from the picture
    // script: `reach` is where the script's own requests may go (see SearchQuery::m_urlsMayBeLocal).
    bool GetPicture(const QString &url, CSmartBuffer &picture, platform::http::Reach reach);

private:
    struct StringBufferPair {
        QString url;
        CSmartBuffer picture;
        platform::http::Reach reach; // the one it was fetched with
    };
    // Loads the picture script (`script`) and takes its agent; false when it does not load.
    bool setUpMachine(CJavascriptMachine &machine, const QString &script);

    mutable std::recursive_mutex m_lock;
    QHash<QString, QueryPtr> m_queries;
    std::deque<StringBufferPair> m_pictures; // newest first
    std::atomic<bool> m_ready{false};
};

// The picture at `bytes` as JPEG when it is a picture of sane size of at least kMinSide pixels a
// side; empty otherwise.
QByteArray pictureAsJpeg(const QByteArray &bytes);

} // namespace WebFinder
