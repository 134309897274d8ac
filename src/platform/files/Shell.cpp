#include "Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

ShellTestSeam &shellTestSeam()
{
    static ShellTestSeam seam;
    return seam;
}

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

QString errorText(int error)
{
    // strerrordesc_np is thread-safe and untranslated, unlike strerror.
    if (const char *text = strerrordesc_np(error))
        return QString::fromUtf8(text);
    return QStringLiteral("system error %1").arg(error);
}

ShellResult result(ShellStatus status, const QString &message = {})
{
    return ShellResult{status, message};
}

// The status a system error stands for; `error` is an errno value.
ShellStatus statusOf(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return ShellStatus::TargetExists;
    case EXDEV:
        return ShellStatus::CrossDevice;
    case ENAMETOOLONG:
        return ShellStatus::NameTooLong;
    default:
        return ShellStatus::Failed;
    }
}

QString reasonOf(int error)
{
    switch (error) {
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("a file of that name exists");
    case EXDEV:
        return QStringLiteral("the target is on another file system");
    default:
        return errorText(error);
    }
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray tempNameIn(const QByteArray &folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + '/' + kTempPrefix;
    for (int i = 0; i < 10; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// Why a path breaks the byte limits, or empty when it fits.
QString limitProblem(const QByteArray &path, ShellStatus *status)
{
    // Every move asks this: the names are measured in place, without splitting the path.
    for (qsizetype start = 0; start <= path.size();) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        if (end - start > kMaxNameBytes) {
            const QByteArray name = path.mid(start, end - start);
            *status = ShellStatus::NameTooLong;
            return QStringLiteral("the name %1 has %2 bytes, more than the %3 allowed")
                .arg(quoted(QFile::decodeName(name)))
                .arg(name.size())
                .arg(kMaxNameBytes);
        }
        start = end + 1;
    }
    if (path.size() > kMaxPathBytes) {
        *status = ShellStatus::PathTooLong;
        return QStringLiteral("the path has %1 bytes, more than the %2 allowed")
            .arg(path.size())
            .arg(kMaxPathBytes);
    }
    return {};
}

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Makes a new or removed name in `folder` durable; a file system that cannot sync folders
// (some return EINVAL) has nothing more to offer, so the result is not checked.
void syncFolder(const QByteArray &folder)
{
    Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

int renameNoReplaceCall(const char *from, const char *to)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#endif
}

// Gives `from` the name `to` unless something has that name; 0 or an errno value. Tries the
// atomic primitives first: renameat2 with RENAME_NOREPLACE, then link and unlink (link never
// replaces). A file system offering neither (vfat refuses hard links, some network file
// systems the flag) gets a check followed by a plain rename: the gap between the two is only
// open to other programs, since the program's own moves run one at a time.
int placeNoReplace(const QByteArray &from, const QByteArray &to)
{
    const int fallback = shellTestSeam().renameFallback.load();
    if (fallback < 1) {
        if (renameNoReplaceCall(from.constData(), to.constData()) == 0)
            return 0;
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
            return error;
    }
    if (fallback < 2) {
        if (::link(from.constData(), to.constData()) == 0) {
            if (::unlink(from.constData()) == 0)
                return 0;
            const int error = errno;
            ::unlink(to.constData()); // both names lead to the one file: this restores the start
            return error;
        }
        const int error = errno;
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK)
            return error;
    }
    struct stat target;
    if (::lstat(to.constData(), &target) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool isSameId(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `to` is another name of the file `from` names: a case-only change on a case-insensitive file
// system (where a plain rename would do nothing) or a second hard link. Renaming through a
// temporary name in the target's folder handles both without replacing anything.
ShellResult renameSameFile(const QString &from, const QString &to, const QByteArray &src,
                           const QByteArray &dst)
{
    const QString action = QStringLiteral("cannot rename %1 to %2: ").arg(quoted(from), quoted(to));
    QByteArray temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temp = tempNameIn(folderOf(dst));
        error = placeNoReplace(src, temp);
    }
    if (error != 0)
        return result(statusOf(error), action + reasonOf(error));

    error = placeNoReplace(temp, dst);
    if (error == 0)
        return result(ShellStatus::Done);
    struct stat parked, target;
    if (error == EEXIST && ::lstat(temp.constData(), &parked) == 0 &&
        ::lstat(dst.constData(), &target) == 0 && isSameId(parked, target)) {
        // `to` is a second link to the same file: the file already has the name asked for, so
        // the old name can go without losing anything.
        if (::unlink(temp.constData()) == 0)
            return result(ShellStatus::Done);
        error = errno;
    }
    const int undo = placeNoReplace(temp, src);
    if (undo != 0) {
        return result(ShellStatus::Failed, action + reasonOf(error) +
                                               QStringLiteral("; the file was left as %1 (%2)")
                                                   .arg(quoted(QFile::decodeName(temp)), errorText(undo)));
    }
    return result(statusOf(error), action + reasonOf(error));
}

struct CopyOutcome {
    ShellResult result;
    struct stat copy {}; // the new file's identity, so that only it is ever removed again
};

enum class TempKind { Unnamed, Named };

constexpr int kChangedWhileCopied = -1; // never an errno value

// Opens a temporary file in `folder`: unnamed (O_TMPFILE, which no crash can leave behind) or
// named with the recognisable prefix. Returns 0 or an errno value.
int openTemp(const QByteArray &folder, TempKind kind, Fd *out, QByteArray *temp)
{
    if (kind == TempKind::Unnamed) {
        out->reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        return out->get() < 0 ? errno : 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = tempNameIn(folder);
        out->reset(::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (out->get() >= 0)
            return 0;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    temp->clear();
    return error;
}

// Copies every byte of `in` to `out`; 0, an errno value or kChangedWhileCopied.
int copyBytes(int in, const struct stat &source, int out)
{
    const long long failAfter = shellTestSeam().failWriteAfter.load();
    std::vector<char> buffer(256 * 1024);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            if (failAfter >= 0 && offset + done >= failAfter)
                return ENOSPC;
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            done += put;
        }
        offset += got;
    }
    // A file that changed size while it was read would be copied torn.
    struct stat after;
    if (::fstat(in, &after) != 0)
        return errno;
    return after.st_size == offset && source.st_size == offset ? 0 : kChangedWhileCopied;
}

// Gives the finished temporary file the target's name; never replaces. 0 or an errno value.
int nameTemp(int fd, const QByteArray &temp, const QByteArray &dst)
{
    if (!temp.isEmpty())
        return placeNoReplace(temp, dst);
    // linkat never replaces; the /proc form needs no privilege, AT_EMPTY_PATH serves where /proc
    // is not mounted.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, AT_FDCWD, dst.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != EEXIST && ::linkat(fd, "", AT_FDCWD, dst.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
}

// Writes the bytes of the open source `in` to a temporary file in the target's folder, with the
// source's mode and times, flushes it and then gives it the target's name without replacing.
// On failure nothing of the copy is left behind. Returns 0, an errno value or
// kChangedWhileCopied; `copy` receives the new file's identity.
int copyThroughTemp(int in, const struct stat &source, const QByteArray &dst, TempKind kind,
                    struct stat *copy)
{
    const QByteArray folder = folderOf(dst);
    Fd out;
    QByteArray temp;
    if (const int error = openTemp(folder, kind, &out, &temp))
        return error;
    // Removes the named temporary file on every way out but success.
    struct TempGuard {
        QByteArray &path;
        ~TempGuard()
        {
            if (!path.isEmpty())
                ::unlink(path.constData());
        }
    } guard{temp};

    if (const int error = copyBytes(in, source, out.get()))
        return error;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::fchmod(out.get(), source.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0 ||
        ::fsync(out.get()) != 0 || ::fstat(out.get(), copy) != 0)
        return errno;
    if (const std::function<void()> *step = shellTestSeam().copyFlushed.load())
        (*step)();
    if (const int error = nameTemp(out.get(), temp, dst))
        return error;
    temp.clear(); // it has its final name now
    syncFolder(folder);
    return 0;
}

CopyOutcome copyInto(const QString &from, const QString &to, const QString &verb)
{
    const QString action = QStringLiteral("cannot %1 %2 to %3: ").arg(verb, quoted(from), quoted(to));
    const QByteArray src = nativePath(from);
    const QByteArray dst = nativePath(to);
    CopyOutcome outcome;
    ShellStatus status = ShellStatus::Done;
    if (const QString problem = limitProblem(dst, &status); !problem.isEmpty()) {
        outcome.result = result(status, action + problem);
        return outcome;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat source;
    if (in.get() < 0 || ::fstat(in.get(), &source) != 0) {
        const int error = errno;
        outcome.result = result(error == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                                action + errorText(error));
        return outcome;
    }
    if (!S_ISREG(source.st_mode)) {
        outcome.result = result(ShellStatus::Failed, action + QStringLiteral("it is not a regular file"));
        return outcome;
    }
    struct stat existing;
    if (::lstat(dst.constData(), &existing) == 0) {
        outcome.result = result(ShellStatus::TargetExists, action + reasonOf(EEXIST));
        return outcome;
    }

    int error = 0;
    bool named = shellTestSeam().forceNamedTemp.load();
    if (!named) {
        error = copyThroughTemp(in.get(), source, dst, TempKind::Unnamed, &outcome.copy);
        // File systems without O_TMPFILE (vfat, network ones) get a named temporary file, and so
        // does an unnamed one that cannot be linked; a taken name or a full disk stays final.
        named = error != 0 && error != EEXIST && error != ENOSPC && error != EDQUOT && error != EIO &&
                error != kChangedWhileCopied;
    }
    if (named)
        error = copyThroughTemp(in.get(), source, dst, TempKind::Named, &outcome.copy);
    if (error == kChangedWhileCopied)
        outcome.result =
            result(ShellStatus::Failed, action + QStringLiteral("the file changed while it was copied"));
    else if (error != 0)
        outcome.result = result(statusOf(error), action + reasonOf(error));
    return outcome;
}

// The device of `path`, or of its nearest existing folder when it does not exist yet.
dev_t deviceOf(QByteArray path)
{
    struct stat st;
    while (::stat(path.constData(), &st) != 0) {
        if (path == "/" || path == ".")
            return 0;
        path = folderOf(path);
    }
    return st.st_dev;
}

// The top folder of the mount holding the absolute `path` on device `device`.
QByteArray mountTopOf(const QByteArray &path, dev_t device)
{
    QByteArray top = folderOf(path);
    struct stat st;
    while (top != "/") {
        const QByteArray parent = folderOf(top);
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

bool makeTrashFolder(const QByteArray &folder)
{
    struct stat st;
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // A link planted in a shared top folder must not redirect the user's files.
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Finds (and makes) the trash for a file on `device`, in the freedesktop trash layout that
// file managers read, so they show and restore what was deleted: the home trash for
// files on its file system, else "$topdir/.Trash/$uid" when the administrator provided a sticky
// ".Trash", else "$topdir/.Trash-$uid". Returns why none could be had, or empty. Qt's
// QFile::moveToTrash is not used: when the home trash cannot be made, Qt 6.4 files the file into
// "files" and "info" below the current folder instead.
QString trashFolderFor(const QByteArray &file, dev_t device, QByteArray *trash)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QByteArray home =
        dataHome.isEmpty() ? QByteArray() : nativePath(QDir::cleanPath(dataHome) + "/Trash");
    if (!home.isEmpty() && deviceOf(home) == device) {
        *trash = home;
        for (const char *sub : {"/files", "/info"}) {
            if (const ShellResult made = makeFolders(QFile::decodeName(home + sub)); !made.ok())
                return made.message;
        }
        return {};
    }
    const QByteArray top = mountTopOf(file, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    struct stat shared;
    const QByteArray sharedTrash = base + "/.Trash";
    QList<QByteArray> candidates;
    if (::lstat(sharedTrash.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0)
        candidates << sharedTrash + '/' + uid;
    candidates << base + "/.Trash-" + uid;
    for (const QByteArray &candidate : std::as_const(candidates)) {
        if (makeTrashFolder(candidate) && makeTrashFolder(candidate + "/files") &&
            makeTrashFolder(candidate + "/info")) {
            *trash = candidate;
            return {};
        }
    }
    return QStringLiteral("no trash folder can be made on its file system");
}

// The name a file gets in the trash: its own, then numbered, cut to leave room for the info
// file's ".trashinfo" ending within the name limit.
QByteArray trashNameFor(const QByteArray &name, int n)
{
    const QByteArray number = n == 0 ? QByteArray() : '.' + QByteArray::number(n);
    const qsizetype dot = name.lastIndexOf('.');
    const bool splits = dot > 0 && name.size() - dot < 32; // a long "extension" is just part of the name
    QByteArray stem = splits ? name.left(dot) : name;
    const QByteArray extension = splits ? name.mid(dot) : QByteArray();
    const qsizetype room =
        kMaxNameBytes - qsizetype(sizeof ".trashinfo" - 1) - number.size() - extension.size();
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 1 && (uchar(stem[cut]) & 0xc0) == 0x80) // keep UTF-8 sequences whole
            --cut;
        stem.truncate(cut);
    }
    return stem + number + extension;
}

} // namespace

ShellResult checkPathLimits(const QString &path)
{
    ShellStatus status = ShellStatus::Done;
    const QString problem = limitProblem(nativePath(path), &status);
    if (problem.isEmpty())
        return result(ShellStatus::Done);
    return result(status, QStringLiteral("cannot use %1: %2").arg(quoted(path), problem));
}

ShellResult renameNoReplace(const QString &from, const QString &to)
{
    // Only a refusal needs its words: the common case builds no message.
    const auto action = [&] {
        return QStringLiteral("cannot rename %1 to %2: ").arg(quoted(from), quoted(to));
    };
    const QByteArray src = nativePath(from);
    const QByteArray dst = nativePath(to);
    struct stat source;
    if (src == dst) {
        if (::lstat(src.constData(), &source) == 0)
            return result(ShellStatus::Unchanged);
        const int error = errno;
        return result(error == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                      action() + errorText(error));
    }
    ShellStatus status = ShellStatus::Done;
    if (const QString problem = limitProblem(dst, &status); !problem.isEmpty())
        return result(status, action() + problem);

    // The common case costs one call; only a refusal is looked into. The call never replaces
    // anything, so trying it first loses nothing.
    const int error = placeNoReplace(src, dst);
    if (error == 0)
        return result(ShellStatus::Done);
    if (::lstat(src.constData(), &source) != 0) {
        const int missing = errno;
        return result(missing == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                      action() + errorText(missing));
    }
    struct stat target;
    if (error == EEXIST && ::lstat(dst.constData(), &target) == 0 && isSameId(source, target))
        return renameSameFile(from, to, src, dst);
    return result(statusOf(error), action() + reasonOf(error));
}

ShellResult renameWithin(const QString &from, const QString &to)
{
    if (shellTestSeam().forceCrossDevice.load() && !sameFile(from, to))
        return result(ShellStatus::CrossDevice);
    return renameNoReplace(from, to);
}

ShellResult copyForMove(const QString &from, const QString &to, struct stat *made)
{
    const CopyOutcome copied = copyInto(from, to, QStringLiteral("move"));
    if (copied.result.ok())
        *made = copied.copy;
    return copied.result;
}

ShellResult moveFile(const QString &from, const QString &to, MoveOptions options)
{
    const QByteArray src = nativePath(from);
    const QByteArray dst = nativePath(to);
    if (ShellResult renamed = renameWithin(from, to); renamed.status != ShellStatus::CrossDevice)
        return renamed;

    const bool keepSource = options.acrossFileSystems == AcrossFileSystems::Copy;
    const CopyOutcome copied =
        copyInto(from, to, keepSource ? QStringLiteral("copy") : QStringLiteral("move"));
    if (!copied.result.ok())
        return copied.result;
    if (keepSource) {
        ShellResult kept = result(ShellStatus::Copied);
        kept.newFile = true;
        return kept;
    }
    if (::unlink(src.constData()) != 0) {
        // One file must not become two: take the copy back, and only the copy.
        const int error = errno;
        struct stat now;
        bool removed = false;
        if (::lstat(dst.constData(), &now) == 0 && isSameId(now, copied.copy))
            removed = ::unlink(dst.constData()) == 0;
        return result(ShellStatus::Failed,
                      QStringLiteral("cannot move %1 to %2: the original cannot be removed (%3); %4")
                          .arg(quoted(from), quoted(to), errorText(error),
                               removed ? QStringLiteral("the copy was removed again")
                                       : QStringLiteral("the copy remains")));
    }
    syncFolder(folderOf(src));
    ShellResult moved = result(ShellStatus::Done);
    moved.newFile = true;
    return moved;
}

ShellResult copyFile(const QString &from, const QString &to)
{
    return copyInto(from, to, QStringLiteral("copy")).result;
}

QString trimToLimits(const QString &path, int reserve)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QString name = path.mid(slash + 1);
    const int folderBytes = int(folder.toUtf8().size());
    if (int(name.toUtf8().size()) + reserve <= kMaxNameBytes &&
        folderBytes + 1 + int(name.toUtf8().size()) + reserve <= kMaxPathBytes)
        return path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString title = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const int fixedBytes = int(extension.toUtf8().size()) + reserve;
    const int room = std::min(kMaxNameBytes - fixedBytes, kMaxPathBytes - folderBytes - 1 - fixedBytes);
    // Whole characters only: a surrogate pair goes as one.
    while (!title.isEmpty() && title.toUtf8().size() > room)
        title.chop(title.size() >= 2 && title.back().isLowSurrogate() ? 2 : 1);
    if (title.isEmpty())
        return {};
    return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + title + extension;
}

int createInUseFile(const QString &path)
{
    return createInUseFile(nativePath(path), 0644);
}

int createInUseFile(const QByteArray &name, unsigned mode)
{
    // A sweep of another process may open the new file before it is locked here and remove it;
    // it removes only what it holds locked itself, so once the lock is ours the name is checked
    // to still lead to this file, and the file made again when it does not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
        if (fd < 0)
            return -1;
        struct stat own;
        struct stat named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 &&
            ::lstat(name.constData(), &named) == 0 && own.st_dev == named.st_dev &&
            own.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int removeStaleFiles(const QString &folder, const std::function<bool(const QString &name)> &isOurs)
{
    const QByteArray native = nativePath(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || !isOurs(name))
            continue;
        const QByteArray path = native + '/' + entry->d_name;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held;
        struct stat named;
        // Only a regular file that nobody holds, still under this name while it is locked here.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

QString uniqueName(const QString &path)
{
    return uniqueName(path, [](const QString &candidate) {
        struct stat st;
        // Only a name that surely exists is taken; any other answer is left to the transfer.
        return ::lstat(nativePath(candidate).constData(), &st) == 0;
    });
}

QString uniqueName(const QString &path, const std::function<bool(const QString &)> &taken)
{
    if (!taken(path))
        return path;

    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();

    // A number already before the extension ("song.3.mp3") counts on; digits only and few
    // enough of them that counting on cannot overflow.
    long long next = 1;
    const qsizetype numberDot = stem.lastIndexOf(QLatin1Char('.'));
    if (numberDot >= 0) {
        const QStringView digits = QStringView(stem).mid(numberDot + 1);
        const bool isNumber =
            !digits.isEmpty() && digits.size() <= 9 && std::all_of(digits.begin(), digits.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        if (isNumber) {
            next = digits.toLongLong() + 1;
            stem.truncate(numberDot);
        }
    }
    // Bounded so that a folder full of numbered names cannot keep the caller forever.
    for (long long n = next; n < next + 100000; ++n) {
        const QString candidate = folder + stem + QLatin1Char('.') + QString::number(n) + extension;
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

ShellResult moveToTrash(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString action = QStringLiteral("cannot move %1 to the trash: ").arg(quoted(path));
    const QByteArray file = nativePath(absolute);
    struct stat st;
    if (::lstat(file.constData(), &st) != 0) {
        const int error = errno;
        return result(error == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                      action + errorText(error));
    }
    QByteArray trash;
    if (const QString problem = trashFolderFor(file, st.st_dev, &trash); !problem.isEmpty())
        return result(ShellStatus::Failed, action + problem);

    const QByteArray info =
        QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(absolute, "/") +
        QByteArrayLiteral("\nDeletionDate=") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
    const QByteArray name = file.mid(file.lastIndexOf('/') + 1);
    for (int n = 0; n < 10000; ++n) {
        const QByteArray trashName = trashNameFor(name, n);
        const QByteArray infoPath = trash + "/info/" + trashName + ".trashinfo";
        const QByteArray target = trash + "/files/" + trashName;
        // The info file, made exclusively, reserves the name for this file.
        Fd fd(::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return result(ShellStatus::Failed, action + errorText(errno));
        }
        if (::write(fd.get(), info.constData(), size_t(info.size())) != info.size()) {
            const int error = errno;
            ::unlink(infoPath.constData());
            return result(ShellStatus::Failed, action + errorText(error));
        }
        fd.reset();
        const int error = placeNoReplace(file, target);
        if (error == 0)
            return result(ShellStatus::Done);
        ::unlink(infoPath.constData());
        if (error != EEXIST)
            return result(ShellStatus::Failed, action + reasonOf(error));
    }
    return result(ShellStatus::Failed,
                  action + QStringLiteral("the trash holds too many files of that name"));
}

ShellResult makeFolders(const QString &path)
{
    const QString action = QStringLiteral("cannot create the folder %1: ").arg(quoted(path));
    const QByteArray folder = nativePath(path);
    if (folder.isEmpty())
        return result(ShellStatus::Failed, action + QStringLiteral("no folder was named"));
    ShellStatus status = ShellStatus::Done;
    if (const QString problem = limitProblem(folder, &status); !problem.isEmpty())
        return result(status, action + problem);
    struct stat st;
    if (::stat(folder.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return result(ShellStatus::Unchanged);
        return result(ShellStatus::TargetExists, action + reasonOf(EEXIST));
    }
    for (qsizetype end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        const QByteArray part = folder.left(end);
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        const int error = errno;
        // An existing folder may answer EEXIST or, when it is not ours to write, EACCES.
        if (::stat(part.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (error == EEXIST)
            return result(ShellStatus::Failed,
                          action + QStringLiteral("%1 is not a folder").arg(quoted(QFile::decodeName(part))));
        return result(statusOf(error), action + errorText(error));
    }
    return result(ShellStatus::Done);
}

ShellResult removeEmptyFolders(const QString &folder, const QString &stopAt)
{
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString stop = QDir::cleanPath(QFileInfo(stopAt).absoluteFilePath());
    const QString stopPrefix = stop.endsWith(QLatin1Char('/')) ? stop : stop + QLatin1Char('/');
    const auto below = [&](const QString &path) {
        return path.startsWith(stopPrefix) && path.size() > stopPrefix.size();
    };
    if (!below(current)) {
        if (current == stop)
            return result(ShellStatus::Unchanged);
        return result(ShellStatus::Failed,
                      QStringLiteral("cannot remove the empty folder %1: it is not inside %2")
                          .arg(quoted(current), quoted(stop)));
    }
    bool removedAny = false;
    for (; below(current); current = QFileInfo(current).path()) {
        if (::rmdir(nativePath(current).constData()) == 0) {
            removedAny = true;
            continue;
        }
        const int error = errno;
        if (error == ENOENT)
            continue; // gone already; its parent may still be empty
        // A folder that holds anything, is no folder, or is a mount point ends the climb.
        if (error == ENOTEMPTY || error == EEXIST || error == ENOTDIR || error == EBUSY)
            break;
        return result(
            ShellStatus::Failed,
            QStringLiteral("cannot remove the empty folder %1: %2").arg(quoted(current), errorText(error)));
    }
    return result(removedAny ? ShellStatus::Done : ShellStatus::Unchanged);
}

std::optional<bool> isReadOnly(const QString &path)
{
    struct stat st;
    if (::stat(nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return (st.st_mode & S_IWUSR) == 0;
}

ShellResult setReadOnly(const QString &path, bool readOnly)
{
    const QString action =
        QStringLiteral("cannot make %1 %2: ")
            .arg(quoted(path), readOnly ? QStringLiteral("read-only") : QStringLiteral("writable"));
    const QByteArray native = nativePath(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int error = errno;
        return result(error == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                      action + errorText(error));
    }
    const mode_t mode = st.st_mode & 07777;
    // Writable gives back the owner's permission only: others never gain access they lacked.
    const mode_t wanted = readOnly ? mode_t(mode & ~mode_t(0222)) : mode_t(mode | S_IWUSR);
    if (wanted == mode)
        return result(ShellStatus::Unchanged);
    if (::chmod(native.constData(), wanted) != 0)
        return result(ShellStatus::Failed, action + errorText(errno));
    return result(ShellStatus::Done);
}

ShellResult removeFileIf(const QString &path, const std::function<bool(const struct stat &)> &isExpected)
{
    const QByteArray native = nativePath(path);
    const QString action = QStringLiteral("cannot remove %1: ").arg(quoted(path));
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        const int error = errno;
        return result(error == ENOENT ? ShellStatus::SourceMissing : ShellStatus::Failed,
                      action + errorText(error));
    }
    if (!S_ISREG(st.st_mode) || !isExpected(st))
        return result(ShellStatus::Failed,
                      action + QStringLiteral("it was changed or replaced since the program made it"));
    if (::unlink(native.constData()) != 0)
        return result(ShellStatus::Failed, action + errorText(errno));
    syncFolder(folderOf(native));
    return result(ShellStatus::Done);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first, second;
    return ::lstat(nativePath(a).constData(), &first) == 0 &&
           ::lstat(nativePath(b).constData(), &second) == 0 && isSameId(first, second);
}

} // namespace platform
