// How a media file shows: state icons and their texts, feature letters, value colours, the
// tooltip, list order.
#include "MediaFile.h"
#include "MediaServices.h"
#include "MediaSettings.h"
#include "SortKeys.h"
#include "StateIconIds.h"
#include "StringIds.h"
#include "StringTable.h"
#include "fields/Fields.h"
#include "tags/Tag.h"

#include <QCollator>
#include <QLocale>

namespace {

// Uses only operator<, so any type with a less-than can be ordered, and the result is always -1, 0
// or 1; threeWay(3, 7) gives -1 and threeWay(7, 7) gives 0.
template <class T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Text order follows the user's locale; under the C locale, whose collation is neither
// Unicode-aware nor sensible for names, English stands in.
const QCollator &textCollator()
{
    // Each thread builds its own collator on its first call, from the locale current at that
    // moment; a locale changed later is not seen by a thread that has already built one.
    thread_local QCollator collator = [] {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English);
        QCollator c(locale);
        // Case is ignored, so "abba" and "ABBA" compare as equal and fall back to whatever the
        // caller does with a tie.
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

// Turns the letters GetFeaturesText produces back into state icons, so GetTooltipText can name
// each feature; any other letter gives NoIcon, for which GetIconText returns false and the tooltip
// leaves it out.
int GetFeatureIconIndex(QChar letter)
{
    switch (letter.unicode()) {
    case '1':
        return StateIcon::Id3v1;
    case '2':
        return StateIcon::Id3v2;
    case '4':
        return StateIcon::Mp4Tag;
    case 'A':
        return StateIcon::ApeTag;
    case 'D':
        return StateIcon::CdTrack;
    case 'L':
        return StateIcon::Lyrics;
    case 'P':
        return StateIcon::Picture;
    case 'W':
        return StateIcon::WmTag;
    case 'X':
        return StateIcon::XiphTag;
    case 'e':
        return StateIcon::EmptyTag;
    case 'l':
        return StateIcon::LyricsSearchFailed;
    case 'p':
        return StateIcon::PictureSearchFailed;
    default:
        return StateIcon::NoIcon;
    }
}

// Compares two strings as if right-aligned, digit column by digit column, so numbers of different
// width order by value; a nonzero digit facing padding or a non-digit wins, and a zero facing one
// is skipped. Example: "3/12" against "10/12" pads the first string by one place, and at position
// 0 the padding (-1) meets '1', giving -1, so "3/12" sorts first.
int CompareNumericText(const QString &a, const QString &b)
{
    const qsizetype la = a.size(), lb = b.size();
    const qsizetype longest = std::max(la, lb);
    // Position p counts from the left of the longer string; a negative index is the padding of the
    // shorter one and reads as no digit.
    auto digitAt = [longest](const QString &s, qsizetype p) -> int {
        const qsizetype i = p - (longest - s.size());
        if (i < 0)
            return -1;
        const QChar c = s[i];
        return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
    };
    for (qsizetype p = 0; p < longest; ++p) {
        const int da = digitAt(a, p), db = digitAt(b, p);
        if (da >= 0 && db >= 0) {
            if (da != db)
                return da < db ? -1 : 1;
        } else if (da >= 1) {
            return 1;
        } else if (db >= 1) {
            return -1;
        }
    }
    // All columns agree: the longer string sorts last, so "7" comes before "007".
    return threeWay(la, lb);
}

// Chooses the state icon for a column: column 0 takes the first matching case in a fixed priority
// order, title, artist and album show their own suggestion or missing state, and the file-name
// column shows playing, pinned, moved-out or read-only state.
int CMediaFile::GetIconIndex(int column) const
{
    const uint32_t f = flags();
    const uint16_t kind = GetTagType();
    // With tag type 0 or 255, the Modified, AutoSaved and Saved icons are never shown.
    const bool realBackEnd = kind != 0 && kind != 255;
    // A suggestion outranks a missing value, but it is shown only while the autoSuggest setting is
    // on.
    auto suggestedOrMissing = [this](int row) {
        const uint8_t state = GetRowState(row);
        if (MediaSettings::autoSuggest() && (state & StateSuggested))
            return StateIcon::Suggested;
        return (state & StateMissing) ? StateIcon::Missing : StateIcon::NoIcon;
    };
    switch (column) {
    case 0: {
        if (f & FlagConverting)
            return StateIcon::Converting;
        if (f & FlagConvertFailed)
            return StateIcon::ConvertFailed;
        if (IsHeldBy(HolderQueue))
            return StateIcon::Processing;
        if (f & FlagRipError)
            return StateIcon::RipError;
        if (f & (FlagMoveFailed | FlagSaveFailed | FlagOpenError | FlagTagUnreadable | FlagNotFound))
            return StateIcon::Error;
        if (IsUnavailable())
            return StateIcon::Locked;
        if ((f & FlagModified) && realBackEnd)
            return MediaSettings::autoUpdate() ? StateIcon::AutoSaved : StateIcon::Modified;
        if ((f & FlagSaved) && realBackEnd)
            return StateIcon::Saved;
        if (f & FlagPlayError)
            return StateIcon::PlayError;
        // Two separate loops make a suggestion on any of the three rows outrank a missing value on
        // any of them.
        for (int row : {int(FieldTitle), int(FieldArtist), int(FieldAlbum)})
            if (MediaSettings::autoSuggest() && (GetRowState(row) & StateSuggested))
                return StateIcon::Suggested;
        for (int row : {int(FieldTitle), int(FieldArtist), int(FieldAlbum)})
            if (GetRowState(row) & StateMissing)
                return StateIcon::Missing;
        return StateIcon::NoIcon;
    }
    case FieldTitle:
    case FieldArtist:
    case FieldAlbum:
        return suggestedOrMissing(column);
    case FieldFileName:
        if (IsHeldBy(HolderPlayer))
            return StateIcon::Playing;
        // A converting file shows the pinned icon in this column, while column 0 shows the
        // converting icon.
        if (f & (FlagPinned | FlagConverting))
            return StateIcon::Pinned;
        if (f & FlagMovedOut)
            return StateIcon::MovedOut;
        if (f & FlagReadOnly)
            return StateIcon::Locked;
        return StateIcon::NoIcon;
    default:
        return StateIcon::NoIcon;
    }
}

// Writes the text of an icon into out and returns true only when that text is non-empty; NoIcon,
// unknown icons and an empty marker return false and leave out unchanged or empty.
bool CMediaFile::GetIconText(int icon, int column, QString &out) const
{
    const uint32_t f = flags();
    int id = 0;
    switch (icon) {
    case StateIcon::NoIcon:
        return false;
    case StateIcon::Marker:
        out = GetField(FieldMarker);
        return !out.isEmpty();
    case StateIcon::Error:
        // Checks the same five flags as the Error case of GetIconIndex, taking the first set in
        // this order, so a save failure is reported over a move failure.
        id = (f & FlagSaveFailed)      ? StringId::StateSaveFailed
             : (f & FlagMoveFailed)    ? StringId::StateMoveFailed
             : (f & FlagTagUnreadable) ? StringId::StateTagUnreadable
             : (f & FlagOpenError)     ? StringId::StateOpenError
             : (f & FlagNotFound)      ? StringId::StateNotFound
                                       : 0;
        break;
    case StateIcon::Locked:
        // The Locked icon also comes from IsUnavailable without the read-only flag, which gets the
        // general locked text.
        id = (f & FlagReadOnly)
                 ? (column == FieldFileName ? StringId::StateReadOnlyClick : StringId::StateReadOnly)
                 : StringId::StateLocked;
        break;
    default: {
        // In column 0, these icons sum up title, artist and album, so they get texts of their own
        // instead of the per-row ones in the table.
        if (column == 0 && icon == StateIcon::Suggested) {
            id = StringId::StateHasSuggestions;
            break;
        }
        if (column == 0 && icon == StateIcon::Missing) {
            id = StringId::StateMissingBasics;
            break;
        }
        // By icon number; 0 for the icons without a text of their own.
        static const int byIcon[] = {
            0,
            StringId::StateModified,
            StringId::StateSaved,
            StringId::StateMissing,
            0,
            0,
            StringId::StateProcessing,
            StringId::StateId3v1,
            StringId::StateId3v2,
            StringId::StateLyrics,
            StringId::StatePicture,
            StringId::StatePlaying,
            StringId::StateMovedOut,
            StringId::StatePlayError,
            0,
            StringId::StateCdTrack,
            StringId::StateRipError,
            StringId::StateSuggested,
            StringId::StateWmTag,
            StringId::StateApeTag,
            StringId::StateXiphTag,
            StringId::StateMp4Tag,
            StringId::StateConverting,
            StringId::StateConvertFailed,
            StringId::StatePinned,
            StringId::StatePictureSearchFailed,
            StringId::StateLyricsSearchFailed,
            StringId::StateAutoSaved,
            0,
            StringId::StateEmptyTag,
        };
        // The table is indexed by icon number, so its order must follow the StateIcon numbering;
        // an icon numbered past EmptyTag breaks the build until the table grows.
        static_assert(std::size(byIcon) == StateIcon::EmptyTag + 1);
        if (icon > 0 && icon < int(std::size(byIcon)))
            id = byIcon[icon];
    }
    }
    if (!id)
        return false;
    out = Strings::text(id);
    // Only the unreadable-tag text carries the reason, and only when ReadProblem gives one.
    if (id == StringId::StateTagUnreadable) {
        // The reason the read gave, below the message: which file and what in it.
        if (const QString why = ReadProblem(); !why.isEmpty())
            out += QLatin1Char('\n') + why;
    }
    return !out.isEmpty();
}

// Lists one letter for each feature: a CD track gives only 'D' for its tag part, otherwise one
// letter per presence bit in the fixed order 1, 2, W, A, X, 4 (none when the kind is 255), then
// the flag letters. Example: presence 0x101 with the lyrics flag set gives "12L".
QString CMediaFile::GetFeaturesText() const
{
    const uint32_t f = flags();
    QString text;
    if (f & FlagCdTrack) {
        text += QLatin1Char('D');
    } else {
        // The two values are loaded one after the other, not as one atomic pair.
        const uint16_t presence = m_tagPresence.load();
        const uint16_t kind = m_tagKind.load();
        if (kind != 255) {
            const std::pair<uint16_t, char> letters[] = {{0x100, '1'}, {0x001, '2'}, {0x002, 'W'},
                                                         {0x008, 'A'}, {0x010, 'X'}, {0x004, '4'}};
            for (const auto &[bit, letter] : letters)
                if (presence & bit)
                    text += QLatin1Char(letter);
        }
    }
    const std::pair<uint32_t, char> more[] = {{FlagHasLyrics, 'L'},
                                              {FlagHasPicture, 'P'},
                                              {FlagPictureSearchFailed, 'p'},
                                              {FlagLyricsSearchFailed, 'l'},
                                              {FlagTagDamaged, 'e'}};
    for (const auto &[bit, letter] : more)
        if (f & bit)
            text += QLatin1Char(letter);
    return text.left(20);
}

// Picks a colour value by the first case that matches, in this order: unavailable file, row out of
// range, read-only row outside rows 1 to FieldFileName, no back-end, row the tag kind does not
// support, the row's state for rows Track to Location, and otherwise whether the field changed.
uint32_t CMediaFile::GetFieldColor(int row) const
{
    if (IsUnavailable())
        return 0xC8C8C8;
    if (row < 0 || row >= kFieldCount)
        return 0x787878;
    // Read-only rows from 1 to FieldFileName are not greyed here; they go on to be coloured by
    // their state.
    if (!g_Fields[row].IsWritable && (row == 0 || row > FieldFileName))
        return 0x787878;
    const uint16_t kind = GetTagType();
    if (kind == 0 || kind == 255)
        return HasFlag(FlagCdTrack) ? 0x3E8C02 : 0xA0C8C8;
    if (row == FieldTemp || row == FieldTemp2 || !FieldSupportedByTagKind(row, kind))
        return 0xA0C8C8;
    if (row >= FieldTrack && row <= FieldLocation) {
        // Changed or saved outranks suggested, which outranks converted.
        const uint8_t state = GetRowState(row);
        if (state & (StateChanged | StateSaved))
            return 0x1E0202;
        if (state & StateSuggested)
            return 0x3E8C02;
        if (state & StateConverted)
            return 0xA68274;
        return 0x852D0C;
    }
    return IsFieldChanged(row) ? 0x1E0202 : 0x852D0C;
}

// Builds the tooltip: file and location always appear, a CD track or an unread file stops there,
// and each technical value appears only when non-empty. The feature letters are named through
// their icon texts, and any tag notes come last.
QString CMediaFile::GetTooltipText() const
{
    QString text = QStringLiteral("File: %1\nLocation: %2\n\n").arg(GetFilePath(true, false), GetField(FieldLocation));
    if (HasFlag(FlagCdTrack))
        return text + QStringLiteral("CD Audio Track");
    if (!HasFlag(FlagRead))
        return text;
    const QString length = GetField(FieldLength), bitrate = GetField(FieldBitrate),
                  rate = GetField(FieldSampleRate), channels = GetField(FieldChannels);
    if (!length.isEmpty())
        text += length + QStringLiteral(", ");
    if (!bitrate.isEmpty())
        text += bitrate + QStringLiteral(" Kb/s, ");
    if (!rate.isEmpty())
        text += rate + QStringLiteral(" Hz, ");
    if (!channels.isEmpty())
        text += channels + QLatin1Char(' ');
    // The line break comes even when no technical value was added, which leaves an empty line.
    text += QLatin1Char('\n');
    const QString features = GetFeaturesText();
    if (!features.isEmpty()) {
        QStringList names;
        for (QChar letter : features) {
            QString name;
            if (GetIconText(GetFeatureIconIndex(letter), 0, name))
                names << name;
        }
        text += QStringLiteral("Features: ") + names.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    if (const std::unique_ptr<TagNotes> notes = tagNotes())
        text += notes->infoText;
    return text;
}

// Orders two files by one row: numeric-text rows use CompareNumericText, stored numbers are
// compared as numbers rather than as their shown text, three rows always tie, and any other row
// uses the locale collation. Every case gives -1, 0 or 1 before the direction is applied.
int CMediaFile::Compare(const CMediaFile &other, int row, bool ascending) const
{
    int result = 0;
    switch (row) {
    case 0:
        // Orders by the icon number, not by the priority GetIconIndex used to pick the icon.
        result = threeWay(GetIconIndex(0), other.GetIconIndex(0));
        break;
    case FieldTrack:
    case FieldYear:
    case FieldListPos:
    case FieldSelOrder:
        result = CompareNumericText(GetField(row), other.GetField(row));
        break;
    case FieldLength:
        result = threeWay(m_Length.load(), other.m_Length.load());
        break;
    case FieldBitrate:
        result = threeWay(m_BitRate.load(), other.m_BitRate.load());
        break;
    case FieldSampleRate:
        result = threeWay(m_SampleRate.load(), other.m_SampleRate.load());
        break;
    case FieldChannels:
        result = threeWay(m_ChannelMode.load(), other.m_ChannelMode.load());
        break;
    case FieldFileSize:
        result = threeWay(m_Size.load(), other.m_Size.load());
        break;
    case FieldTimeModified:
        result = threeWay(m_TimeModified.load(), other.m_TimeModified.load());
        break;
    case FieldTimeCreated:
        result = threeWay(m_TimeCreated.load(), other.m_TimeCreated.load());
        break;
    case FieldTimeAccessed:
        result = threeWay(m_TimeAccessed.load(), other.m_TimeAccessed.load());
        break;
    case FieldFileAttributes:
        result = threeWay(m_Attributes.load(), other.m_Attributes.load());
        break;
    case FieldMarker:
        result = threeWay(m_Marker.load(), other.m_Marker.load());
        break;
    case FieldTimeNow:
    case FieldTotal:
    case FieldSelCount:
        result = 0;
        break;
    default:
        result = textCollator().compare(GetField(row), other.GetField(row));
        // Reduced to -1, 0 or 1 like the other cases, so that negating it for a descending order
        // stays in that range.
        result = threeWay(result, 0);
        break;
    }
    return ascending ? result : -result;
}

// The rows listed here must match the special cases of Compare exactly; a row given its own
// comparison there but missing here would sort one way by key and another by Compare. Keys come
// from the same per-thread collator, so they order like Compare's default case, and the ascending
// or descending choice is left to the caller.
std::optional<QCollatorSortKey> textSortKey(const CMediaFile &file, int row)
{
    // The rows Compare orders otherwise than by the collation of their text.
    switch (row) {
    case 0:
    case FieldTrack:
    case FieldYear:
    case FieldListPos:
    case FieldSelOrder:
    case FieldLength:
    case FieldBitrate:
    case FieldSampleRate:
    case FieldChannels:
    case FieldFileSize:
    case FieldTimeModified:
    case FieldTimeCreated:
    case FieldTimeAccessed:
    case FieldFileAttributes:
    case FieldMarker:
    case FieldTimeNow:
    case FieldTotal:
    case FieldSelCount:
        return std::nullopt;
    default:
        return textCollator().sortKey(file.GetField(row));
    }
}

// Returns the file's row in the list, or -1 when there are no views. A cached index is used only
// while listRowHolds confirms it; otherwise a full lookup runs and its result, -1 included, is
// cached.
int CMediaFile::GetListIndex() const
{
    MediaServices::Views *views = MediaServices::views();
    if (!views)
        return -1;
    const int cached = m_ListIndex.load();
    if (cached >= 0 && views->listRowHolds(cached, this))
        return cached;
    const int found = views->listIndexOf(this);
    m_ListIndex = found;
    return found;
}
