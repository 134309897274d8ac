/*
 * Guesses a file's missing track, title, artist, album and year from its file name. The
 * constructor copies the name, notes which analysed rows are missing and keeps the values that are
 * present, then Analyse splits the name into tokens and walks them. Recognised numbers, known
 * values and learned names become segments of their own, keywords and punctuation push the run
 * being collected towards an attribute, other words join that run, and separators close it.
 * CleanUp then merges nearby artist runs and hands unassigned runs to a missing artist, album or
 * title. The artist and album dictionaries are process-wide behind one mutex, and
 * FileNameSuggestions exposes learning and applying as the media layer's service.
 */
#include "expressions/FileNameParser.h"

#include "expressions/NameTrie.h"
#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <algorithm>
#include <mutex>

namespace {

// File names are at most 255 bytes; a longer value (a hand-made row) is analysed in part, which
// keeps token positions within 16 bits and the name lookups short.
constexpr qsizetype kMaxNameLength = 1024;

// A keyword that, found at a word token's start, pushes the open run towards `attribute` by
// `weight`; tokens shorter than `minimumLength` are not compared with it.
struct Keyword {
    uint8_t attribute;
    uint8_t weight;
    uint8_t minimumLength;
    const char16_t *word;
};

// AddWord tries these in order and stops at the first match; only keywords whose attribute the
// file lacks are tried.
constexpr Keyword kKeywords[] = {
    {FieldArtist, 3, 4, u"feat"},
    {FieldTitle, 6, 5, u"remix"},
    {FieldAlbum, 3, 4, u"live"},
    {FieldAlbum, 6, 4, u"best"},
};

// The rows the analyser proposes, which are also its segment attributes.
constexpr int kAnalysedRows[] = {FieldTrack, FieldTitle, FieldArtist, FieldAlbum, FieldYear};

// Workers learn names while the UI thread types them and other workers look them up.
struct Dictionaries {
    // Guards both tries, for inserts, clears and lookups alike.
    std::mutex mutex;
    NameTrie artists;
    NameTrie albums;
};

Dictionaries &dictionaries()
{
    // A function-local static is initialised once, even when several threads get here first
    // together.
    static Dictionaries instance;
    return instance;
}

uint8_t added(uint8_t priority, int weight)
{
    // Saturates at 255 instead of wrapping: priority 250 plus weight 20 gives 255.
    return uint8_t(std::min(255, priority + weight));
}

CFileNameParser::ElementKind kindOf(QChar c)
{
    // Letters and digits never reach this switch; Tokenise classifies them first.
    switch (c.unicode()) {
    case u' ':
        return CFileNameParser::KindBlank;
    case u'-':
        return CFileNameParser::KindDash;
    case u'_':
        return CFileNameParser::KindUnderscore;
    case u'(':
    case u')':
        return CFileNameParser::KindParenthesis;
    case u'.':
        return CFileNameParser::KindDot;
    case u'&':
        return CFileNameParser::KindAmpersand;
    case u'[':
    case u']':
    case u'{':
    case u'}':
        return CFileNameParser::KindBracket;
    default:
        return CFileNameParser::KindOther;
    }
}

} // namespace

// --- construction and results

CFileNameParser::CFileNameParser(CMediaFile *file)
    : m_file(file)
{
    // With no file, the name stays empty and no row counts as missing, so Analyse finds no tokens
    // and no segments are produced.
    if (m_file) {
        m_name = m_file->GetField(FieldFileName).left(kMaxNameLength);
        for (const int row : kAnalysedRows) {
            // A value is copied only for a present row, so a missing row's entry in m_values stays
            // empty.
            m_missing[size_t(row)] = (m_file->GetRowState(row) & CMediaFile::StateMissing) != 0;
            if (!m_missing[size_t(row)])
                m_values[size_t(row)] = m_file->GetField(row);
        }
    }
    Analyse();
}

CFileNameParser::~CFileNameParser() = default;

QString CFileNameParser::GetSegmentText(const SEGMENT &segment) const
{
    return m_name.mid(segment.start, segment.length);
}

bool CFileNameParser::GetNextSuggestion(QString &text, int &iterator) const
{
    if (iterator < 0 || size_t(iterator) >= m_segments.size())
        return false;
    text = GetSegmentText(m_segments[size_t(iterator++)]);
    return true;
}

