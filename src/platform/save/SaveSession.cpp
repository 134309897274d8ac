#include "SaveSession.h"

#include "DiskWrites.h"
#include "SaveBatch.h"
#include "SaveJournal.h"
#include "platform/files/Shell.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A tail at most this long behind a tag that changes size (the ID3v1 tag behind an APE tag,
// chunks after the last tag chunk) moves in place: the audio before it stays where it is. It
// must also be shorter than what comes before the tag, so that the audio of a small file never
// counts as such a tail.
constexpr qint64 kShortTail = 64 * 1024;
// Past these, the gathered changes go to a new file instead: an in-place save rewrites a few
// tag regions, and its undo copy must stay small.
// The journal that keeps such changes together refuses more than these.
constexpr size_t kMaxRegions = SaveJournal::kMaxRegions;
constexpr qint64 kMaxOverlayBytes = SaveJournal::kMaxRegionBytes;
constexpr qint64 kChunk = 1024 * 1024;
// What a new file copies of the old one in one call: a save its batch stops (the program ends)
// stops within one such part.
constexpr qint64 kCopyPart = 1024 * 1024;
constexpr qint64 kPage = 4096;
// Changes kept together without a journal are one write over their span, held in memory whole.
constexpr qint64 kMaxOneWrite = 16 * 1024 * 1024;
// Cleared bytes cost the journal 4 bytes a page; past this a save clears by writing a new file.
constexpr qint64 kMaxClearedBytes = SaveJournal::kMaxClearedBytes;
// Not an errno value: the file on disk is no longer the one the session opened (one shorter than
// it was reads short).
constexpr int kChangedMeanwhile = kReadShort;

QString errorText(int error)
{
    if (error == kChangedMeanwhile)
        return QStringLiteral("it changed on disk while it was saved");
    // strerrordesc_np is thread-safe and untranslated, unlike strerror.
    if (const char *text = strerrordesc_np(error))
        return QString::fromUtf8(text);
    return QStringLiteral("system error %1").arg(error);
}

constexpr char kTempLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTempRandomChars = 10;
// A save's new file has a name of its own, apart from the other temporary names of the same
// prefix: a rename through a temporary name parks the user's file itself under one, and no sweep
// may ever take that for a leftover.
constexpr char kSaveTempInfix[] = "save-";

// A save killed between naming its new file and renaming it over the old one leaves a whole copy
// behind. The first save into a folder in a run of the program removes the ones that no live
// save holds: each save holds a lock on its new file from the moment it makes it.
void sweepFolderOnce(const QByteArray &folder)
{
    static std::mutex mutex;
    static std::set<QByteArray> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(folder).second)
            return;
    }
    platform::removeStaleFiles(QFile::decodeName(folder), isSaveTempName);
}

// The attribute that holds a file's access list beyond its permissions.
constexpr char kAccessList[] = "system.posix_acl_access";

bool isUserAttribute(const char *name)
{
    return std::strncmp(name, "user.", 5) == 0;
}

} // namespace

