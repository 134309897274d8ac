// The playlist generator's run: groups the files by an expression and writes one playlist per
// group that is large enough, logging every decision.
#include "FavoriteOps.h"
#include "GeneratorLog.h"
#include "GeneratorSettings.h"
#include "ListSortable.h"
#include "PlayList.h"

#include "expressions/ExpressionPaths.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <vector>

namespace Playlists {

namespace {

// One function-local factory is shared by the setter, the check and MakeGeneratorLog, and it is
// built on first use; while it is empty, MakeGeneratorLog falls back to SilentLog.
GeneratorLogFactory &logFactory()
{
    static GeneratorLogFactory factory;
    return factory;
}

// Reports nowhere and never cancels: a run started where no window can show.
class SilentLog final : public GeneratorLog {
public:
    void start(const QString &) override {}
    void setProgress(int, int, int) override {}
    void setStatus(const QString &) override {}
    void log(const QString &) override {}
    bool keepGoing() override { return true; }
    void finish(const QString &, const QString &) override {}
};

// One playlist in the making: the text that all its files' grouping expression evaluated to, and
// those files in the order they were met.
struct Group {
    QString text;
    QList<CMediaFile *> files;
};

using FileList = CListSortable<CMediaFile *>;

int compareFiles(CMediaFile *const &a, CMediaFile *const &b, void *param)
{
    // Above 0 puts `a` first: ascending order of the attribute.
    return -a->Compare(*b, *static_cast<const int *>(param), true);
}

int32_t lengthMs(const CMediaFile *file)
{
    // Converts seconds to milliseconds in 64 bits and clamps to 0 through INT32_MAX, so a negative
    // length becomes 0 and a huge one cannot wrap.
    const int64_t ms = int64_t(file->m_Length.load()) * 1000;
    return int32_t(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

// The first `maxBytes` bytes' worth of whole characters of `text`, in UTF-8.
QString leftBytes(const QString &text, qsizetype maxBytes)
{
    // UTF-8 sizes are counted from the UTF-16 units: a valid surrogate pair is 4 bytes, a unit
    // below U+0080 is 1, below U+0800 is 2, and anything else is 3 (an unpaired surrogate
    // included). For "aé" with maxBytes 2, 'a' takes 1 byte and 'é' would reach 3, so the result
    // is "a". A pair is never split.
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

} // namespace

void SetGeneratorLogFactory(GeneratorLogFactory factory)
{
    logFactory() = std::move(factory);
}

bool HasGeneratorLogFactory()
{
    return bool(logFactory());
}

std::unique_ptr<GeneratorLog> MakeGeneratorLog()
{
    // A factory that is unset and one that returns null both lead to SilentLog, so callers always
    // get a log.
    if (logFactory())
        if (std::unique_ptr<GeneratorLog> log = logFactory()())
            return log;
    return std::make_unique<SilentLog>();
}

QList<CMediaFile *> SortFilesBy(const QList<CMediaFile *> &files, int row)
{
    // The nodes live in this vector, which outlives the list linked over them. Link threads them
    // in input order and Sort relinks them by the attribute in `row`. The result is read back by
    // following next from first.
    std::vector<FileList::Node> nodes(size_t(files.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].value = files[qsizetype(i)];
    FileList::Node *first = nullptr;
    FileList::Node *last = nullptr;
    FileList::Link(nodes.data(), nodes.size(), first, last);
    FileList::Sort(first, last, compareFiles, &row);
    QList<CMediaFile *> out;
    out.reserve(files.size());
    for (FileList::Node *node = first; node; node = node->next)
        out.append(node->value);
    return out;
}

QString GeneratorSettings::Extension() const
{
    // Types 1 to 3 pick pls, wpl and b4s; 0 and any other value give m3u.
    switch (m_fileType) {
    case 1:
        return QStringLiteral(".pls");
    case 2:
        return QStringLiteral(".wpl");
    case 3:
        return QStringLiteral(".b4s");
    default:
        return QStringLiteral(".m3u");
    }
}

QString GeneratorSettings::ResolvedLocation() const
{
    QString location = m_location;
    // Backslashes become slashes first, so a "DEF:\" prefix or a Windows-style tail is handled
    // like a forward-slash one.
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The DEF: prefix, in any case, stands for ExpressionPaths::DefaultFolder(); both "DEF:/lists"
    // and "def:lists" give "<default>/lists".
    if (location.size() >= 4 && location.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive)) {
        // One separator between the folder and the rest, whatever either side brings.
        QString rest = location.mid(4);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        location = ExpressionPaths::DefaultFolder() + QLatin1Char('/') + rest;
    } else if (!location.startsWith(QLatin1Char('/'))) {
        // A drive letter or a bare name would land relative to the working folder.
        return QString();
    }
    // cleanPath drops "." and ".." segments and doubled slashes. Only the empty return above is
    // what Generate reports as an invalid location.
    return QDir::cleanPath(location);
}

// The first usable location starts the folder, and each later one on the same mount narrows it to
// their shared leading components. Empty or "." locations and files on another mount are ignored,
// so the result lies on the first file's mount. It is empty when no file has a location.
QString GetCommonFolder(const QList<CMediaFile *> &files)
{
    QString folder;
    QString folderRoot;
    QHash<QString, QString> rootOf; // location to its file system's mount point
    // QStorageInfo is asked only once per distinct location.
    const auto mountOf = [&rootOf](const QString &location) {
        auto it = rootOf.find(location);
        if (it == rootOf.end())
            it = rootOf.insert(location, QStorageInfo(location).rootPath());
        return *it;
    };
    for (CMediaFile *file : files) {
        if (!file)
            continue;
        const QString location = QDir::cleanPath(file->GetField(FieldLocation));
        if (location.isEmpty() || location == QLatin1String("."))
            continue;
        if (folder.isEmpty()) {
            folder = location;
            folderRoot = mountOf(location);
            continue;
        }
        if (mountOf(location) != folderRoot)
            continue; // another drive
        // The common prefix of whole components.
        const QStringList a = folder.split(QLatin1Char('/'));
        const QStringList b = location.split(QLatin1Char('/'));
        qsizetype n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n])
            ++n;
        // With no shared component at all, as with two differing relative paths, the folder stays
        // as it was.
        if (n == 0)
            continue;
        const QString common = a.mid(0, n).join(QLatin1Char('/'));
        // Two absolute paths always share the empty component before the first slash. For "/a/b"
        // and "/c" that lone component joins to "", which becomes "/".
        folder = common.isEmpty() ? QStringLiteral("/") : common;
    }
    return folder;
}

// Returns true when the path already fits both the name limit and the path limit, or after its
// stem is cut to fit. The folder and extension are never shortened, so it returns false when they
// alone leave no room. A long stem is cut to the smaller of the name limit less the extension's
// bytes and the path limit less the folder's and extension's bytes.
bool TrimLongPlaylistPath(QString &path)
{
    constexpr qsizetype kMaxPathBytes = 4095; // PATH_MAX less its terminator
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no slash, `slash` is -1, so the folder is empty and the name is the whole path.
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    if (utf8Size(name) <= Misc::kMaxFileNameBytes && utf8Size(path) <= kMaxPathBytes)
        return true;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString stem = dot < 0 ? name : name.left(dot);
    const qsizetype room = std::min<qsizetype>(Misc::kMaxFileNameBytes - utf8Size(extension),
                                               kMaxPathBytes - utf8Size(folder) - utf8Size(extension));
    const QString cut = room > 0 ? leftBytes(stem, room) : QString();
    if (cut.isEmpty())
        return false;
    path = folder + cut + extension;
    return true;
}

// Appends one "Label: value" line per setting, with no newline after the last one. The size line
// appears only for a minimum above 1. An empty rename expression shows the grouping expression as
// the filename. A sort keyword that matches no field (row 0) leaves "Sort By:" blank.
void GeneratorSettings::Describe(QString &text) const
{
    const uint8_t sortRow = FindFieldByKeyword(m_sortKeyword);
    const auto yesNo = [](int value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); };
    text += QStringLiteral("Type: %1\n").arg(Extension());
    text += QStringLiteral("Grouping Expression: %1\n").arg(m_groupExpression);
    if (m_minimumSize > 1)
        text += QStringLiteral("Playlist must contain at least %1 songs\n").arg(m_minimumSize);
    text +=
        QStringLiteral("Sort By: %1\n").arg(sortRow ? QString::fromUtf8(g_Fields[sortRow].Name) : QString());
    text += QStringLiteral("Linking: %1\n")
                .arg(m_linkMode == kLinkAbsolute ? QStringLiteral("Absolete") : QStringLiteral("Relative"));
    text += QStringLiteral("Location: %1\n")
                .arg(m_locationMode == kFixedLocation ? m_location : QStringLiteral("(common path)"));
    text += QStringLiteral("Filename: %1\n")
                .arg(m_renameExpression.isEmpty() ? m_groupExpression : m_renameExpression);
    text += QStringLiteral("Overwrite: %1\n").arg(yesNo(m_overwrite));
    text += QStringLiteral("Bookmark: %1\n")
                .arg(m_bookmarkGroup == kNoBookmark ? QStringLiteral("No") : m_bookmarkGroup);
    text += QStringLiteral("Selected files only: %1").arg(yesNo(m_selectedOnly));
}

// Returns InvalidLocation before the log is started, and Cancelled as soon as keepGoing() answers
// false, with no summary logged. Otherwise it returns Written or NoneWritten. Files are grouped
// first; then each group is named, placed, sorted and saved in turn.
int GeneratorSettings::Generate(const QList<CMediaFile *> &files, GeneratorLog &log,
                                const Bookmark &bookmark) const
{
    const bool fixed = m_locationMode == kFixedLocation;
    const QString location = fixed ? ResolvedLocation() : QString();
    if (fixed && location.isEmpty())
        return InvalidLocation;

    log.start(QStringLiteral("Advanced Playlists Generator"));
    const auto finish = [&log] { log.finish(QStringLiteral("Completed"), QStringLiteral("Close")); };
    if (fixed && !QDir().mkpath(location)) {
        log.log(
            QStringLiteral("Failed to write at this location:\r\n\t%1\r\nPlease verify.\r\n").arg(location));
        log.log(QStringLiteral("\r\nNo playlists were generated.\r\n"));
        finish();
        return NoneWritten;
    }

    // Gathering: groups in the order their first file comes, so a run is repeatable.
    log.setProgress(0, 0, 2);
    log.setStatus(QStringLiteral("Gathering information"));
    const CMediaDynamicString grouping(m_groupExpression, 0, true);
    if (files.isEmpty())
        log.log(QStringLiteral("No files selected.\r\n"));
    std::vector<Group> groups;
    QHash<QString, size_t> groupIndex;
    for (qsizetype row = 0; row < files.size(); ++row) {
        log.setProgress(1, int(row), int(files.size()));
        if (!log.keepGoing())
            return Cancelled;
        CMediaFile *file = files[row];
        if (!file)
            continue;
        const QString text = grouping.Evaluate(file);
        // A file whose grouping text is empty goes into no playlist.
        if (text.isEmpty())
            continue;
        // The hash maps a group's text to its place in `groups`, which keeps first-met order while
        // finding each group with one lookup.
        const auto it = groupIndex.constFind(text);
        if (it == groupIndex.constEnd()) {
            groupIndex.insert(text, groups.size());
            groups.push_back({text, {file}});
        } else {
            groups[*it].files.append(file);
        }
    }

    log.setProgress(0, 1, 2);
    const CMediaDynamicString naming(m_renameExpression, 0, true);
    const int sortRow = FindFieldByKeyword(m_sortKeyword);
    int written = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group &group = groups[g];
        log.setProgress(1, int(g), int(groups.size()));
        if (!log.keepGoing())
            return Cancelled;
        log.setStatus(QStringLiteral("Making ") + group.text);
        // A group with fewer files than m_minimumSize is logged and skipped; a minimum of 0 or 1
        // keeps every group.
        if (group.files.size() < m_minimumSize) {
            log.log(QStringLiteral("Skipping '%1' (It contains only %2 file(s))\r\n")
                        .arg(group.text)
                        .arg(group.files.size()));
            continue;
        }
        // The rename expression is evaluated on the group's first file as gathered, before
        // sorting.
        QString name = m_renameExpression.isEmpty() ? group.text : naming.Evaluate(group.files.first());
        if (name.isEmpty())
            name = group.text; // a name of the extension alone would be a hidden file
        // One name: a "/" or "\" from a tag never makes a sub-folder.
        Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);
        // Without a fixed location, each playlist goes into the folder that its own files share.
        const QString folder = fixed ? location : GetCommonFolder(group.files);
        // The name no longer holds separators, so it joins the folder as a single relative
        // segment.
        QString path = ResolveEntryPath(folder, name + Extension());
        if (!TrimLongPlaylistPath(path)) {
            log.log(QStringLiteral("Skipping '%1' (Path is too long: %2)\r\n").arg(group.text, path));
            continue;
        }
        // The existence check comes after trimming, so it tests the path that will actually be
        // written.
        if (!m_overwrite && QFileInfo::exists(path)) {
            log.log(QStringLiteral("Skipping '%1' (File already exists: %2)\r\n").arg(group.text, path));
            continue;
        }
        const QList<CMediaFile *> sorted = SortFilesBy(group.files, sortRow);
        log.log(QStringLiteral("Saving '%1'\r\n").arg(path));
        std::unique_ptr<CPlayList> playlist = CreatePlaylist(path);
        if (!playlist) {
            log.log(QStringLiteral("! Failed to write file\r\n"));
            continue;
        }
        playlist->m_Name = group.text;
        // The link mode decides whether writers keep entry paths absolute or make them relative to
        // this playlist.
        playlist->m_AbsolutePaths = m_linkMode == kLinkAbsolute;
        int number = 0;
        for (CMediaFile *file : sorted) {
            // Entries take the bare title, or the file name when a file has none, rather than the
            // artist form that SaveListAsPlaylist writes.
            QString title = file->GetField(FieldTitle);
            if (title.isEmpty())
                title = file->GetField(FieldFileName);
            playlist->m_Entries.emplace_back(title, file->GetFilePath(), lengthMs(file));
            // The log numbers entries from 01, padded with zeros to two digits.
            log.log(QStringLiteral("     (%1) '%2'\r\n").arg(++number, 2, 10, QLatin1Char('0')).arg(title));
        }
        // A failed save is logged and the run moves on; that playlist is neither counted nor
        // bookmarked.
        if (!playlist->Save(path)) {
            log.log(QStringLiteral("! Failed to write file\r\n"));
            continue;
        }
        ++written;
        // A bookmark callback that was passed in takes precedence; otherwise
        // Presets::AddPlaylistBookmark records the playlist.
        if (m_bookmarkGroup != kNoBookmark) {
            if (bookmark)
                bookmark(path, m_bookmarkGroup);
            else
                Presets::AddPlaylistBookmark(path, m_bookmarkGroup);
        }
    }
    // The plural "s" is added only for two or more playlists.
    if (written)
        log.log(QStringLiteral("\r\nSaved %1 playlist%2 successfully\r\n")
                    .arg(written)
                    .arg(written >= 2 ? QStringLiteral("s") : QString()));
    else
        log.log(QStringLiteral("\r\nNo playlists were generated.\r\n"));
    finish();
    return written ? Written : NoneWritten;
}

} // namespace Playlists