const CFileNameParser::SEGMENT *CFileNameParser::GetBestSuggestion(int attribute) const
{
    const SEGMENT *best = nullptr;
    for (const SEGMENT &segment : m_segments) {
        // The strict comparison keeps the earliest of equal priorities.
        if (segment.attribute == attribute && (!best || segment.priority > best->priority))
            best = &segment;
    }
    return best;
}

bool CFileNameParser::ApplySuggestion(int attribute)
{
    // The row must still be missing when the suggestion is applied, not only when the analysis
    // ran.
    if (!m_file || attribute < FieldTrack || attribute > FieldYear ||
        !(m_file->GetRowState(attribute) & CMediaFile::StateMissing))
        return false;
    const SEGMENT *best = GetBestSuggestion(attribute);
    return best && m_file->SetSuggestedField(attribute, GetSegmentText(*best).trimmed());
}

void CFileNameParser::ApplyAllSuggestions()
{
    for (const int row : {FieldTitle, FieldArtist, FieldAlbum, FieldYear, FieldTrack})
        ApplySuggestion(row);
}

// --- dictionaries

void CFileNameParser::LearnNamesFromFile(const CMediaFile *file, int which)
{
    if (!file)
        return;
    // Each bit of `which` selects one row; a row the file lacks teaches nothing.
    for (const auto &[bit, row] : {std::pair{LearnArtist, FieldArtist}, std::pair{LearnAlbum, FieldAlbum}}) {
        if (!(which & bit) || (file->GetRowState(row) & CMediaFile::StateMissing))
            continue;
        LearnName(file->GetField(row), bit);
    }
}

void CFileNameParser::LearnName(const QString &text, int which)
{
    // Counts UTF-16 units, so a name of two surrogate pairs passes.
    if (text.size() < 3)
        return;
    Dictionaries &d = dictionaries();
    std::lock_guard lock(d.mutex);
    if (which & LearnArtist)
        d.artists.Insert(text);
    if (which & LearnAlbum)
        d.albums.Insert(text);
}

void CFileNameParser::FreeDictionaries()
{
    Dictionaries &d = dictionaries();
    std::lock_guard lock(d.mutex);
    d.artists.Clear();
    d.albums.Clear();
}

qsizetype CFileNameParser::MatchWordAt(QStringView text, qsizetype position, QStringView word)
{
    if (position < 0)
        return 0;
    // Characters of `word` that IsNameCharacter rejects are skipped, and so are those in `text`
    // before each compared character. A word with no name characters gives 0 through `any`. Only
    // `word` must be used up; `text` may continue past the match, and the length ends after the
    // last matched character.
    qsizetype p = position;
    bool any = false;
    for (const QChar w : word) {
        if (!NameTrie::IsNameCharacter(w))
            continue;
        while (p < text.size() && !NameTrie::IsNameCharacter(text[p]))
            ++p;
        if (p >= text.size() || NameTrie::Fold(text[p]) != NameTrie::Fold(w))
            return 0;
        ++p;
        any = true;
    }
    return any ? p - position : 0;
}

// --- analysis

