#pragma once

#include "media/MediaServices.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

class CMediaFile;

// Guesses the missing basic attributes of a media file (track, title, artist, album, year) from
// its file name. The name is cut into tokens; values the file already has, numbers that look
// like a track or a year, names learned from other files and a few keywords are recognised, and
// the rest becomes runs of text; each candidate carries an attribute and a priority. One
// analyser serves one file on one thread; the dictionaries of known artist and album names are
// process-wide and locked, fed by every file whose tags are read and by names the user types.
class CFileNameParser {
public:
    // Token kinds.
    enum ElementKind : uint8_t {
        KindBlank = 1,   // also "_" or "." when they stand for blanks
        KindLetters = 2, // with the digits that directly follow letters
        KindDigits = 3,
        KindDash = 4,
        KindUnderscore = 5,
        KindParenthesis = 6,
        KindDot = 7,
        KindAmpersand = 8,
        KindBracket = 9, // [ ] { }
        KindOther = 10,
    };

    struct ELEMENT {
        uint16_t start;
        uint16_t length;
        uint8_t kind;
        QChar character; // the character of a one-character token
    };

    // Segment attributes are attribute rows: 0 none, 1 track, 2 title, 3 artist, 4 album, 6 year.
    struct SEGMENT {
        uint16_t start = 0;
        uint16_t length = 0;
        uint8_t attribute = 0;
        uint8_t priority = 0;
        uint8_t flags = 0;
    };
    static constexpr uint8_t SegmentOneCharacterTokens = 0x01; // made of one-character tokens only

    // Which names LearnNamesFromFile and LearnName feed.
    static constexpr int LearnArtist = 0x1;
    static constexpr int LearnAlbum = 0x4;

    // Reads the file's name and which basic attributes it misses, and analyses at once.
    explicit CFileNameParser(CMediaFile *file);
    virtual ~CFileNameParser();
    CFileNameParser(const CFileNameParser &) = delete;
    CFileNameParser &operator=(const CFileNameParser &) = delete;

    // Walks the candidates in the order they were found, whatever their attribute: start with
    // `iterator` 0; false after the last.
    bool GetNextSuggestion(QString &text, int &iterator) const;
    // The candidate of highest priority for `attribute` (the first of equals), or null.
    const SEGMENT *GetBestSuggestion(int attribute) const;
    QString GetSegmentText(const SEGMENT &segment) const;
    const std::vector<SEGMENT> &GetSegments() const { return m_segments; }
    // The name as analysed: underscores or dots that stood for blanks are blanks.
    const QString &GetName() const { return m_name; }
    // Writes the best candidate for a missing attribute into the file as a suggestion (not a
    // change); false when the attribute is not missing or has no candidate.
    bool ApplySuggestion(int attribute);
    // Title, artist, album, year and track, in this order.
    void ApplyAllSuggestions();

    // The file's artist and album values (per `which`) join the dictionaries when the file has
    // them and they are 3 characters or longer.
    static void LearnNamesFromFile(const CMediaFile *file, int which);
    static void LearnName(const QString &text, int which);
    // Empties both dictionaries (at exit, and between tests).
    static void FreeDictionaries();
    // The letters and digits of `word`, case-folded and in order, against those of `text` from
    // `position` on (other characters skipped on both sides): the number of characters of
    // `text` used when all of the word's matched, else 0.
    static qsizetype MatchWordAt(QStringView text, qsizetype position, QStringView word);

private:
    void Analyse();
    void Tokenise();
    bool AddNumber(const ELEMENT &token);
    void AddWord(const ELEMENT &token);
    void Join(const ELEMENT &token);
    void Push(uint8_t attribute, uint8_t weight);
    int AddSegment(uint8_t attribute, uint8_t priority, qsizetype start, qsizetype length);
    void CloseOpen(bool separator);
    void CleanUp();
    void MergeArtists();
    void AssignFallback(uint8_t attribute);
    void AssignTitle();
    int CountOf(uint8_t attribute) const;
    bool OpenIsEmpty() const { return m_open.length == 0; }

    CMediaFile *m_file;
    QString m_name;
    std::vector<ELEMENT> m_elements;
    std::vector<SEGMENT> m_segments;
    SEGMENT m_open;
    qsizetype m_consumed = 0;  // tokens before here belong to the last recognised name
    int m_lastSuggestion = -1; // that name's segment
    std::array<bool, 7> m_missing{};
    std::array<QString, 7> m_values; // the values the file has, by row 1 to 6
};

// The analyser as the media layer's suggestion service: every file whose tags are read teaches
// it names, and files missing a title, artist or album get suggestions from their names.
class FileNameSuggestions final : public MediaServices::Suggestions {
public:
    void learn(CMediaFile *file) override;
    void apply(CMediaFile *file) override;

    // Registers the one service with the media layer (start-up, before the first file is read).
    static void install();
    // Withdraws it and frees the dictionaries (shutdown, after the queue's workers stopped).
    static void uninstall();
};