int readExactly(int fd, char *out, qint64 size, qint64 pos)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size_t(size), off_t(pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return kReadShort;
        out += got;
        pos += got;
        size -= got;
    }
    return 0;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool isSaveTempName(const QString &name)
{
    const QString prefix = QLatin1String(platform::kTempPrefix) + QLatin1String(kSaveTempInfix);
    if (name.size() != prefix.size() + kTempRandomChars || !name.startsWith(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

QByteArray saveTempPathIn(const QByteArray &folder)
{
    QByteArray name = folder + '/' + platform::kTempPrefix + kSaveTempInfix;
    for (int i = 0; i < kTempRandomChars; ++i)
        name += kTempLetters[QRandomGenerator::global()->bounded(int(sizeof kTempLetters - 1))];
    return name;
}

SaveSession::~SaveSession()
{
    closeAll();
}

SaveSession::Opened SaveSession::open(const QByteArray &path)
{
    closeAll();
    m_error = 0;
    m_context.clear();
    // Links are resolved only when a new file has to take the file's place (resolvePath): most
    // saves write in place, and resolving costs a system call per folder of the path.
    m_path = path;
    m_pathResolved = false;
    m_together = false;
    m_fd = ::open(m_path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        const int error = errno;
        fail(error);
        return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY ? Opened::NoAccess
                                                                                       : Opened::Failed;
    }
    if (::fstat(m_fd, &m_stat) != 0) {
        fail(errno);
        return Opened::Failed;
    }
    if (!S_ISREG(m_stat.st_mode)) {
        fail(EINVAL, QStringLiteral("it is not a regular file"));
        return Opened::Failed;
    }
    m_baseLength = m_baseVisible = m_length = m_stat.st_size;
    m_mode = Mode::InPlace;
    sweepFolderOnce(folderOf(m_path));
    return Opened::Yes;
}

bool SaveSession::finishInterrupted()
{
    if (m_mode != Mode::InPlace || !m_overlay.empty() || !m_steps.empty() || m_length != m_baseLength)
        return false;
    if (SaveJournal::recover(m_path, m_fd) != SaveJournal::Recovery::Finished)
        return true;
    if (::fstat(m_fd, &m_stat) != 0) {
        fail(errno);
        return false;
    }
    m_baseLength = m_baseVisible = m_length = m_stat.st_size;
    return true;
}

QString SaveSession::error() const
{
    if (m_error == 0)
        return {};
    return m_context.isEmpty() ? errorText(m_error) : m_context + QStringLiteral(": ") + errorText(m_error);
}

void SaveSession::fail(int error, const QString &context)
{
    if (m_error == 0) {
        m_error = error;
        m_context = context;
    }
    const bool opened = m_fd >= 0;
    closeAll();
    if (opened)
        m_mode = Mode::Failed;
}

void SaveSession::closeAll()
{
    if (m_temp >= 0)
        ::close(m_temp);
    m_temp = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_overlay.clear();
    m_passes.clear();
    m_overlayBytes = 0;
    m_steps.clear();
    m_stepPasses.clear();
    m_stepBytes = 0;
    m_cleared.clear();
    m_clearedBytes = 0;
    m_mode = Mode::Closed;
}

void SaveSession::abort()
{
    closeAll();
}

// --- reading

qint64 SaveSession::read(qint64 pos, char *out, qint64 size)
{
    if ((m_mode != Mode::InPlace && m_mode != Mode::Copy) || pos < 0 || size <= 0 || pos >= m_length)
        return 0;
    const qint64 n = std::min(size, m_length - pos);
    if (m_mode == Mode::Copy) {
        if (const int error = readExactly(m_temp, out, n, pos)) {
            fail(error);
            return 0;
        }
        return n;
    }
    const qint64 baseEnd = std::min(pos + n, m_baseVisible);
    // The file's bytes where the changes do not cover them: a read of what the save itself put
    // down (the read-back of a tag written in its own room) needs no read of the disk.
    const auto [from, to] = uncovered(pos, baseEnd);
    if (from < to) {
        if (const int error = readExactly(m_fd, out + (from - pos), to - from, from)) {
            fail(error);
            return 0;
        }
    }
    // Bytes past the cut are all overwritten below; zeros keep the buffer defined regardless.
    const qint64 zeroFrom = std::max(baseEnd, pos);
    if (zeroFrom < pos + n)
        std::memset(out + (zeroFrom - pos), 0, size_t(pos + n - zeroFrom));
    clearOnto(pos, out, n);
    overlayOnto(pos, out, n);
    return n;
}

std::pair<qint64, qint64> SaveSession::uncovered(qint64 from, qint64 to) const
{
    // The start and end of the region of the overlay or of the cleared ranges that holds the byte
    // at `at`; {-1, -1} when none does (where both do, the one that reaches furthest `forward`).
    const auto regionAt = [this](qint64 at, bool forward) {
        std::pair<qint64, qint64> found{-1, -1};
        const auto take = [&](qint64 start, qint64 end) {
            if (at < start || at >= end)
                return;
            if (found.first < 0 || (forward ? end > found.second : start < found.first))
                found = {start, end};
        };
        if (auto it = m_overlay.upper_bound(at); it != m_overlay.begin()) {
            --it;
            take(it->first, it->first + qint64(it->second.size()));
        }
        if (auto it = m_cleared.upper_bound(at); it != m_cleared.begin()) {
            --it;
            take(it->first, it->second);
        }
        return found;
    };
    while (from < to) {
        const qint64 end = regionAt(from, true).second;
        if (end < 0)
            break;
        from = end;
    }
    while (from < to) {
        const qint64 start = regionAt(to - 1, false).first;
        if (start < 0)
            break;
        to = start;
    }
    return {from, std::max(from, to)};
}

void SaveSession::clearOnto(qint64 pos, char *out, qint64 size) const
{
    auto it = m_cleared.upper_bound(pos);
    if (it != m_cleared.begin())
        --it;
    for (; it != m_cleared.end() && it->first < pos + size; ++it) {
        const qint64 from = std::max(pos, it->first);
        const qint64 to = std::min(pos + size, it->second);
        if (from < to)
            std::memset(out + (from - pos), 0, size_t(to - from));
    }
}

void SaveSession::overlayOnto(qint64 pos, char *out, qint64 size) const
{
    auto it = m_overlay.upper_bound(pos);
    if (it != m_overlay.begin())
        --it;
    for (; it != m_overlay.end() && it->first < pos + size; ++it) {
        const qint64 from = std::max(pos, it->first);
        const qint64 to = std::min(pos + size, it->first + it->second.size());
        if (from < to)
            std::memcpy(out + (from - pos), it->second.constData() + (from - it->first), size_t(to - from));
    }
}

// --- changing

void SaveSession::write(qint64 pos, const char *data, qint64 size, Pass pass)
{
    if (pos < 0 || size <= 0)
        return;
    if (m_mode == Mode::InPlace && pos - m_length > kShortTail)
        switchToCopy(m_length, 0, nullptr, 0); // a far gap is left to the file system as a hole
    if (m_mode == Mode::InPlace) {
        put(pos, data, size, pass);
        if (overlayTooLarge())
            switchToCopy(m_length, 0, nullptr, 0);
    } else if (m_mode == Mode::Copy) {
        if (stopped())
            return;
        if (const int error = DiskWrites::write(m_temp, data, size_t(size), off_t(pos)))
            return fail(error);
        m_length = std::max(m_length, pos + size);
    }
}

void SaveSession::writeStep(qint64 pos, const char *data, qint64 size, Pass pass)
{
    // A new file takes the old one's place whole: no reader meets a step of it.
    if (m_mode != Mode::InPlace || pos < 0 || size <= 0 || pos + size > m_length)
        return;
    auto next = m_steps.lower_bound(pos);
    if ((next != m_steps.end() && next->first < pos + size) ||
        (next != m_steps.begin() && std::prev(next)->first + std::prev(next)->second.size() > pos)) {
        qWarning("a save of '%s' put two steps over the same bytes", m_path.constData());
        return fail(EINVAL);
    }
    m_steps.emplace(pos, QByteArray(data, size));
    m_stepPasses[pos] = pass;
    m_stepBytes += size;
    if (overlayTooLarge())
        switchToCopy(m_length, 0, nullptr, 0);
}

void SaveSession::clear(qint64 pos, qint64 size)
{
    if (pos < 0 || size <= 0 || pos >= m_length)
        return;
    size = std::min(size, m_length - pos);
    if (m_mode == Mode::InPlace) {
        qint64 start = pos;
        qint64 end = pos + size;
        auto first = m_cleared.upper_bound(pos);
        if (first != m_cleared.begin() && std::prev(first)->second >= pos)
            --first;
        auto last = first;
        for (; last != m_cleared.end() && last->first <= end; ++last) {
            start = std::min(start, last->first);
            end = std::max(end, last->second);
            m_clearedBytes -= last->second - last->first;
        }
        m_cleared.erase(first, last);
        m_cleared.emplace(start, end);
        m_clearedBytes += end - start;
        if (overlayTooLarge())
            switchToCopy(m_length, 0, nullptr, 0);
    } else if (m_mode == Mode::Copy) {
        if (const int error = DiskWrites::zero(m_temp, off_t(pos), off_t(size)))
            fail(error);
    }
}

bool SaveSession::overlayTooLarge() const
{
    return m_overlay.size() + m_cleared.size() + m_steps.size() > kMaxRegions ||
           m_overlayBytes + m_stepBytes > kMaxOverlayBytes || m_clearedBytes > kMaxClearedBytes;
}

SaveSession::Pass SaveSession::passOf(qint64 regionStart) const
{
    const auto it = m_passes.find(regionStart);
    return it == m_passes.end() ? Pass::Point : it->second;
}

void SaveSession::put(qint64 pos, const char *data, qint64 size, Pass pass)
{
    QByteArray gap;
    if (pos > m_length) { // as in a file, the bytes between the end and the write read as zeros
        gap = QByteArray(pos - m_length, '\0');
        put(m_length, gap.constData(), gap.size(), pass);
    }
    qint64 start = pos;
    qint64 end = pos + size;
    // The regions the write overlaps, or touches in the same pass, merge with it into one: a region
    // of another pass that only touches it stays apart, to be written in its own pass.
    auto first = m_overlay.upper_bound(pos);
    if (first != m_overlay.begin()) {
        const auto prev = std::prev(first);
        const qint64 prevEnd = prev->first + prev->second.size();
        if (prevEnd > pos || (prevEnd == pos && passOf(prev->first) == pass))
            --first;
    }
    auto last = first;
    while (last != m_overlay.end() &&
           (last->first < end || (last->first == end && passOf(last->first) == pass))) {
        start = std::min(start, last->first);
        end = std::max(end, last->first + last->second.size());
        ++last;
    }
    QByteArray merged(end - start, Qt::Uninitialized);
    // A region of one pass keeps it; one that joins changes of several is put down as one write
    // with the pointers, which is what it holds.
    Pass mergedPass = pass;
    for (auto it = first; it != last; ++it) {
        std::memcpy(merged.data() + (it->first - start), it->second.constData(), size_t(it->second.size()));
        m_overlayBytes -= it->second.size();
        if (passOf(it->first) != pass)
            mergedPass = Pass::Point;
        m_passes.erase(it->first);
    }
    std::memcpy(merged.data() + (pos - start), data, size_t(size));
    m_overlay.erase(first, last);
    m_overlayBytes += merged.size();
    m_overlay.emplace(start, std::move(merged));
    if (mergedPass != Pass::Point)
        m_passes[start] = mergedPass;
    m_length = std::max(m_length, pos + size);
}

void SaveSession::cutOverlay(qint64 length)
{
    // A step is on the way to bytes that are cut off: it goes.
    for (auto step = m_steps.begin(); step != m_steps.end();) {
        if (step->first + step->second.size() <= length) {
            ++step;
            continue;
        }
        m_stepBytes -= step->second.size();
        m_stepPasses.erase(step->first);
        step = m_steps.erase(step);
    }
    auto it = m_overlay.lower_bound(length);
    for (auto drop = it; drop != m_overlay.end(); ++drop) {
        m_overlayBytes -= drop->second.size();
        m_passes.erase(drop->first);
    }
    m_overlay.erase(it, m_overlay.end());
    auto cleared = m_cleared.lower_bound(length);
    for (auto drop = cleared; drop != m_cleared.end(); ++drop)
        m_clearedBytes -= drop->second - drop->first;
    m_cleared.erase(cleared, m_cleared.end());
    if (!m_cleared.empty() && m_cleared.rbegin()->second > length) {
        m_clearedBytes -= m_cleared.rbegin()->second - length;
        m_cleared.rbegin()->second = length;
    }
    if (!m_overlay.empty()) {
        auto &[pos, bytes] = *m_overlay.rbegin();
        if (pos + bytes.size() > length) {
            m_overlayBytes -= pos + bytes.size() - length;
            bytes.truncate(length - pos);
        }
    }
}

void SaveSession::truncate(qint64 length)
{
    if (length < 0)
        return;
    if (m_mode == Mode::Copy) {
        if (const int error = DiskWrites::truncate(m_temp, off_t(length)))
            return fail(error);
        m_length = length;
    } else if (m_mode == Mode::InPlace) {
        if (length < m_length) {
            cutOverlay(length);
            m_baseVisible = std::min(m_baseVisible, length);
            m_length = length;
        } else if (length > m_length) {
            const QByteArray zeros(length - m_length, '\0');
            write(m_length, zeros.constData(), zeros.size());
        }
    }
}

void SaveSession::remove(qint64 start, qint64 size)
{
    if (start < 0 || size <= 0 || start >= m_length)
        return;
    if (start + size >= m_length)
        truncate(start);
    else
        replace(start, size, nullptr, 0);
}

void SaveSession::replace(qint64 start, qint64 replaced, const char *data, qint64 size)
{
    if ((m_mode != Mode::InPlace && m_mode != Mode::Copy) || start < 0 || replaced < 0 || size < 0)
        return;
    if (start >= m_length) { // nothing behind it to move
        write(start, data, size);
        return;
    }
    replaced = std::min(replaced, m_length - start);
    if (size == replaced) {
        write(start, data, size);
        return;
    }
    const qint64 tailStart = start + replaced;
    const qint64 tail = m_length - tailStart;
    if (m_mode == Mode::InPlace && tail <= kShortTail && tail < start) {
        QByteArray moved(tail, Qt::Uninitialized);
        if (read(tailStart, moved.data(), tail) != tail)
            return;
        const qint64 end = start + size + tail;
        write(start, data, size);
        write(start + size, moved.constData(), tail);
        if (end < m_length)
            truncate(end);
        return;
    }
    if (m_mode == Mode::InPlace) {
        switchToCopy(start, replaced, data, size);
        return;
    }
    // Copy mode: the new file makes room, or closes the gap, by moving its tail.
    const qint64 delta = size - replaced;
    if (delta > 0) {
        if (!moveInTemp(tailStart, tailStart + delta, tail))
            return;
        m_length += delta;
    }
    write(start, data, size);
    if (delta < 0 && moveInTemp(tailStart, tailStart + delta, tail))
        truncate(m_length + delta);
}

void SaveSession::replace(qint64 start, qint64 replaced, const std::vector<Piece> &pieces)
{
    if ((m_mode != Mode::InPlace && m_mode != Mode::Copy) || start < 0 || replaced < 0)
        return;
    if (std::all_of(pieces.begin(), pieces.end(), [](const Piece &p) { return p.from < 0; })) {
        QByteArray bytes;
        for (const Piece &p : pieces)
            bytes += p.bytes;
        replace(start, replaced, bytes.constData(), bytes.size());
        return;
    }
    start = std::min(start, m_length);
    replaced = std::min(replaced, m_length - start);
    qint64 total = 0;
    for (const Piece &p : pieces) {
        if (p.from >= 0 && (p.size < 0 || p.from + p.size > m_baseLength))
            return fail(EINVAL, QStringLiteral("a range to copy lies past the end of the file"));
        total += p.length();
    }
    const qint64 tailStart = start + replaced;
    const qint64 tail = m_length - tailStart;
    const qint64 delta = total - replaced;
    if (m_mode == Mode::InPlace) {
        // The new file is made with the room for the pieces: its tail is copied once, to its new
        // place, and keeps its holes.
        switchToCopy(start, replaced, nullptr, total);
        if (m_mode != Mode::Copy)
            return;
    } else if (m_mode != Mode::Copy) {
        return;
    } else {
        if (delta != 0 && tail > 0 && !moveInTemp(tailStart, tailStart + delta, tail))
            return;
        m_length += delta;
    }
    qint64 at = start;
    for (const Piece &p : pieces) {
        if (p.length() == 0)
            continue;
        if (stopped())
            return;
        // The old file is never written in copy mode: its ranges hold what the session opened.
        const int error =
            p.from < 0 ? DiskWrites::write(m_temp, p.bytes.constData(), size_t(p.bytes.size()), off_t(at))
                       : DiskWrites::copy(m_fd, off_t(p.from), m_temp, off_t(at), off_t(p.size));
        if (error)
            return fail(error);
        at += p.length();
    }
    if (delta < 0)
        truncate(m_length);
}

void SaveSession::toNewFile()
{
    if (m_mode == Mode::InPlace)
        switchToCopy(m_length, 0, nullptr, 0);
}

void SaveSession::keepTogether()
{
    m_together = true;
}

bool SaveSession::unchangedSinceOpened()
{
    struct stat now {};
    if (::fstat(m_fd, &now) != 0) {
        fail(errno);
        return false;
    }
    const auto same = [](const struct timespec &a, const struct timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (now.st_size != m_stat.st_size || !same(now.st_mtim, m_stat.st_mtim) ||
        !same(now.st_ctim, m_stat.st_ctim)) {
        fail(kChangedMeanwhile);
        return false;
    }
    return true;
}

// --- copy mode

bool SaveSession::resolvePath()
{
    if (m_pathResolved)
        return true;
    // The new file of a copy save must take the place of the file itself, not of a link to it.
    char *real = ::realpath(m_path.constData(), nullptr);
    if (!real) {
        fail(errno);
        return false;
    }
    const QByteArray resolved(real);
    std::free(real);
    // The name may have been given to another file since the session opened it.
    struct stat now {};
    if (::stat(resolved.constData(), &now) != 0 || now.st_dev != m_stat.st_dev ||
        now.st_ino != m_stat.st_ino) {
        fail(kChangedMeanwhile);
        return false;
    }
    m_path = resolved;
    m_pathResolved = true;
    return true;
}

bool SaveSession::openTemp()
{
    if (!resolvePath())
        return false;
    const QByteArray folder = folderOf(m_path);
    // A link may lead into another folder than the one the session opened.
    sweepFolderOnce(folder);
    // Unnamed first: no crash can leave it behind. It is named just before the rename, and locked
    // from the start, so that no other save's sweep takes it for a leftover then.
    if (!platform::shellTestSeam().forceNamedTemp.load()) {
        m_temp = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_temp >= 0) {
            ::flock(m_temp, LOCK_EX | LOCK_NB);
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail(errno, QStringLiteral("cannot make the new file in its folder"));
            return false;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = saveTempPathIn(folder);
        m_temp = platform::createInUseFile(name, 0600);
        if (m_temp >= 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    fail(errno, QStringLiteral("cannot make the new file in its folder"));
    return false;
}

bool SaveSession::stopped()
{
    const SaveBatch *batch = SaveBatch::current();
    if (!batch || !batch->stopped())
        return false;
    fail(ECANCELED, QStringLiteral("the program ends"));
    return true;
}

bool SaveSession::copyAsRead(qint64 from, qint64 to, qint64 at)
{
    if (from >= to)
        return true;
    const qint64 baseEnd = std::min(to, m_baseVisible);
    for (qint64 done = 0; from + done < baseEnd;) {
        if (stopped())
            return false;
        const qint64 n = std::min(kCopyPart, baseEnd - from - done);
        if (const int error =
                DiskWrites::copy(m_fd, off_t(from + done), m_temp, off_t(at + done), off_t(n))) {
            fail(error);
            return false;
        }
        done += n;
    }
    for (const auto &[clearedFrom, clearedTo] : m_cleared) {
        const qint64 start = std::max(from, clearedFrom);
        const qint64 end = std::min(to, clearedTo);
        if (start >= end)
            continue;
        if (const int error = DiskWrites::zero(m_temp, off_t(at + start - from), off_t(end - start))) {
            fail(error);
            return false;
        }
    }
    auto it = m_overlay.upper_bound(from);
    if (it != m_overlay.begin())
        --it;
    for (; it != m_overlay.end() && it->first < to; ++it) {
        const qint64 start = std::max(from, it->first);
        const qint64 end = std::min(to, it->first + it->second.size());
        if (start >= end)
            continue;
        if (const int error = DiskWrites::write(m_temp, it->second.constData() + (start - it->first),
                                                size_t(end - start), off_t(at + start - from))) {
            fail(error);
            return false;
        }
    }
    return true;
}

void SaveSession::switchToCopy(qint64 start, qint64 replaced, const char *data, qint64 size)
{
    if (stopped() || !openTemp())
        return;
    const qint64 tailStart = start + replaced;
    const qint64 length = start + size + std::max<qint64>(0, m_length - tailStart);
    if (!copyAsRead(0, start, 0))
        return;
    if (size > 0 && data) { // without data the caller fills the room
        if (const int error = DiskWrites::write(m_temp, data, size_t(size), off_t(start)))
            return fail(error);
    }
    if (!copyAsRead(tailStart, m_length, start + size))
        return;
    struct stat st {};
    if (::fstat(m_temp, &st) != 0)
        return fail(errno);
    if (st.st_size != length) {
        if (const int error = DiskWrites::truncate(m_temp, off_t(length)))
            return fail(error);
    }
    m_overlay.clear();
    m_passes.clear();
    m_overlayBytes = 0;
    m_steps.clear();
    m_stepPasses.clear();
    m_stepBytes = 0;
    m_cleared.clear();
    m_clearedBytes = 0;
    m_length = length;
    m_mode = Mode::Copy;
}

bool SaveSession::moveInTemp(qint64 from, qint64 to, qint64 count)
{
    QByteArray buffer(std::min(count, kChunk), Qt::Uninitialized);
    // Towards the end the move runs backwards, so that no byte is overwritten before it is read.
    const bool backwards = to > from;
    for (qint64 done = 0; done < count;) {
        if (stopped())
            return false;
        const qint64 n = std::min<qint64>(buffer.size(), count - done);
        const qint64 offset = backwards ? count - done - n : done;
        if (int error = readExactly(m_temp, buffer.data(), n, from + offset);
            error || (error = DiskWrites::write(m_temp, buffer.constData(), size_t(n), off_t(to + offset)))) {
            fail(error);
            return false;
        }
        done += n;
    }
    return true;
}

// --- commit

bool SaveSession::commit(QString *why)
{
    bool done = false;
    // A file that grows changes its end, which is where a trailing tag and the readers that look
    // for one start: a write cut short there by a crash or a kill leaves bytes no reader makes
    // sense of, and the audio before them no longer plays. A growing save therefore goes to a
    // new file that replaces the old one whole.
    if (m_mode == Mode::InPlace && (m_length > m_baseLength || (m_together && m_length != m_baseLength)))
        switchToCopy(m_length, 0, nullptr, 0);
    // A batch stopped because the program ends puts nothing more down: the file stays as it was.
    if (m_mode == Mode::InPlace || m_mode == Mode::Copy)
        stopped();
    if (m_mode == Mode::InPlace)
        done = commitInPlace();
    else if (m_mode == Mode::Copy)
        done = commitCopy();
    else if (m_error == 0)
        fail(EBADF, QStringLiteral("nothing was opened to save"));
    if (!done && why)
        *why = error();
    // Taken on the descriptor written, not by the path, which another program may have replaced.
    const int written = m_mode == Mode::Copy ? m_temp : m_fd;
    if (!done || written < 0 || ::fstat(written, &m_saved) != 0)
        m_saved = {};
    closeAll();
    return done;
}

std::vector<std::pair<qint64, qint64>> SaveSession::clearedPieces() const
{
    std::vector<std::pair<qint64, qint64>> out;
    auto written = m_overlay.begin();
    for (const auto &[start, end] : m_cleared) {
        qint64 from = start;
        const qint64 to = std::min(end, m_baseLength);
        while (written != m_overlay.end() && written->first + written->second.size() <= from)
            ++written;
        for (auto w = written; w != m_overlay.end() && w->first < to && from < to; ++w) {
            if (w->first > from)
                out.emplace_back(from, w->first);
            from = std::max<qint64>(from, w->first + w->second.size());
        }
        if (from < to)
            out.emplace_back(from, to);
    }
    return out;
}

bool SaveSession::commitInPlace()
{
    // Cleared bytes go without old bytes only behind a journal: elsewhere they are plain writes.
    if (!m_together && !m_cleared.empty()) {
        const QByteArray zeros(std::min<qint64>(kChunk, m_clearedBytes), '\0');
        for (const auto &[from, to] : clearedPieces()) {
            for (qint64 at = from; at < to; at += zeros.size())
                put(at, zeros.constData(), std::min<qint64>(zeros.size(), to - at), Pass::Free);
        }
        m_cleared.clear();
        m_clearedBytes = 0;
    }
    const std::vector<std::pair<qint64, qint64>> cleared = clearedPieces();
    // The old bytes are read before anything is written, so that a failure can put them back.
    // A region that holds what the file holds already is left alone.
    std::vector<Undo> undo;
    std::vector<const Region *> growing; // reaching past the old end
    std::vector<const Region *> within;
    for (const Region &region : m_overlay) {
        const auto &[pos, bytes] = region;
        if (pos < m_baseLength) {
            QByteArray old(std::min<qint64>(bytes.size(), m_baseLength - pos), Qt::Uninitialized);
            if (const int error = readExactly(m_fd, old.data(), old.size(), pos)) {
                fail(error);
                return false;
            }
            if (old == bytes)
                continue;
            undo.push_back({pos, std::move(old)});
        }
        (pos + bytes.size() > m_baseLength ? growing : within).push_back(&region);
    }
    if (growing.empty() && within.empty() && cleared.empty() && m_length == m_baseLength)
        return true; // nothing changes
    // One write within one page is never cut short by a kill (the kernel stops a write only
    // between pages); anything more that must land together goes behind a journal.
    const auto onePage = [](const Region *r) {
        return r->first / kPage == (r->first + r->second.size() - 1) / kPage;
    };
    if (m_together &&
        (within.size() > 1 || !cleared.empty() || (within.size() == 1 && !onePage(within.front()))))
        return commitJournaled(undo, within, cleared, stepsWithin(within));
    // Another program's change since the open would be overwritten, or the undo put back over it.
    if (!unchangedSinceOpened())
        return false;
    QByteArray cutTail;
    if (m_length < m_baseLength) {
        cutTail = QByteArray(m_baseLength - m_length, Qt::Uninitialized);
        if (const int error = readExactly(m_fd, cutTail.data(), cutTail.size(), m_length)) {
            fail(error);
            return false;
        }
    }
    // What grows the file goes first: on a full disk that is the write that fails, before any
    // byte of the file has changed.
    growing.insert(growing.end(), within.begin(), within.end());
    int error = writeRegions(growing);
    if (!error && m_length < m_baseLength)
        error = DiskWrites::truncate(m_fd, off_t(m_length));
    // No flush here: only tag bytes changed and the audio never moved, so a power cut can cost
    // the edit but not the file. Flushing every in-place save made saving a selection several
    // times slower than writing it; the copy path, which replaces the file, does flush.
    if (error) {
        rollBack(undo, cutTail);
        fail(error);
        return false;
    }
    return true;
}

int SaveSession::writeRegions(const std::vector<const Region *> &regions)
{
    for (const Region *region : regions) {
        if (const int error = DiskWrites::write(m_fd, region->second.constData(),
                                                size_t(region->second.size()), off_t(region->first)))
            return error;
    }
    return 0;
}

std::vector<const SaveSession::Region *>
SaveSession::stepsWithin(const std::vector<const Region *> &within) const
{
    std::vector<const Region *> out;
    for (const Region &step : m_steps) {
        const int rank = rankOf(m_stepPasses.at(step.first));
        qint64 covered = step.first; // up to here
        const qint64 end = step.first + step.second.size();
        for (const Region *region : within) { // in the order of the file, none overlapping
            if (region->first > covered || covered >= end)
                break;
            if (region->first + region->second.size() <= covered)
                continue;
            if (rankOf(passOf(region->first)) <= rank)
                break;
            covered = region->first + region->second.size();
        }
        if (covered >= end)
            out.push_back(&step);
    }
    return out;
}

int SaveSession::writeInPasses(const std::vector<const Region *> &regions,
                               const std::vector<const Region *> &steps, bool flushAfterLast)
{
    std::vector<std::vector<const Region *>> passes(kPasses);
    for (const Region *region : regions)
        passes[size_t(rankOf(passOf(region->first)))].push_back(region);
    for (const Region *step : steps)
        passes[size_t(rankOf(m_stepPasses.at(step->first)))].push_back(step);
    std::erase_if(passes, [](const auto &pass) { return pass.empty(); });
    for (auto &pass : passes) // in the order of the file
        std::sort(pass.begin(), pass.end(),
                  [](const Region *x, const Region *y) { return x->first < y->first; });
    for (size_t i = 0; i < passes.size(); ++i) {
        if (const int error = writeRegions(passes[i]))
            return error;
        // The order of the passes is what keeps the file whole to other readers meanwhile, also
        // after a power cut: each is on the disk before the next begins.
        if (i + 1 < passes.size() || flushAfterLast) {
            if (const int error = DiskWrites::syncData(m_fd))
                return error;
        }
    }
    return 0;
}

int SaveSession::writeCleared(const std::vector<std::pair<qint64, qint64>> &pieces)
{
    for (const auto &[from, to] : pieces) {
        if (const int error = DiskWrites::zero(m_fd, off_t(from), off_t(to - from)))
            return error;
    }
    return 0;
}

bool SaveSession::commitJournaled(const std::vector<Undo> &undo, const std::vector<const Region *> &regions,
                                  const std::vector<std::pair<qint64, qint64>> &cleared,
                                  const std::vector<const Region *> &steps)
{
    std::vector<SaveJournal::Region> noted;
    noted.reserve(regions.size() + cleared.size() + steps.size());
    auto old = undo.begin();
    for (const Region *region : regions) {
        // The undo holds the old bytes of every region that changes, in the same order.
        while (old != undo.end() && old->pos < region->first)
            ++old;
        if (old == undo.end() || old->pos != region->first) {
            qWarning("a save of '%s' lost track of the bytes it replaces", m_path.constData());
            fail(EINVAL);
            return false;
        }
        noted.push_back({region->first, old->bytes, region->second, 0, quint8(passOf(region->first))});
    }
    for (const auto &[from, to] : cleared)
        noted.push_back({from, {}, {}, to - from, 3});
    // A step over bytes that change again later: the journal tells it from a change of its own, so
    // that the file holding the step's bytes is known for a save cut short.
    std::vector<const Region *> made; // the steps that change a byte
    for (const Region *step : steps) {
        QByteArray old(step->second.size(), Qt::Uninitialized);
        if (const int error = readExactly(m_fd, old.data(), old.size(), step->first)) {
            fail(error);
            return false;
        }
        if (old == step->second)
            continue;
        noted.push_back(
            {step->first, std::move(old), step->second, 0, quint8(m_stepPasses.at(step->first)), true});
        made.push_back(step);
    }
    SaveJournal journal;
    if (const int error = journal.begin(m_path, m_fd, noted)) {
        if (error == EBUSY) {
            fail(error, QStringLiteral("another save of it is under way"));
            return false;
        }
        // A folder that refuses it, a disk too full for it, or something else standing at its
        // name, still leaves what fits in place to be written.
        if (error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT ||
            error == EFBIG || error == EEXIST || error == ENOTDIR)
            return commitAsOneWrite(undo, regions, cleared, error, journal.path());
        fail(error,
             QStringLiteral("cannot write the save's journal '%1'").arg(QFile::decodeName(journal.path())));
        return false;
    }
    noted.clear();
    // Checked once the journal is down: another program's change since the open would be lost.
    if (!unchangedSinceOpened()) {
        (void)journal.end();
        return false;
    }
    // Zeros last, once the Void headers over what they clear are on the disk.
    int error = writeInPasses(regions, made, !cleared.empty());
    // Once the old elements are Void space, no reader looks at what the zeros clear. They have no
    // old bytes to put back, so a failure from here on leaves the journal to finish them.
    if (!error && !cleared.empty()) {
        error = writeCleared(cleared);
        if (!error)
            error = DiskWrites::syncData(m_fd);
        if (error) {
            fail(error, QStringLiteral("the bytes of what it removed cannot all be cleared (the next open "
                                       "of the file clears them)"));
            return false;
        }
    }
    // Unlike a plain save in place, this one flushes: the journal may go only once every region is
    // on the disk.
    if (!error && cleared.empty())
        error = DiskWrites::syncData(m_fd);
    if (error) {
        // Put back as it was, the file no longer needs the journal; if that fails the journal stays,
        // and the next open finishes the save from it.
        if (rollBack(undo, {}))
            (void)journal.end();
        fail(error);
        return false;
    }
    if (const int error = journal.end(); error && error != ENOENT)
        qWarning("the journal of a save of '%s' cannot be removed: %s (it is finished again at the next "
                 "open)",
                 m_path.constData(), qPrintable(errorText(error)));
    return true;
}

bool SaveSession::commitAsOneWrite(const std::vector<Undo> &undo, const std::vector<const Region *> &regions,
                                   const std::vector<std::pair<qint64, qint64>> &cleared, int journalError,
                                   const QByteArray &journalPath)
{
    qint64 from = regions.empty() ? cleared.front().first : regions.front()->first;
    qint64 to =
        regions.empty() ? cleared.back().second : regions.back()->first + regions.back()->second.size();
    qint64 largest = 0; // the largest single change
    for (const Region *region : regions)
        largest = std::max<qint64>(largest, region->second.size());
    for (const auto &[start, end] : cleared) {
        from = std::min(from, start);
        to = std::max(to, end);
        largest = std::max(largest, end - start);
    }
    if (to - from > kMaxOneWrite) {
        const QString journal = QFile::decodeName(journalPath);
        // One change too large to write at once, or several too far apart to write as one.
        const QString what =
            largest > kMaxOneWrite
                ? QStringLiteral("a change of %1 MB in one place").arg((largest + (1 << 19)) >> 20)
                : QStringLiteral("changes so far apart");
        fail(
            journalError,
            journal.isEmpty()
                ? QStringLiteral("%1 needs a save journal, and the program has no folder of its own to write "
                                 "it in")
                      .arg(what)
            : journalError == EEXIST
                ? QStringLiteral("%1 needs a save journal, and '%2' stands in its way").arg(what, journal)
                : QStringLiteral("%1 needs a save journal, which cannot be written at '%2'")
                      .arg(what, journal));
        return false;
    }
    QByteArray span(to - from, Qt::Uninitialized);
    if (const int error = readExactly(m_fd, span.data(), span.size(), from)) {
        fail(error);
        return false;
    }
    clearOnto(from, span.data(), span.size());
    overlayOnto(from, span.data(), span.size());
    if (!unchangedSinceOpened())
        return false;
    if (const int error = DiskWrites::write(m_fd, span.constData(), size_t(span.size()), off_t(from))) {
        rollBack(undo, {});
        fail(error);
        return false;
    }
    return true;
}

bool SaveSession::rollBack(const std::vector<Undo> &undo, const QByteArray &cutTail)
{
    bool restored = DiskWrites::truncate(m_fd, off_t(m_baseLength)) == 0;
    if (!cutTail.isEmpty())
        restored =
            DiskWrites::write(m_fd, cutTail.constData(), size_t(cutTail.size()), off_t(m_length)) == 0 &&
            restored;
    for (const Undo &u : undo)
        restored = DiskWrites::write(m_fd, u.bytes.constData(), size_t(u.bytes.size()), off_t(u.pos)) == 0 &&
                   restored;
    // With its old bytes back the file takes its old time again too: it was left as it was, and
    // whoever tells files apart by their stamp (the save's own report among them) sees it so.
    if (restored)
        restored = DiskWrites::restoreModified(m_fd, m_stat.st_mtim) == 0;
    restored = DiskWrites::syncData(m_fd) == 0 && restored;
    if (!restored)
        qWarning("a failed save of '%s' could not put all of its old bytes back", m_path.constData());
    return restored;
}

bool SaveSession::commitCopy()
{
    // The new file takes the old one's place only once it is whole and on the disk.
    if (!carryMetadata())
        return false;
    // In a batch the new file is flushed with the others' in one pass; the batch then waits
    // for this member's rename (or its word that there is none) before flushing the folders.
    SaveBatch *batch = SaveBatch::current();
    QByteArray renamedIn;
    const auto renameDone = qScopeGuard([&] {
        if (batch)
            batch->renamed(renamedIn);
    });
    if (const int error = batch ? batch->flushTogether(m_temp) : DiskWrites::syncAll(m_temp)) {
        fail(error);
        return false;
    }
    struct stat now {};
    if (::stat(m_path.constData(), &now) != 0 || now.st_dev != m_stat.st_dev || now.st_ino != m_stat.st_ino) {
        fail(kChangedMeanwhile);
        return false;
    }
    const QByteArray folder = folderOf(m_path);
    // A batch's members name and rename their files one at a time: a kill then leaves at most
    // one named new file per batch behind.
    std::unique_lock<std::mutex> naming;
    if (batch)
        naming = std::unique_lock(batch->namingMutex());
    if (m_tempName.isEmpty()) {
        // rename() needs a name: the unnamed file gets a hidden one just before.
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            const QByteArray name = saveTempPathIn(folder);
            error = DiskWrites::link(m_temp, name.constData());
            if (!error)
                m_tempName = name;
        }
        if (error) {
            fail(error, QStringLiteral("cannot name the new file"));
            return false;
        }
    }
    // Last before the rename: what another program wrote into the file meanwhile would go with it.
    if (!unchangedSinceOpened())
        return false;
    if (const int error = DiskWrites::renameOver(m_tempName.constData(), m_path.constData())) {
        fail(error);
        return false;
    }
    m_tempName.clear();
    if (naming.owns_lock())
        naming.unlock();
    if (m_stat.st_nlink > 1)
        qInfo("'%s' was saved as a new file: its %llu other hard link(s) keep the old one",
              m_path.constData(), static_cast<unsigned long long>(m_stat.st_nlink - 1));
    if (batch) {
        renamedIn = folder;
        return true;
    }
    // The file holds the new tags now; a folder that cannot be flushed only leaves the rename less
    // sure to survive a power cut, which nothing here can change any more.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        if (const int error = DiskWrites::syncAll(dir); error && error != EINVAL)
            qWarning("the folder of '%s' could not be flushed after a save: %s", m_path.constData(),
                     qPrintable(errorText(error)));
        ::close(dir);
    }
    return true;
}

bool SaveSession::carryMetadata()
{
    struct stat temp {};
    if (::fstat(m_temp, &temp) != 0) {
        fail(errno);
        return false;
    }
    // Owner first: a change of owner clears the set-id bits, which the mode then sets again. A
    // user may give the file only to groups of their own; what is not permitted stays theirs.
    if (temp.st_uid != m_stat.st_uid || temp.st_gid != m_stat.st_gid) {
        int error = DiskWrites::changeOwner(m_temp, m_stat.st_uid, m_stat.st_gid);
        if (error == EPERM && temp.st_gid != m_stat.st_gid)
            error = DiskWrites::changeOwner(m_temp, uid_t(-1), m_stat.st_gid);
        if (error && error != EPERM) {
            fail(error, QStringLiteral("cannot give the new file the old one's owner"));
            return false;
        }
    }
    if (!carryAttributes())
        return false;
    if (const int error = DiskWrites::changeMode(m_temp, m_stat.st_mode & 07777); error && error != EPERM) {
        fail(error, QStringLiteral("cannot give the new file the old one's permissions"));
        return false;
    }
    // A save changes the file: its modification time is now, as for a write in place.
    if (const int error = DiskWrites::setTimes(m_temp, m_stat.st_atim)) {
        fail(error);
        return false;
    }
    return true;
}

bool SaveSession::carryAttributes()
{
    QByteArray names;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = ::flistxattr(m_fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return true; // a file system without them
        if (size < 0) {
            fail(errno, QStringLiteral("cannot list the file's extended attributes"));
            return false;
        }
        names.resize(size);
        const ssize_t got = size == 0 ? 0 : ::flistxattr(m_fd, names.data(), size_t(size));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE) { // ERANGE: the list grew meanwhile
            fail(errno, QStringLiteral("cannot list the file's extended attributes"));
            return false;
        }
    }
    bool ownAccessList = false;
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        ownAccessList = ownAccessList || name == kAccessList;
        const ssize_t size = ::fgetxattr(m_fd, name.constData(), nullptr, 0);
        QByteArray value(std::max<ssize_t>(size, 0), Qt::Uninitialized);
        const ssize_t got =
            size <= 0 ? size : ::fgetxattr(m_fd, name.constData(), value.data(), size_t(size));
        int error = got < 0 ? errno : 0;
        if (!error)
            error = DiskWrites::setAttribute(m_temp, name.constData(), value.constData(), size_t(got));
        if (!error)
            continue;
        // The system's own attributes (security labels) may be beyond a user's reach; a user's
        // attribute is never dropped without the save failing.
        if (!isUserAttribute(name.constData()) && (error == EPERM || error == EACCES || error == ENOTSUP)) {
            qWarning("the new file of '%s' goes without the attribute %s: %s", m_path.constData(),
                     name.constData(), qPrintable(errorText(error)));
            continue;
        }
        fail(error, QStringLiteral("cannot carry the attribute %1 over").arg(QString::fromUtf8(name)));
        return false;
    }
    // A folder's default access list is given to every file made in it, the new one too; the old
    // file had none of its own (it was there before the default, or was given its permissions
    // since), so the new one must not let in more than the old did.
    if (!ownAccessList) {
        if (const int error = DiskWrites::removeAttribute(m_temp, kAccessList)) {
            fail(error, QStringLiteral("cannot keep the file's permissions as they were"));
            return false;
        }
    }
    return true;
}