void CFileNameParser::Analyse()
{
    // A name without blanks uses underscores for them, or failing those, dots.
    if (!m_name.contains(QLatin1Char(' '))) {
        if (m_name.contains(QLatin1Char('_')))
            m_name.replace(QLatin1Char('_'), QLatin1Char(' '));
        else
            m_name.replace(QLatin1Char('.'), QLatin1Char(' '));
    }
    Tokenise();

    for (const ELEMENT &token : m_elements) {
        // m_consumed marks the end of the last recognised name, which may span several tokens; the
        // tokens it covers must not start runs of their own.
        if (token.start < m_consumed) {
            // Inside a recognised name: the name's segment runs over the whole token.
            if (m_lastSuggestion >= 0) {
                SEGMENT &last = m_segments[size_t(m_lastSuggestion)];
                // Stretches the segment only when the token ends beyond it.
                last.length = uint16_t(std::max<int>(last.length, token.start + token.length - last.start));
            }
            continue;
        }
        switch (token.kind) {
        case KindBlank:
        case KindOther:
            break;
        case KindDigits:
            // A number that is neither a known value nor a likely track or year is handled like a
            // word and may join a run.
            if (!AddNumber(token))
                AddWord(token);
            break;
        case KindLetters:
            AddWord(token);
            break;
        case KindParenthesis:
            // Parentheses lean the run towards the title, or towards the album when the title is
            // present.
            if (m_missing[FieldTitle])
                Push(FieldTitle, 4);
            else if (m_missing[FieldAlbum])
                Push(FieldAlbum, 4);
            // A closing parenthesis is drawn into the open run, so a run like "(Live)" keeps both
            // brackets.
            if (token.character == QLatin1Char(')') && !OpenIsEmpty())
                m_open.length = uint16_t(token.start + token.length - m_open.start);
            break;
        case KindAmpersand:
            // "A & B" reads as artists.
            if (m_missing[FieldTitle] && !OpenIsEmpty()) {
                // An ampersand adds 3 to a run already marked as artist, but takes over only a run
                // of priority 2 or less.
                if (m_open.attribute == FieldArtist) {
                    m_open.priority = added(m_open.priority, 3);
                } else if (m_open.priority <= 2) {
                    m_open.attribute = FieldArtist;
                    m_open.priority = 3;
                }
            }
            break;
        default: // "-", "_", ".", brackets
            // Any other punctuation (dash, underscore, dot or bracket) may close the run; see
            // CloseOpen for when it does not.
            CloseOpen(true);
            break;
        }
    }
    // The last run is closed before CleanUp, which works only on m_segments.
    CloseOpen(false);
    CleanUp();
}

void CFileNameParser::Tokenise()
{
    for (qsizetype i = 0; i < m_name.size(); ++i) {
        const QChar c = m_name[i];
        const uint8_t previous = m_elements.empty() ? 0 : m_elements.back().kind;
        uint8_t kind;
        // A digit after letters stays in the letter token ("A1"), but letters after digits start a
        // new one: "1A" gives a digit token "1" and a letter token "A".
        if (CaseMaps::isLetter(c))
            kind = KindLetters;
        else if (CaseMaps::isAsciiDigit(c))
            kind = previous == KindLetters ? KindLetters : KindDigits;
        else
            kind = kindOf(c);
        // Only letter and digit tokens grow; any other character is always a token of one unit, so
        // "--" is two dash tokens.
        const bool extends = (kind == KindLetters || kind == KindDigits) && kind == previous;
        if (extends)
            ++m_elements.back().length;
        else
            m_elements.push_back(ELEMENT{uint16_t(i), 1, kind, c});
    }
}

// A number that is the file's track or year, or looks like a track or a year. False when the
// number is to be taken like a word.
bool CFileNameParser::AddNumber(const ELEMENT &token)
{
    for (const int row : {FieldTrack, FieldYear}) {
        // A token that begins the file's own track or year gets priority 10 and is never also
        // taken as a word.
        if (!m_missing[size_t(row)] && MatchWordAt(m_name, token.start, m_values[size_t(row)]) > 0) {
            AddSegment(uint8_t(row), 10, token.start, token.length);
            return true;
        }
    }
    int number = 0;
    // The cap keeps the value within int: "99999999" gives 100000, which falls in neither range
    // below.
    for (qsizetype i = token.start; i < token.start + token.length; ++i)
        number = std::min(number * 10 + (m_name[i].unicode() - u'0'), 100000);
    // Only the first likely track or year is taken: "07 Song 12" makes 7 the track, and 12 is then
    // handled like a word.
    if (number >= 1 && number <= 98 && m_missing[FieldTrack] && CountOf(FieldTrack) == 0) {
        AddSegment(FieldTrack, 8, token.start, token.length);
        return true;
    }
    if (number >= 1921 && number <= 2029 && m_missing[FieldYear] && CountOf(FieldYear) == 0) {
        AddSegment(FieldYear, 8, token.start, token.length);
        return true;
    }
    return false;
}

