// A save that writes a new file in the old one's place keeps what the user set on the old one:
// its permissions, its group, its access list and its extended attributes, as a user's own tools
// (chgrp, chmod, setfacl, setfattr) set them and read them back. The saves run as a user who is
// no root (when the suite runs as root, a child of the suite becomes one), since root keeps
// everything by privilege.
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "SaveTestSupport.h"
#include "TagTestSupport.h"
#include "fields/Fields.h"

#include <QCoreApplication>
#include <QProcess>

#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Who the child becomes when the suite runs as root: a user with a primary group and one more.
constexpr uid_t kUser = 4321;
constexpr gid_t kPrimaryGroup = 4322;
constexpr gid_t kOtherGroup = 4323;

struct Family {
    const char *name;
    const char *fixture;
    const char *as;
};

const Family kFamilies[] = {
    {"Mpeg", "tagged.mp3", "a.mp3"},
    {"Flac", "tagged.flac", "b.flac"},
    {"OggVorbis", "tagged.ogg", "c.ogg"},
    {"Matroska", "tagged.mka", "d.mka"},
};

// A comment that outgrows any room a tag keeps: the save writes a whole new file.
QString grownComment()
{
    return QString(4200, QLatin1Char('g'));
}

QString onDiskComment(const QString &path)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    return opened ? field(*file, FieldComment) : QStringLiteral("<unreadable>");
}

// A tool's output, or nothing when it failed.
std::optional<QString> tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The file's access list as getfacl prints it, without its header.
QString accessList(const QString &path)
{
    return tool(QStringLiteral("getfacl"),
                {QStringLiteral("--omit-header"), QStringLiteral("--numeric"), path})
        .value_or(QStringLiteral("<getfacl failed>"));
}

QString attribute(const QString &path, const QString &name)
{
    return tool(QStringLiteral("getfattr"),
                {QStringLiteral("--only-values"), QStringLiteral("-n"), name, path})
        .value_or(QStringLiteral("<none>"));
}

// A group the user is in besides the primary one; 0 when there is none.
gid_t otherGroupOfThisUser()
{
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != ::getegid() && groups[i] != 0)
            return groups[i];
    }
    return 0;
}

} // namespace

// Run only as the child of the test below: saves every file of the folder with a grown comment.
TEST(SaveKeepsAccessChild, DISABLED_SaveEveryFile)
{
    const QString folder = qEnvironmentVariable("PLINTOR_KEEPS_DIR");
    ASSERT_FALSE(folder.isEmpty());
    Upstairs up;
    for (const Family &f : kFamilies) {
        SCOPED_TRACE(f.name);
        const QString path = folder + QLatin1Char('/') + QLatin1String(f.as);
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead)) << "uid " << ::geteuid();
        file->SetField(FieldComment, grownComment());
        EXPECT_TRUE(file->SaveChanges(true)) << qPrintable(backEnd(*file)->lastError());
        forget(file);
    }
    EXPECT_EQ(up.errors.count(215), 0);
}

TEST(SaveKeepsAccess, PermissionsGroupAccessListAndAttributesOfTheOldFile)
{
    if (!tool(QStringLiteral("setfacl"), {QStringLiteral("--version")}) ||
        !tool(QStringLiteral("setfattr"), {QStringLiteral("--version")}))
        GTEST_SKIP() << "setfacl and setfattr are missing (scripts/setup installs acl and attr)";
    const bool root = ::geteuid() == 0;
    const gid_t group = root ? kOtherGroup : otherGroupOfThisUser();
    FastTempDir dir;
    // Two folders: in "plain" the files carry a list of their own; "inherits" gives new files a
    // list of its own, which the saved files, made before it and without one, must not take on.
    const QString plain = dir.path(QStringLiteral("plain"));
    const QString inherits = dir.path(QStringLiteral("inherits"));
    ASSERT_TRUE(QDir().mkpath(plain));
    ASSERT_TRUE(QDir().mkpath(inherits));
    QStringList paths;
    for (const QString &folder : {plain, inherits}) {
        for (const Family &f : kFamilies) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(f.as);
            ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(f.fixture)), path));
            paths << path;
        }
    }
    bool attributes = true;
    for (const QString &path : paths) {
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::chmod(native.constData(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(native.constData(), kUser, group), 0);
        } else if (group != 0) {
            ASSERT_EQ(::chown(native.constData(), uid_t(-1), group), 0);
        }
        attributes = attributes && tool(QStringLiteral("setfattr"),
                                        {QStringLiteral("-n"), QStringLiteral("user.origin"),
                                         QStringLiteral("-v"), QStringLiteral("ripped-2019"), path});
        if (path.startsWith(plain)) {
            ASSERT_TRUE(
                tool(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:4444:rw"), path}))
                << "this file system takes no access lists";
        }
    }
    ASSERT_TRUE(tool(QStringLiteral("setfacl"),
                     {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:4445:rwx"), inherits}));
    if (root) {
        // The folders are the user's, the way to them open.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const QString &folder : {plain, inherits}) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kUser, kPrimaryGroup), 0);
        }
    }
    struct Before {
        QString path;
        mode_t mode;
        QString accessList;
    };
    std::vector<Before> before;
    for (const QString &path : paths) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        before.push_back({path, st.st_mode & 07777, accessList(path)});
    }

    for (const QString &folder : {plain, inherits}) {
        ProgramOptions options;
        options.environment = {{QStringLiteral("PLINTOR_KEEPS_DIR"), folder}};
        if (root) {
            options.inChild = [] {
                const gid_t groups[] = {kPrimaryGroup, kOtherGroup};
                if (::setgroups(2, groups) != 0 || ::setgid(kPrimaryGroup) != 0 || ::setuid(kUser) != 0)
                    ::_exit(97);
            };
        }
        const ProgramResult child =
            runProgram(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=SaveKeepsAccessChild.DISABLED_SaveEveryFile")},
                       options);
        const QByteArray said = child.out + child.err;
        ASSERT_TRUE(child.succeeded()) << said.constData();
        ASSERT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
    }

    for (const auto &[path, mode, listBefore] : before) {
        SCOPED_TRACE(qPrintable(path));
        EXPECT_EQ(onDiskComment(path), grownComment()) << "the file was not saved";
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, kUser);
        }
        if (group != 0) {
            EXPECT_EQ(st.st_gid, group);
        }
        EXPECT_EQ(accessList(path).toStdString(), listBefore.toStdString());
        if (attributes) {
            EXPECT_EQ(attribute(path, QStringLiteral("user.origin")).toStdString(), "ripped-2019");
        }
    }
    if (group == 0)
        GTEST_LOG_(INFO) << "this user is in no second group: the group part was left out";
    if (!attributes)
        GTEST_LOG_(INFO) << "this file system takes no user attributes: that part was left out";
}
