#pragma once

#include "media/MediaServices.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

class CMediaFile;

// Proposes the basic attributes a file lacks from its name. The name is split into tokens, and
// tokens that match a value the file has, a likely track number or year, an artist or album
// name seen before or a keyword anchor the guess; the remaining runs of words become candidates,
// each with an attribute and a weight. One analyser works on one file on one thread; the name
// dictionaries are shared by the whole process behind a lock, since workers and the UI thread
// both add names and look them up.
class CFileNameParser {
public:
    // Token kinds.
    enum ElementKind : uint8_t {
        KindBlank = 1,   // also "_" or "." when they stand for blanks
        KindLetters = 2, // letters, and digits right after them ("A1")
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
        QChar character; // the first character: what a single-character token is
    };

    // A candidate run of the name; its attribute is a row (FieldNone while undecided).
    struct SEGMENT {
        uint16_t start = 0;
        uint16_t length = 0;
        uint8_t attribute = 0;
        uint8_t priority = 0;
        uint8_t flags = 0;
    };
    static constexpr uint8_t SegmentOneCharacterTokens = 0x01; // no token in it is longer than one character

    // Which names LearnNamesFromFile and LearnName feed.
    static constexpr int LearnArtist = 0x1;
    static constexpr int LearnAlbum = 0x4;

    // Analyses at once, from the file's name and the attributes it lacks.
    explicit CFileNameParser(CMediaFile *file);
    virtual ~CFileNameParser();
    CFileNameParser(const CFileNameParser &) = delete;
    CFileNameParser &operator=(const CFileNameParser &) = delete;

    // Every candidate text in turn, for the suggestion menu: start with `iterator` 0; false once
    // all were given.
    bool GetNextSuggestion(QString &text, int &iterator) const;
    // The candidate of highest priority for `attribute` (the first of equals), or null.
    const SEGMENT *GetBestSuggestion(int attribute) const;
    QString GetSegmentText(const SEGMENT &segment) const;
    // Offers the best candidate to the file as a suggestion, which the user still has to accept;
    // false for an attribute the file has, or one without candidates.
    bool ApplySuggestion(int attribute);
    // ApplySuggestion for each analysed attribute; the title goes first.
    void ApplyAllSuggestions();

    // Adds the file's own artist and/or album (per `which`) to the dictionaries; names shorter
    // than 3 characters would match too much and are left out.
    static void LearnNamesFromFile(const CMediaFile *file, int which);
    static void LearnName(const QString &text, int which);
    // Empties both dictionaries (at exit, and between tests).
    static void FreeDictionaries();
    // Compares `word` with `text` from `position` on, ignoring letter case and everything but
    // letters and digits on both sides; returns how much of `text` the match took, 0 for none.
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

// The analyser as the media layer's suggestion service: reading a file's tags teaches it names,
// and a file without a title, artist or album gets suggestions from its name.
class FileNameSuggestions final : public MediaServices::Suggestions {
public:
    void learn(CMediaFile *file) override;
    void apply(CMediaFile *file) override;

    // Registers the one service with the media layer (start-up, before the first file is read).
    static void install();
    // Withdraws it and frees the dictionaries (shutdown, after the queue's workers stopped).
    static void uninstall();
};