void CFileNameParser::AddWord(const ELEMENT &token)
{
    // A value the file already has.
    for (const int row : {FieldArtist, FieldAlbum, FieldTitle}) {
        if (m_missing[size_t(row)])
            continue;
        if (const qsizetype length = MatchWordAt(m_name, token.start, m_values[size_t(row)])) {
            m_lastSuggestion = AddSegment(uint8_t(row), 20, token.start, length);
            m_consumed = token.start + length;
            return;
        }
    }
    // A name learned from other files.
    {
        Dictionaries &d = dictionaries();
        // The lock is held for the lookups only; FindLongest's result is used as the matched
        // length, and 0 means no name matched.
        std::lock_guard lock(d.mutex);
        for (const auto &[row, trie] :
             {std::pair{FieldArtist, &d.artists}, std::pair{FieldAlbum, &d.albums}}) {
            if (!m_missing[size_t(row)])
                continue;
            if (const qsizetype length = trie->FindLongest(m_name, token.start)) {
                m_lastSuggestion = AddSegment(uint8_t(row), 8, token.start, length);
                m_consumed = token.start + length;
                return;
            }
        }
    }
    // The keyword token itself joins no run; it only weights the run around it.
    for (const Keyword &keyword : kKeywords) {
        if (m_missing[keyword.attribute] && token.length >= keyword.minimumLength &&
            MatchWordAt(m_name, token.start, keyword.word) > 0) {
            Push(keyword.attribute, keyword.weight);
            return;
        }
    }
    Join(token);
}

void CFileNameParser::Join(const ELEMENT &token)
{
    // The first token of a run sets its start and the one-character flag; any longer token clears
    // that flag for good.
    if (OpenIsEmpty()) {
        m_open.start = token.start;
        m_open.flags = token.length == 1 ? SegmentOneCharacterTokens : 0;
    } else if (token.length > 1) {
        m_open.flags &= uint8_t(~SegmentOneCharacterTokens);
    }
    // The run reaches the end of the newest token, so the blanks between its words are included.
    m_open.length = uint16_t(token.start + token.length - m_open.start);
}

// Moves the run being collected towards an attribute: more weight for the one it has, or the
// new attribute when the weight beats its priority.
void CFileNameParser::Push(uint8_t attribute, uint8_t weight)
{
    // With the open run at title 4, Push(album, 6) turns it into album 6, and a later Push(album,
    // 3) makes it album 9. A push onto an empty run stays for the words that join next, because
    // Join changes only its position and flags.
    if (m_open.attribute == attribute) {
        m_open.priority = added(m_open.priority, weight);
    } else if (m_open.priority < weight) {
        m_open.attribute = attribute;
        m_open.priority = weight;
    }
}

int CFileNameParser::AddSegment(uint8_t attribute, uint8_t priority, qsizetype start, qsizetype length)
{
    // Closing the open run first keeps m_segments in the order of the name.
    CloseOpen(false);
    SEGMENT segment;
    segment.start = uint16_t(start);
    // Clipped so the segment never runs past the name.
    segment.length = uint16_t(std::min<qsizetype>(length, m_name.size() - start));
    segment.attribute = attribute;
    segment.priority = priority;
    m_segments.push_back(segment);
    // An index rather than a pointer, since later push_backs may move the vector's elements.
    return int(m_segments.size() - 1);
}

// A separator closes the run unless it holds only one-character tokens ("A - B" stays one);
// adding a segment and the end of the name close any run that holds something.
void CFileNameParser::CloseOpen(bool separator)
{
    // An empty run is left as it is, so its attribute and priority survive; a closed run is reset
    // to no attribute and priority 0.
    if (OpenIsEmpty() || (separator && (m_open.flags & SegmentOneCharacterTokens)))
        return;
    m_segments.push_back(m_open);
    m_open = SEGMENT();
}

int CFileNameParser::CountOf(uint8_t attribute) const
{
    return int(std::count_if(m_segments.begin(), m_segments.end(),
                             [attribute](const SEGMENT &s) { return s.attribute == attribute; }));
}

void CFileNameParser::CleanUp()
{
    // Only when the artist is missing; a present artist's segments are left apart.
    if (m_missing[FieldArtist])
        MergeArtists();
    AssignFallback(FieldArtist);
    AssignFallback(FieldAlbum);
    AssignTitle();
}

