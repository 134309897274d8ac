/*
 * Tests reading CD disc ids and looking up CD records by them. The tests check ids read from CD
 * images against ids computed straight from the images' cue sheets, and check that applying a
 * record writes only the listed tracks of the matching drive. They also run LookupCd end to end
 * against a local HTTP server, through a script database or the built-in MusicBrainz one.
 * CdLookupHooks stand in for the drive reader and the apply step, so LookupCd runs without a real
 * drive and the record it passes on can be checked. FakeDrive, CdTracks and CdServerFixture set up
 * the registry entries, listed files and script database that each test needs.
 */
#include "web/CdLookup.h"

#include "CdImages.h"
#include "CueImage.h"
#include "HttpTestServer.h"
#include "WebTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "web/TagWebDb.h"
#include "web/TagWebSession.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <discid/discid.h>

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

// A drive whose disc cannot be read, registered for one test.
class FakeDrive {
public:
    // The registry assigns and returns a drive letter for the root; the callback it gets returns
    // nullptr, and the tests rely on ReadDiscIds failing for such a drive.
    explicit FakeDrive(const QString &root)
        : m_letter(cdrom::CdDriveRegistry::instance().add(root, [] { return nullptr; }))
    {}
    char letter() const { return m_letter; }

private:
    // Letter the registry handed out for this root.
    char m_letter;
};

// The listed tracks of one audio CD, held like the file list holds them.
class CdTracks {
public:
    // Makes count files named "Track n.cda" under root, numbered from 1, each given the list
    // holder as listed files are. The destructor removes that holder again, so a CdTracks must
    // outlive every use of its files.
    CdTracks(const QString &root, int count)
    {
        for (int n = 1; n <= count; ++n) {
            // ApplyCdRecord keeps this name, so the file name field later reads "Track n" whatever
            // the record says.
            auto *file = new CMediaFile(root + QStringLiteral("/Track %1.cda").arg(n));
            file->AddHolder(CMediaFile::HolderList);
            file->SetCdTrack(n, 180);
            m_files << file;
        }
    }
    ~CdTracks()
    {
        for (CMediaFile *file : m_files)
            file->RemoveHolder(CMediaFile::HolderList);
    }
    // In track order: m_files[i] is track i + 1, which the tests index directly.
    QList<CMediaFile *> m_files;
};

// Builds a track's field map from (row, text) pairs, decoding each literal as UTF-8, e.g.
// track({{FieldTitle, "x"}}) sets only FieldTitle.
TrackPtr track(std::initializer_list<std::pair<uint8_t, const char *>> values)
{
    TrackPtr out(new TrackValues);
    for (const auto &[row, value] : values)
        (*out)[row] = QString::fromUtf8(value);
    return out;
}

// Ten tracks numbered "01" to "10" and titled "Song n". Only track 3 has its own artist, and every
// track carries a file name value that must not reach the files.
TagWebRecord tenTrackRecord()
{
    TagWebRecord record;
    record.m_artist = QStringLiteral("Band");
    record.m_album = QStringLiteral("Album");
    record.m_year = QStringLiteral("1999");
    record.m_genres = {QStringLiteral("Rock"), QStringLiteral("Pop")};
    record.m_joinedGenres = QStringLiteral("Rock/Pop");
    for (int n = 1; n <= 10; ++n) {
        // The rows are created empty and filled afterwards, since track() takes only fixed
        // literals.
        TrackPtr t = track({{FieldTrack, ""}, {FieldTitle, ""}});
        (*t)[FieldTrack] = QString::asprintf("%02i", n);
        (*t)[FieldTitle] = QStringLiteral("Song %1").arg(n);
        if (n == 3)
            (*t)[FieldArtist] = QStringLiteral("Guest");
        (*t)[FieldFileName] = QStringLiteral("not a tag");
        record.m_tracks << t;
    }
    return record;
}

