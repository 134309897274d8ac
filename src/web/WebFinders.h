#pragma once

#include "media/WebLookups.h"
#include "web/LyricsFinder.h"
#include "web/PicFinder.h"

namespace WebFinder {

// The lyrics and picture finders as the media layer reaches them. The program makes one at
// start-up, registers it with WebFinder::setFinders, and unregisters it before it goes.
class WebFinders final : public Finders {
public:
    WebFinders() = default;
    explicit WebFinders(const CLyricsFinder::Hooks &lyricsHooks)
        : m_lyrics(lyricsHooks)
    {}

    bool lyricsBackingOff() const override { return m_lyrics.isBackingOff(); }
    LyricsAnswer findLyrics(const QString &query, int attempt) override
    {
        LyricsAnswer answer;
        answer.lyrics = m_lyrics.FindLyrics(query, attempt, &answer.serviceUnreachable);
        return answer;
    }
    QueryPtr findPictures(const QString &query, int attempt) override
    {
        return m_pictures.FindPictures(query, attempt);
    }
    void forgetPictureSearches() override { m_pictures.ClearQueries(); }
    void releaseThreadMachine() override { m_lyrics.ReleaseThreadMachine(); }

private:
    CLyricsFinder m_lyrics;
    CPicFinder m_pictures;
};

} // namespace WebFinder