// Artist runs close to each other are one artist ("A feat B"); of runs far apart the stronger
// one stays the artist.
void CFileNameParser::MergeArtists()
{
    int kept = -1;
    for (size_t i = 0; i < m_segments.size();) {
        if (m_segments[i].attribute != FieldArtist) {
            ++i;
            continue;
        }
        if (kept < 0) {
            kept = int(i++);
            continue;
        }
        SEGMENT &keep = m_segments[size_t(kept)];
        const SEGMENT next = m_segments[i];
        // Merges when the next run starts within 5 units of the kept one's end: kept at 0 with
        // length 6 and next at 10 with length 4 give one run of length 14, and their priorities
        // add.
        if (next.start <= keep.start + keep.length + 5) {
            keep.length = uint16_t(std::max<int>(keep.length, next.start + next.length - keep.start));
            keep.priority = added(keep.priority, next.priority);
            // No ++i here: the erase shifts the following segment into slot i.
            m_segments.erase(m_segments.begin() + qsizetype(i));
            continue;
        }
        if (next.priority > keep.priority) {
            // The weaker run loses its attribute and may be picked up by the fallbacks.
            keep.attribute = 0;
            keep.priority = 0;
            kept = int(i);
        }
        ++i;
    }
}

// A missing artist (album) with no candidate takes the first run without an attribute, unless
// that run is the only one left for a missing title; failing that, the strongest of several
// title runs.
void CFileNameParser::AssignFallback(uint8_t attribute)
{
    if (!m_missing[attribute] || CountOf(attribute) > 0)
        return;
    const int unassigned = CountOf(0);
    const bool titleNeedsOne = m_missing[FieldTitle] && CountOf(FieldTitle) == 0;
    // A single unassigned run is kept back when it is the only candidate for a missing title.
    if (unassigned >= 2 || (unassigned == 1 && !titleNeedsOne)) {
        // At least one unassigned segment exists here, since the count is at least 1.
        SEGMENT &first = *std::find_if(m_segments.begin(), m_segments.end(),
                                       [](const SEGMENT &s) { return s.attribute == 0; });
        if (first.priority < 5) {
            first.attribute = attribute;
            first.priority = 5;
        }
    } else if (CountOf(FieldTitle) >= 2) {
        SEGMENT *best = nullptr;
        for (SEGMENT &s : m_segments) {
            if (s.attribute == FieldTitle && (!best || s.priority > best->priority))
                best = &s;
        }
        if (best->priority < 11) {
            best->attribute = attribute;
            best->priority = 11;
        }
    }
}

// A missing title with no candidate takes the longest run without an attribute, or else the
// longest album run.
void CFileNameParser::AssignTitle()
{
    if (!m_missing[FieldTitle] || CountOf(FieldTitle) > 0)
        return;
    // Returns the first of equally long segments, or null when none has `attribute`.
    auto longest = [this](uint8_t attribute) {
        SEGMENT *found = nullptr;
        for (SEGMENT &s : m_segments) {
            if (s.attribute == attribute && (!found || s.length > found->length))
                found = &s;
        }
        return found;
    };
    // The album is tried only when no unassigned run exists, not when the longest unassigned run
    // has a priority above 4.
    if (SEGMENT *run = longest(0)) {
        if (run->priority <= 4) {
            run->attribute = FieldTitle;
            run->priority = 5;
        }
    } else if (SEGMENT *album = longest(FieldAlbum)) {
        if (album->priority <= 5) {
            album->attribute = FieldTitle;
            album->priority = 6;
        }
    }
}

// --- the media layer's service

void FileNameSuggestions::learn(CMediaFile *file)
{
    CFileNameParser::LearnNamesFromFile(file, CFileNameParser::LearnArtist | CFileNameParser::LearnAlbum);
}

void FileNameSuggestions::apply(CMediaFile *file)
{
    if (!file)
        return;
    // The constructor runs the analysis, so applying can follow at once.
    CFileNameParser parser(file);
    parser.ApplyAllSuggestions();
}

namespace {

FileNameSuggestions &service()
{
    // The one instance the media layer is given; it lives until the process ends.
    static FileNameSuggestions instance;
    return instance;
}

} // namespace

void FileNameSuggestions::install()
{
    MediaServices::setSuggestions(&service());
}

void FileNameSuggestions::uninstall()
{
    // Clears the registration only when it is still this service, leaving any other one in place.
    if (MediaServices::suggestions() == &service())
        MediaServices::setSuggestions(nullptr);
    // The dictionaries are emptied even when another service is installed.
    CFileNameParser::FreeDictionaries();
}