// The offsets a cue sheet gives libdiscid: INDEX 01 of each track, the lead-out after the bin.
std::optional<DiscIds> idsFromCue(const QString &cuePath)
{
    QFile cue(cuePath);
    if (!cue.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(cue.readAll());
    // offsets[0] holds the lead-out and offsets[1..last] the track starts, the layout discid_put
    // takes; 100 slots cover track numbers up to 99.
    int offsets[100] = {};
    int last = 0;
    static const QRegularExpression index(QStringLiteral("INDEX 01 (\\d+):(\\d+):(\\d+)"));
    for (auto it = index.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // MM:SS:FF becomes frames at 75 per second plus the 150-frame pregap, e.g. INDEX 01
        // 00:02:00 gives 150 + 2 * 75 + 0 = 300.
        offsets[++last] =
            150 + (m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 75 + m.captured(3).toInt();
    }
    // Swaps the last four characters of the cue path for ".bin", so the path must end in a
    // four-character extension such as ".cue".
    const QString bin = cuePath.left(cuePath.size() - 4) + QStringLiteral(".bin");
    // The lead-out follows the last raw 2352-byte sector, e.g. a 1,326,528-byte bin holds 564
    // sectors, giving 150 + 564 = 714.
    offsets[0] = 150 + int(QFileInfo(bin).size() / 2352);
    DiscId *disc = discid_new();
    // discid_put returns zero when it refuses the table; the handle is freed on both paths.
    if (!discid_put(disc, 1, last, offsets)) {
        discid_free(disc);
        return std::nullopt;
    }
    // The third member stays empty; the image test compares only the disc id and the freedb id.
    DiscIds ids{QString::fromLatin1(discid_get_id(disc)), QString::fromLatin1(discid_get_freedb_id(disc)), QString()};
    discid_free(disc);
    return ids;
}

// A picture large and busy enough to pass for a cover.
QByteArray noisyPicture()
{
    // Each pixel's colour is computed from x and y, so the same PNG bytes come out on every run;
    // the image is encoded into memory, not a file.
    QImage image(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Members are built in declaration order, so the server exists and has its URL before the
// constructor writes the script.
struct CdServerFixture {
    QuickMachines quick;
    HttpTestServer server;
    TempDir dir;
    TagWebDbSourceList list;

    CdServerFixture()
    {
        // The script is written with the server's base URL, so its requests go to this test
        // server.
        dir.write(QStringLiteral("cd.js"), fixtureScript(QStringLiteral("cd.js"), server.url(QString())));
        // Only the script file: it is the first database, as when the built-in one offers none.
        list.RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.path(QStringLiteral("cd.js")));
    }
};

} // namespace

TEST(CdLookup, ImageDiscIdEqualsTheOneOfTheCueOffsets)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no python3 to make the CD images";
    for (const char *name : {"plain", "offset", "data"}) {
        SCOPED_TRACE(name);
        const QString cue = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
        // addDrive returns 0 when it cannot register the image.
        const char letter = cueimage::addDrive(cue);
        ASSERT_NE(letter, 0);
        // Reads through the registry's root for the letter, the same path a real drive takes.
        const std::optional<DiscIds> ids = ReadDiscIds(cdrom::CdDriveRegistry::instance().rootOf(letter));
        const std::optional<DiscIds> expected = idsFromCue(cue);
        ASSERT_TRUE(ids);
        ASSERT_TRUE(expected);
        EXPECT_EQ(ids->discId, expected->discId);
        EXPECT_EQ(ids->freedbId, expected->freedbId);
        EXPECT_EQ(ids->freedbId.size(), 8);
        EXPECT_EQ(ids->discId.size(), 28);
    }
}

// Ids come neither from an empty table of contents nor from an unreadable or unregistered drive.
TEST(CdLookup, TocsLibdiscidRefusesGiveNoIds)
{
    cdrom::Toc noTracks;
    EXPECT_FALSE(DiscIdsFromToc(noTracks));
    cdrom::Toc missingLeadOut;
    missingLeadOut.first = 1;
    missingLeadOut.last = 2;
    missingLeadOut.entries = {{0, 0, 1}, {0, 300, 1}};
    EXPECT_FALSE(DiscIdsFromToc(missingLeadOut));
    EXPECT_FALSE(ReadDiscIds(QStringLiteral("/no/such/drive")));
    FakeDrive unreadable(QStringLiteral("/cd-unreadable"));
    EXPECT_FALSE(ReadDiscIds(QStringLiteral("/cd-unreadable")));
}

// The record has 10 tracks and drive D has 12, so tracks 11 and 12 get the album fields but an
// empty title. The list puts drive E's files first, and the root carries a trailing slash.
TEST(CdLookup, ApplyCdRecordWritesTheDrivesTracks)
{
    FakeDrive d(QStringLiteral("/cd-d")), e(QStringLiteral("/cd-e"));
    CdTracks onD(QStringLiteral("/cd-d"), 12);
    CdTracks onE(QStringLiteral("/cd-e"), 2);
    QList<CMediaFile *> listed = onE.m_files + onD.m_files;
    // CSmartBuffer() passes no picture.
    EXPECT_TRUE(ApplyCdRecord(QStringLiteral("/cd-d/"), tenTrackRecord(), CSmartBuffer(), listed));

    struct Case {
        int track;
        const char *title;
        const char *artist;
    };
    // Track 3 takes its own artist, the others the album artist; 11 and 12 lie past the record's
    // tracks.
    const Case cases[] = {
        {1, "Song 1", "Band"}, {3, "Song 3", "Guest"}, {10, "Song 10", "Band"},
        {11, "", "Band"},      {12, "", "Band"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.track);
        CMediaFile *file = onD.m_files[c.track - 1];
        EXPECT_EQ(file->GetField(FieldTitle), QString::fromUtf8(c.title));
        EXPECT_EQ(file->GetField(FieldArtist), QString::fromUtf8(c.artist));
        EXPECT_EQ(file->GetField(FieldAlbum), QStringLiteral("Album"));
        EXPECT_EQ(file->GetField(FieldGenre), QStringLiteral("Rock/Pop"));
        EXPECT_EQ(file->GetField(FieldYear), QStringLiteral("1999"));
        EXPECT_EQ(file->GetField(FieldFileName), QStringLiteral("Track %1").arg(c.track)) << "not a tag";
        EXPECT_EQ(file->GetField(FieldTrack), QString::asprintf("%02i", c.track));
    }
    // Files under another root must stay untouched even though they are in the same list.
    for (CMediaFile *file : onE.m_files) {
        EXPECT_TRUE(file->GetField(FieldAlbum).isEmpty()) << "a track of the other drive";
        EXPECT_TRUE(file->GetField(FieldTitle).isEmpty());
    }
}

// The server's answer names two tracks and a cover on the same server; the drive lists three
// tracks, so track 3 gets the album but no title.
TEST(CdLookup, RecordFromTheServerNamesTheCdTracks)
{
    CdServerFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.server.setRoute("/cover.jpg", textRoute(noisyPicture(), "image/png"));
    f.server.setRoute("/disc",
                      textRoute("artist: Band\nalbum: From Disc\ngenre: Rock\npicurl: " +
                                    f.server.url(QStringLiteral("/cover.jpg")).toUtf8() +
                                    "\ntracks: {\n1: {\ntitle: First\n}\n2: {\ntitle: Second\nartist: "
                                    "Guest\n}\n}\n",
                                "text/plain"));
    FakeDrive drive(QStringLiteral("/cd-server"));
    CdTracks tracks(QStringLiteral("/cd-server"), 3);
    CdLookupHooks hooks;
    hooks.sources = &f.list;
    // The reader is replaced, so no drive is read; these ids must appear in the query the script
    // sends.
    hooks.readIds = [](const QString &) {
        return std::optional<DiscIds>(
            DiscIds{QStringLiteral("XzPS7vW.HPHsYemQh0HBUGr8vuU-"), QStringLiteral("b00f120d"), QString()});
    };
    int applied = 0;
    hooks.apply = [&](const QString &root, const TagWebRecord &record, const CSmartBuffer &picture) {
        ++applied;
        EXPECT_FALSE(picture.isEmpty()) << "the record's picture was downloaded";
        ApplyCdRecord(root, record, picture, tracks.m_files);
    };
    // kMsgCdInfoDownloaded is expected only after the record reached apply exactly once.
    EXPECT_EQ(LookupCd(QStringLiteral("/cd-server"), hooks), kMsgCdInfoDownloaded);
    EXPECT_EQ(applied, 1);
    // QList::value gives an empty request when none was logged, so the checks below fail instead
    // of indexing out of range.
    const QByteArray target = f.server.requests().value(0).target;
    EXPECT_TRUE(target.contains("freedb=b00f120d")) << target.toStdString();
    EXPECT_TRUE(target.contains("id=XzPS7vW.HPHsYemQh0HBUGr8vuU-")) << target.toStdString();
    EXPECT_EQ(tracks.m_files[0]->GetField(FieldTitle), QStringLiteral("First"));
    EXPECT_EQ(tracks.m_files[1]->GetField(FieldTitle), QStringLiteral("Second"));
    EXPECT_EQ(tracks.m_files[1]->GetField(FieldArtist), QStringLiteral("Guest"));
    EXPECT_EQ(tracks.m_files[2]->GetField(FieldAlbum), QStringLiteral("From Disc"));
    EXPECT_TRUE(tracks.m_files[2]->GetField(FieldTitle).isEmpty());
}

// The record's picture address comes from the lookup script: Get CD Info fetches it only where the
// script's own requests may go. The script's service counts as public here, the picture's server
// is this computer.
TEST(CdLookup, TheRecordsPictureGoesOnlyWhereTheScriptMayReach)
{
    // The same lookup runs with local targets refused, then allowed. The picture on the second
    // server is fetched only when allowed, while the record is applied either way.
    for (const bool localAllowed : {false, true}) {
        SCOPED_TRACE(localAllowed ? "local addresses allowed" : "local addresses not allowed");
        CdServerFixture f;
        HttpTestServer inside;
        ASSERT_TRUE(f.server.startError().isEmpty());
        ASSERT_TRUE(inside.startError().isEmpty());
        PublicServer service(f.server);
        *f.quick.localTargets = localAllowed;
        inside.setRoute("/cover.jpg", textRoute(noisyPicture(), "image/png"));
        f.server.setRoute("/disc", textRoute("artist: Band\nalbum: From Disc\npicurl: " +
                                                 inside.url(QStringLiteral("/cover.jpg")).toUtf8() +
                                                 "\ntracks: {\n1: {\ntitle: First\n}\n}\n",
                                             "text/plain"));
        CdLookupHooks hooks;
        hooks.sources = &f.list;
        hooks.readIds = [](const QString &) {
            return std::optional<DiscIds>(
                DiscIds{QStringLiteral("XzPS7vW.HPHsYemQh0HBUGr8vuU-"), QString(), QString()});
        };
        bool gotPicture = false;
        QString album;
        hooks.apply = [&](const QString &, const TagWebRecord &record, const CSmartBuffer &picture) {
            gotPicture = !picture.isEmpty();
            album = record.m_album;
        };
        EXPECT_EQ(LookupCd(QStringLiteral("/cd-reach"), hooks), kMsgCdInfoDownloaded);
        EXPECT_EQ(album, QStringLiteral("From Disc")) << "the record itself is kept";
        EXPECT_EQ(gotPicture, localAllowed);
        // A hit count of 0 shows the refused picture was never requested at all, not fetched and
        // then dropped.
        EXPECT_EQ(inside.hits("/cover.jpg"), localAllowed ? 1 : 0);
    }
}

// Three failures must each answer kMsgCdInfoFailed without calling apply: no ids, a "notfound"
// answer and an empty answer.
TEST(CdLookup, FailuresAnswerFailed)
{
    CdServerFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.server.setRoute("/disc", textRoute("notfound", "text/plain"));
    int applied = 0;
    CdLookupHooks hooks;
    hooks.sources = &f.list;
    hooks.apply = [&](const QString &, const TagWebRecord &, const CSmartBuffer &) { ++applied; };
    hooks.readIds = [](const QString &) { return std::optional<DiscIds>(); };
    EXPECT_EQ(LookupCd(QStringLiteral("/cd-x"), hooks), kMsgCdInfoFailed) << "the reader failed";
    // No hit: the lookup stops before reaching the script's server when no ids come back.
    EXPECT_EQ(f.server.hits("/disc"), 0);
    hooks.readIds = [](const QString &) {
        return std::optional<DiscIds>(DiscIds{QStringLiteral("id"), QStringLiteral("0000000a"), QString()});
    };
    EXPECT_EQ(LookupCd(QStringLiteral("/cd-x"), hooks), kMsgCdInfoFailed) << "the script answered -101";
    EXPECT_EQ(f.server.hits("/disc"), 1);
    f.server.setRoute("/disc", textRoute("", "text/plain"));
    EXPECT_EQ(LookupCd(QStringLiteral("/cd-x"), hooks), kMsgCdInfoFailed) << "the script answered -102";
    EXPECT_EQ(applied, 0);
}

TEST(TagWebSession, PicturesComeOnlyFromWebAddresses)
{
    TagWebSession session;
    session.m_record.m_picUrl = QStringLiteral("file://") + fixturePath(QStringLiteral("cover.jpg"));
    EXPECT_FALSE(session.DownloadPicture());
    EXPECT_TRUE(session.m_picture.isEmpty());
    session.m_record.m_picUrl = fixturePath(QStringLiteral("cover.jpg"));
    EXPECT_FALSE(session.DownloadPicture());
}

// Get CD Info with the built-in database: the disc id of a CD image goes to MusicBrainz, and the
// tracks of the release's medium with that disc name the listed tracks.
TEST(CdLookup, MusicBrainzNamesTheTracksOfACdImageByItsDiscId)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "no python3 to make the CD images";
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    PublicServicesOn services(server);
    TempDir dir;
    TagWebDbSourceList list;
    // The folder is never created, so the list holds no script database and the built-in one does
    // the lookup.
    list.ScanScriptFolder(dir.path(QStringLiteral("no-scripts")));

    const char letter = cueimage::addDrive(folder + QStringLiteral("/plain.cue"));
    ASSERT_NE(letter, 0);
    const QString root = cdrom::CdDriveRegistry::instance().rootOf(letter);
    const std::optional<DiscIds> ids = ReadDiscIds(root);
    ASSERT_TRUE(ids);
    // The discid route is keyed by the id read from the image, so the answer matches whatever id
    // the image yields.
    server.setRoute("/ws/2/discid/" + ids->discId.toLatin1(),
                    textRoute(serviceAnswer("mb-discid.json", ids->discId), "application/json"));
    server.setRoute("/caa/release/4c5d6e7f-8a9b-4c0d-9e1f-2a3b4c5d6e04/front",
                    textRoute(noisyPicture(), "image/png"));

    // Three listed tracks for the three tracks the answer's matching medium is expected to name.
    CdTracks tracks(root, 3);
    CdLookupHooks hooks;
    hooks.sources = &list;
    hooks.apply = [&](const QString &drive, const TagWebRecord &record, const CSmartBuffer &picture) {
        EXPECT_FALSE(picture.isEmpty()) << "the front cover";
        ApplyCdRecord(drive, record, picture, tracks.m_files);
    };
    EXPECT_EQ(LookupCd(root, hooks), kMsgCdInfoDownloaded);

    const QStringList titles{"Two Seconds", "Half Past", "Three Seconds"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        CMediaFile *file = tracks.m_files[n];
        EXPECT_EQ(file->GetField(FieldTitle), titles[n]) << "the second disc's tracks, not the first's";
        EXPECT_EQ(file->GetField(FieldTrack), QString::asprintf("%02i", n + 1));
        EXPECT_EQ(file->GetField(FieldAlbum), QStringLiteral("Small Hours"));
        EXPECT_EQ(file->GetField(FieldYear), QStringLiteral("1998"));
        EXPECT_EQ(file->GetField(FieldGenre), QStringLiteral("Ambient"));
    }
    EXPECT_EQ(tracks.m_files[0]->GetField(FieldArtist), QStringLiteral("Orla Brenn"));
    EXPECT_EQ(tracks.m_files[1]->GetField(FieldArtist), QStringLiteral("Orla Brenn with Ivo Stray"));
    // The first logged request is the disc id query; it must ask for JSON and include recordings.
    const QList<LoggedRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests[0].target.contains("fmt=json")) << requests[0].target.toStdString();
    EXPECT_TRUE(requests[0].target.contains("inc=recordings")) << requests[0].target.toStdString();
    // The table of contents goes along: three tracks from sector 150, the lead-out at 714.
    EXPECT_EQ(ids->toc, QStringLiteral("1 3 714 150 300 488"));
    // Spaces in the table of contents are sent percent-encoded as %20.
    EXPECT_TRUE(requests[0].target.contains("toc=1%203%20714%20150%20300%20488")) << requests[0].target.toStdString();

    // A disc id MusicBrainz does not know: the releases with a disc of the same layout, and of
    // those the disc with as many tracks.
    CdTracks others(root, 3);
    // An unknown id with the image's real freedb id and table of contents; the lambda captures ids
    // by reference, which stays valid for the rest of the test.
    hooks.readIds = [&ids](const QString &) {
        return std::optional<DiscIds>(DiscIds{QStringLiteral("Unknown0Disc0Id00000000000-"), ids->freedbId, ids->toc});
    };
    server.setRoute("/ws/2/discid/Unknown0Disc0Id00000000000-",
                    textRoute(serviceAnswer("mb-discid-toc.json"), "application/json"));
    // A fresh track list, so titles written by the first lookup cannot make this one pass.
    hooks.apply = [&](const QString &drive, const TagWebRecord &record, const CSmartBuffer &picture) {
        ApplyCdRecord(drive, record, picture, others.m_files);
    };
    EXPECT_EQ(LookupCd(root, hooks), kMsgCdInfoDownloaded);
    EXPECT_EQ(others.m_files[0]->GetField(FieldTitle), QStringLiteral("Ferry One"));
    EXPECT_EQ(others.m_files[2]->GetField(FieldTitle), QStringLiteral("Ferry Three"));
    EXPECT_EQ(others.m_files[2]->GetField(FieldAlbum), QStringLiteral("Late Ferries"));
}
