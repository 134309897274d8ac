/*
 * Tests CCdAudioDrive, which reads a disc's audio tracks, on drives registered in CdDriveRegistry
 * under a letter. A drive is backed either by a cue sheet and bin image opened through cueimage,
 * or by a MemoryCdDevice whose shared MemoryCdState sets the table of contents, can fail one
 * sector or the TOC read, and counts opens, handles, TOC reads and tray lock changes. Image tests
 * compare tracks read in blocks of up to 13 sectors of 2352 bytes with the image, and check that
 * sheets libcdio mishandles read as a corrected sheet or are refused.
 */
#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include "CdImages.h"
#include "CueImage.h"
#include "MemoryCdDevice.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using cdrom::CdDriveRegistry;

// A drive registered for one test (each test runs in a process of its own).
class RegisteredDrive {
public:
    explicit RegisteredDrive(const QString &cuePath)
        : m_letter(cueimage::addDrive(cuePath))
    {}
    // The factory lambda holds a copy of the shared_ptr, so every MemoryCdDevice the registry
    // makes for this letter reports into the one state the test inspects.
    explicit RegisteredDrive(std::shared_ptr<MemoryCdState> state)
        : m_letter(CdDriveRegistry::instance().add(
              QStringLiteral("/memory-cd"), [state] { return std::make_unique<MemoryCdDevice>(state); }))
    {}
    char letter() const { return m_letter; }

private:
    char m_letter;
};

// Sector bounds of a track, end exclusive: plain track 2 runs from 150 to 338, 188 sectors, and
// GetTrackSeconds reports 188 / 75 = 2 whole seconds.
struct Track {
    int number;
    int32_t start;
    int32_t end;
    bool audio;
};

// first is the disc's first track number; each image holds three tracks, so LastTrack is first +
// 2.
struct ImageCase {
    const char *name;
    int first;
    std::vector<Track> tracks;
};

// Reads a whole opened track, checking the block sizes and the progress on the way.
QByteArray readTrack(CCdAudioDrive &drive, int32_t sectors)
{
    QByteArray bytes;
    std::unique_ptr<uint8_t[]> block;
    // Right after OpenTrack nothing has been read, so progress must be exactly 0.
    float lastProgress = drive.GetProgress();
    EXPECT_FLOAT_EQ(lastProgress, 0.0f);
    int32_t left = sectors;
    // ReadNext hands over a block and returns its byte count, 0 at the end of the track and a
    // negative number on failure, which stops the loop with the rest counted as unread.
    for (int n; (n = drive.ReadNext(&block)) != 0;) {
        if (n < 0) {
            ADD_FAILURE() << "read failed with " << left << " sectors left";
            break;
        }
        // Every block is 13 sectors but the last: a 150-sector track reads as eleven blocks of 13
        // (143 sectors) and one of 7.
        const int32_t expected = std::min<int32_t>(13, left);
        EXPECT_EQ(n, expected * 2352);
        left -= expected;
        bytes.append(reinterpret_cast<const char *>(block.get()), n);
        EXPECT_GT(drive.GetProgress(), lastProgress);
        lastProgress = drive.GetProgress();
    }
    EXPECT_EQ(left, 0);
    // A track with sectors ends at progress 1; one with none never enters the loop and stays at 0.
    EXPECT_FLOAT_EQ(lastProgress, sectors ? 1.0f : 0.0f);
    EXPECT_EQ(drive.ReadNext(&block), 0) << "the end stays the end";
    return bytes;
}

TEST(CdAudioDriveImage, ReadsEveryAudioTrackBitExactAndRefusesData)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    // "offset" starts its first track 75 sectors into the image, "first3" numbers its tracks from
    // 3, and "data" makes the third track data, which OpenTrack refuses with 0 bytes.
    const ImageCase cases[] = {
        {"plain", 1, {{1, 0, 150, true}, {2, 150, 338, true}, {3, 338, 564, true}}},
        {"offset", 1, {{1, 75, 225, true}, {2, 225, 413, true}, {3, 413, 639, true}}},
        {"first3", 3, {{3, 0, 150, true}, {4, 150, 338, true}, {5, 338, 564, true}}},
        {"flags", 1, {{1, 0, 150, true}, {2, 150, 338, true}, {3, 338, 564, true}}},
        {"data", 1, {{1, 0, 150, true}, {2, 150, 338, true}, {3, 338, 564, false}}},
    };
    for (const ImageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cue = folder + QLatin1Char('/') + QLatin1String(c.name) + QLatin1String(".cue");
        QFile bin(folder + QLatin1Char('/') + QLatin1String(c.name) + QLatin1String(".bin"));
        ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
        const QByteArray image = bin.readAll();
        RegisteredDrive registered(cue);
        CCdAudioDrive drive;
        ASSERT_TRUE(drive.Open(registered.letter()));
        EXPECT_EQ(drive.FirstTrack(), c.first);
        EXPECT_EQ(drive.LastTrack(), c.first + 2);
        EXPECT_TRUE(drive.HasAudioTracks());
        for (const Track &t : c.tracks) {
            SCOPED_TRACE(t.number);
            int32_t start = -1;
            int32_t end = -1;
            ASSERT_TRUE(drive.GetTrackSectors(t.number, &start, &end));
            EXPECT_EQ(start, t.start);
            EXPECT_EQ(end, t.end);
            EXPECT_EQ(drive.GetTrackSeconds(t.number), (t.end - t.start) / 75);
            const int64_t bytes = drive.OpenTrack(registered.letter(), t.number);
            if (!t.audio) {
                EXPECT_EQ(bytes, 0);
                continue;
            }
            ASSERT_EQ(bytes, int64_t(t.end - t.start) * 2352);
            const QByteArray read = readTrack(drive, t.end - t.start);
            ASSERT_EQ(read.size(), bytes);
            EXPECT_TRUE(read == image.mid(qsizetype(t.start) * 2352, qsizetype(bytes)));
            // The pattern names the absolute sector: the read came from the right place.
            EXPECT_EQ(reinterpret_cast<const int16_t *>(read.constData())[0], t.start);
        }
        // Track numbers just past either end of the disc are refused with 0 bytes.
        EXPECT_EQ(drive.OpenTrack(registered.letter(), c.first + 3), 0) << "no such track";
        EXPECT_EQ(drive.OpenTrack(registered.letter(), c.first - 1), 0) << "no such track";
    }
}

TEST(CdAudioDriveImage, MalformedCueSheetIsRefusedWithoutEndingTheProgram)
{
    TempDir dir;
    // An unparsable index time, a non-numeric track number, an unknown track type and an unknown
    // flag: Open must fail and return, leaving the process running.
    const QString cue =
        dir.write(QStringLiteral("bad.cue"), "FILE \"bad.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 xx:yy\n"
                                             "  TRACK 0A WRONG\n  FLAGS NONSENSE\n");
    dir.write(QStringLiteral("bad.bin"), QByteArray(2352 * 4, '\0'));
    RegisteredDrive registered(cue);
    CCdAudioDrive drive;
    EXPECT_FALSE(drive.Open(registered.letter()));
    EXPECT_FALSE(drive.HasAudioTracks()) << "the drive stays closed";
}

// What an image holds as a device reads it: its table of contents and every sector.
struct ImageRead {
    // opened and tocRead record how far readImage got, so two reads that stop at the same step
    // still compare equal; each toc entry is (control, lsn, session).
    bool opened = false;
    bool tocRead = false;
    std::vector<std::tuple<uint8_t, int32_t, int>> toc;
    QByteArray sectors;
    bool operator==(const ImageRead &o) const
    {
        return opened == o.opened && tocRead == o.tocRead && toc == o.toc && sectors == o.sectors;
    }
};

ImageRead readImage(const QString &cue, int sectors)
{
    ImageRead read;
    std::unique_ptr<cdrom::CdDevice> device = cueimage::open(cue);
    read.opened = device != nullptr;
    cdrom::Toc toc;
    // tocRead is assigned only when a device exists; a missing device or a failed TOC read returns
    // with the later fields left empty.
    if (!device || !(read.tocRead = device->readToc(&toc)))
        return read;
    for (const cdrom::TocEntry &e : toc.entries)
        read.toc.emplace_back(e.control, e.lsn, e.session);
    read.sectors = QByteArray(sectors * cdrom::SectorBytes, '\0');
    EXPECT_TRUE(device->readAudio(0, sectors, reinterpret_cast<uint8_t *>(read.sectors.data())));
    return read;
}

TEST(CdAudioDriveImage, LinesWhoseCopiesLibcdioLosesChangeNothingTheImageHolds)
{
    // libcdio loses its copy of a FILE line that no track follows, and of a CATALOG or a track's
    // ISRC given again (tests/sanitizers sees the leak); the image reads as the sheet without
    // those lines, through the copy of the sheet it is given, which goes with the device.
    TempDir dir;
    TempDir temp;
    // TMPDIR points at an empty folder of its own, so any copy of the sheet made while opening
    // lands where the test can check it is gone once readImage's device is destroyed.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    constexpr int kSectors = 200;
    QByteArray bin(kSectors * cdrom::SectorBytes, '\0');
    // Each byte depends on its offset and its sector number, so a read from the wrong place
    // returns different bytes.
    for (qsizetype i = 0; i < bin.size(); ++i)
        bin[i] = char(i * 13 + i / 2352);
    dir.write(QStringLiteral("disc.cdt"), QByteArray(40, '\x80'));
    const QByteArray tracks = "  TRACK 01 AUDIO\n    FLAGS PRE\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    INDEX 01 00:02:10\n";
    const QByteArray file = "FILE \"disc.bin\" BINARY\n";
    // "REM " plus 4091 characters is 4095 with no newline, so the FILE text that follows lands in
    // a second piece of the same line; the matching sheet ends the remark with a newline instead.
    const QByteArray longRemark = "REM " + QByteArray(4091, 'r'); // fills libcdio's line buffer
    struct Case {
        const char *what;
        QByteArray sheet;
        QByteArray same; // the sheet read the same, whose lines libcdio loses nothing of
    };
    const Case cases[] = {
        {"a FILE line after the last track", file + tracks + "FILE \"more.bin\" WAVE\n", file + tracks},
        {"a FILE line before another", "FILE \"first.bin\" BINARY\n" + file + tracks, file + tracks},
        {"a FILE line and no track", file, file},
        {"CATALOG twice", "CATALOG 0000000000000\nCATALOG 1234567890123\n" + file + tracks,
         "CATALOG 1234567890123\n" + file + tracks},
        {"a track's ISRC twice",
         file + "  TRACK 01 AUDIO\n    ISRC AAAAA0000001\n    ISRC BBBBB0000002\n" + tracks.mid(16),
         file + "  TRACK 01 AUDIO\n    ISRC BBBBB0000002\n" + tracks.mid(16)},
        {"a CD-TEXT file named beside the sheet", "CDTEXTFILE \"disc.cdt\"\n" + file + tracks + file,
         "CDTEXTFILE \"disc.cdt\"\n" + file + tracks},
        {"a FILE line in the second piece of a long line", longRemark + "FILE \"x.bin\"\n" + file + tracks,
         longRemark + "\n" + file + tracks},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(QStringLiteral("same.bin"), bin);
        const ImageRead expected = readImage(dir.write(QStringLiteral("same.cue"), c.same), kSectors);
        dir.write(QStringLiteral("disc.bin"), bin);
        const QString cue = dir.write(QStringLiteral("disc.cue"), c.sheet);
        // The sheet with the troublesome lines must read exactly as the reference, table of
        // contents and sectors alike, and leave nothing in TMPDIR.
        EXPECT_EQ(readImage(cue, kSectors), expected);
        EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "the sheet's copy outlived its device";
        // Named from the working folder, as a shell names it.
        const QString workingFolder = QDir::currentPath();
        // A relative path is resolved from the working folder, which is moved to the image's
        // folder for this read and set back afterwards so later cases and tests see the old one.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        EXPECT_EQ(readImage(QStringLiteral("disc.cue"), kSectors), expected)
            << "named from the working folder";
        ASSERT_TRUE(QDir::setCurrent(workingFolder));
    }
    qputenv("TMPDIR", oldTemp);
}

TEST(CdAudioDriveImage, ASheetWhoseFirstTrackNumberIsAboveItsNumberOfTracksIsRefused)
{
    // libcdio numbers its table from the first track's number and, past the number of tracks,
    // writes before the table: a sheet whose only track is 83 ended the program.
    TempDir dir;
    dir.write(QStringLiteral("disc.bin"), QByteArray(700 * cdrom::SectorBytes, '\0'));
    // Builds a sheet of the given track numbers, each INDEX 01 two seconds after the previous one:
    // 00:00:00, 00:02:00, 00:04:00.
    auto sheet = [](std::initializer_list<QByteArray> numbers) {
        QByteArray text = "FILE \"disc.bin\" BINARY\n";
        int second = 0;
        for (const QByteArray &number : numbers) {
            text +=
                "  TRACK " + number + " AUDIO\n" + "    INDEX 01 00:0" + QByteArray::number(second) + ":00\n";
            second += 2;
        }
        return text;
    };
    struct Case {
        const char *what;
        QByteArray sheet;
        int first; // 0: refused
        int last;
    };
    // A sheet is refused when its first track number is greater than its number of tracks: 2 alone
    // (2 > 1) and 4 and 5 (4 > 2) are refused, while 2 and 3 (2 <= 2) and 3 to 5 (3 <= 3) open
    // with those numbers as first and last.
    const Case cases[] = {
        {"track 83 alone", sheet({"83"}), 0, 0},
        {"track 2 alone", sheet({"02"}), 0, 0},
        {"tracks 4 and 5", sheet({"04", "05"}), 0, 0},
        {"tracks 2 and 3", sheet({"02", "03"}), 2, 3},
        {"tracks 3 to 5", sheet({"03", "04", "05"}), 3, 5},
        // libcdio reads the number with sscanf's %d, which wraps it to 83.
        {"track -4294967213 alone", sheet({"-4294967213"}), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        std::unique_ptr<cdrom::CdDevice> device =
            cueimage::open(dir.write(QStringLiteral("disc.cue"), c.sheet), &why);
        if (c.first == 0) {
            EXPECT_EQ(device, nullptr);
            EXPECT_TRUE(why.contains(QLatin1String("is above its number of tracks"))) << qPrintable(why);
            continue;
        }
        ASSERT_NE(device, nullptr) << qPrintable(why);
        cdrom::Toc toc;
        ASSERT_TRUE(device->readToc(&toc));
        EXPECT_EQ(toc.first, c.first);
        EXPECT_EQ(toc.last, c.last);
    }
}

TEST(CdAudioDriveImage, ASheetWhoseCdTextFileCannotBeReadIsRefused)
{
    // libcdio 2.1 refuses such a sheet only after it copied the FILE line's name and opened the
    // CD-TEXT file, and loses both: the sheet is not handed to it.
    TempDir dir;
    dir.write(QStringLiteral("disc.bin"), QByteArray(100 * cdrom::SectorBytes, '\0'));
    // Two CD-TEXT files, of 4 and of 40 bytes; only the 40-byte one lets its sheet open, while a
    // missing file, /dev/null in either place, a folder or the 4-byte file are refused with a
    // reason naming the CD-TEXT file.
    dir.write(QStringLiteral("short.cdt"), QByteArray(4, '\x80'));
    dir.write(QStringLiteral("disc.cdt"), QByteArray(40, '\x80'));
    const QByteArray file = "FILE \"disc.bin\" BINARY\n";
    const QByteArray track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const struct {
        const char *what;
        QByteArray sheet;
        bool opens;
    } cases[] = {
        {"a missing file after the FILE line", file + "CDTEXTFILE \"missing.cdt\"\n" + track, false},
        {"/dev/null after the FILE line", file + "CDTEXTFILE \"/dev/null\"\n" + track, false},
        {"/dev/null before it", "CDTEXTFILE \"/dev/null\"\n" + file + track, false},
        {"a folder", "CDTEXTFILE \"/\"\n" + file + track, false},
        {"a file of four bytes", file + "CDTEXTFILE \"short.cdt\"\n" + track, false},
        {"a file of forty bytes", file + "CDTEXTFILE \"disc.cdt\"\n" + track, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        std::unique_ptr<cdrom::CdDevice> device =
            cueimage::open(dir.write(QStringLiteral("disc.cue"), c.sheet), &why);
        if (!c.opens) {
            EXPECT_EQ(device, nullptr);
            EXPECT_TRUE(why.contains(QLatin1String("CD-TEXT file"))) << qPrintable(why);
            continue;
        }
        ASSERT_NE(device, nullptr) << qPrintable(why);
        cdrom::Toc toc;
        EXPECT_TRUE(device->readToc(&toc));
    }
}

TEST(CdAudioDriveMemory, ReadFailureIsReportedAndTheNextTrackStillReads)
{
    auto state = std::make_shared<MemoryCdState>();
    // Track 1 spans sectors 0 to 100 and track 2 100 to 200, as the 100-sector sizes OpenTrack
    // reports show.
    state->toc = makeToc(1, {0, 100, 200});
    // Blocks of 13 cover sectors 0-12, 13-25, 26-38 and 39-51, so sector 40 fails the fourth
    // ReadNext after three good ones.
    state->failingSector = 40; // inside the fourth block of track 1
    RegisteredDrive registered(state);
    CCdAudioDrive drive;
    ASSERT_EQ(drive.OpenTrack(registered.letter(), 1), 100 * 2352);
    std::unique_ptr<uint8_t[]> block;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drive.ReadNext(&block), 13 * 2352);
    EXPECT_EQ(drive.ReadNext(&block), -1);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(drive.OpenTrack(registered.letter(), 2), 100 * 2352);
    const QByteArray bytes = readTrack(drive, 100);
    // The first sample names absolute sector 100, so track 2 was read from its own start.
    EXPECT_EQ(reinterpret_cast<const int16_t *>(bytes.constData())[0], 100);
    EXPECT_EQ(state->opens, 1) << "one device for both tracks";
    EXPECT_EQ(state->tocReads, 1) << "the same letter is not read again";
}

TEST(CdAudioDriveMemory, TocFailureLeavesTheDriveClosed)
{
    auto state = std::make_shared<MemoryCdState>();
    state->tocFails = true;
    RegisteredDrive registered(state);
    CCdAudioDrive drive;
    EXPECT_FALSE(drive.Open(registered.letter()));
    EXPECT_FALSE(drive.HasAudioTracks()) << "the drive stays closed";
    // The device was opened once and its handle released after the failed TOC read.
    EXPECT_EQ(state->opens, 1);
    EXPECT_EQ(state->openHandles, 0);
    EXPECT_EQ(drive.OpenTrack(registered.letter(), 1), 0);
    EXPECT_FALSE(drive.HasAudioTracks());
}

TEST(CdAudioDriveMemory, TrackFlagsAndSessions)
{
    struct Case {
        const char *name;
        cdrom::Toc toc;
        int track;
        int64_t bytes; // 0: refused
    };
    // Control bit 0x4 marks data: 0x1, 0x2 and 0x3 still read as audio, while 0x4 and 0x6 are
    // refused. In the CD-Extra layout the sessions cut track 2 short at 100 sectors; with every
    // track in one session it runs to 11600, 11600 - 100 = 11500 sectors. With first track 7,
    // track 8 spans 100 to 250, 150 sectors, and track 6 does not exist.
    const Case cases[] = {
        {"pre-emphasis is audio", makeToc(1, {0, 100, 200}, {0x1, 0x0}), 1, 100 * 2352},
        {"copy permitted is audio", makeToc(1, {0, 100, 200}, {0x0, 0x2}), 2, 100 * 2352},
        {"both flags", makeToc(1, {0, 100, 200}, {0x3, 0x3}), 1, 100 * 2352},
        {"data track refused", makeToc(1, {0, 100, 200}, {0x0, 0x4}), 2, 0},
        {"data with flags refused", makeToc(1, {0, 100, 200}, {0x6, 0x0}), 1, 0},
        // CD-Extra: the last audio track ends where the session gap begins.
        {"cd-extra last audio track", makeToc(1, {0, 100, 11600, 12000}, {0, 0, 0x4}, {1, 1, 2, 2}), 2,
         100 * 2352},
        {"same-session data keeps its neighbour whole", makeToc(1, {0, 100, 11600, 12000}, {0, 0, 0x4}), 2,
         11500 * 2352},
        {"first track 7", makeToc(7, {0, 100, 250}), 8, 150 * 2352},
        {"below the first track", makeToc(7, {0, 100, 250}), 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<MemoryCdState>();
        state->toc = c.toc;
        RegisteredDrive registered(state);
        CCdAudioDrive drive;
        EXPECT_EQ(drive.OpenTrack(registered.letter(), c.track), c.bytes);
        // The tray is locked exactly when a track was opened, and stays unlocked after a refusal.
        EXPECT_EQ(state->trayLocked, c.bytes != 0);
    }
}

TEST(CdAudioDriveMemory, TrayLockBelongsToTheRippingDrive)
{
    auto state = std::make_shared<MemoryCdState>();
    state->toc = makeToc(1, {0, 100, 200});
    RegisteredDrive registered(state);
    CCdAudioDrive ripping;
    ASSERT_GT(ripping.OpenTrack(registered.letter(), 1), 0);
    EXPECT_TRUE(state->trayLocked);
    {
        // A search for an audio CD opens and closes the same drive meanwhile.
        CCdAudioDrive search;
        // Another CCdAudioDrive on the same letter opens and closes its own device while the rip
        // is open; the lock stays, so only the drive that locked the tray unlocks it.
        ASSERT_TRUE(search.Open(registered.letter()));
        EXPECT_TRUE(search.HasAudioTracks());
        search.Close();
    }
    EXPECT_TRUE(state->trayLocked) << "the search must not unlock the rip";
    const int changes = state->lockChanges;
    ASSERT_GT(ripping.OpenTrack(registered.letter(), 2), 0);
    EXPECT_EQ(state->lockChanges, changes) << "already locked: nothing sent";
    ripping.Close();
    // Closing the ripping drive unlocks the tray and leaves no device handle open.
    EXPECT_FALSE(state->trayLocked);
    EXPECT_EQ(state->openHandles, 0);
}

TEST(CdDriveRegistry, FindsDrivesByRootAndAlias)
{
    CdDriveRegistry &registry = CdDriveRegistry::instance();
    // The factory yields no device, so the letter resolves but cannot be opened. The alias is
    // given with a trailing slash and is found with or without it, while its parent /media and an
    // empty path find no drive (0).
    const char letter = registry.add(QStringLiteral("/dev/fake-sr9"), [] { return nullptr; },
                                     {QStringLiteral("/media/cdrom9/")});
    ASSERT_NE(letter, 0);
    EXPECT_EQ(registry.letterOf(QStringLiteral("/dev/fake-sr9")), letter);
    EXPECT_EQ(registry.letterOf(QStringLiteral("/media/cdrom9")), letter);
    EXPECT_EQ(registry.letterOf(QStringLiteral("/media/cdrom9/")), letter);
    EXPECT_EQ(registry.letterOf(QStringLiteral("/media")), 0);
    EXPECT_EQ(registry.letterOf(QString()), 0);
    EXPECT_EQ(registry.rootOf(letter), QStringLiteral("/dev/fake-sr9"));
    CCdAudioDrive drive;
    EXPECT_FALSE(drive.Open(letter)) << "a drive that cannot be opened";
}

} // namespace

namespace {

TEST(CdAudioTrackList, ListsEveryTrackOfADiscWithAudio)
{
    struct Case {
        const char *name;
        cdrom::Toc toc;
        std::optional<CdAudioTrackList> expected;
    };
    // seconds holds one entry per track from first to last, data tracks included, each its sector
    // count over 75: all audio gives 150, 150 and 300 sectors, so 2, 2 and 4 seconds; mixed mode
    // lists its 750-sector data track as 10; from track 4, 225 sectors is 3. A disc with no audio
    // track gives no list.
    const Case cases[] = {
        {"all audio", makeToc(1, {0, 150, 300, 600}), CdAudioTrackList{1, 3, {2, 2, 4}}},
        {"cd-extra", makeToc(1, {0, 150, 11700, 12000}, {0, 0, 0x4}, {1, 1, 2, 2}),
         CdAudioTrackList{1, 3, {2, 2, 4}}},
        {"mixed mode", makeToc(1, {0, 750, 900}, {0x4, 0x0}), CdAudioTrackList{1, 2, {10, 2}}},
        {"from track 4", makeToc(4, {0, 225}), CdAudioTrackList{4, 4, {3}}},
        {"data only", makeToc(1, {0, 750}, {0x4}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<MemoryCdState>();
        state->toc = c.toc;
        RegisteredDrive registered(state);
        const std::optional<CdAudioTrackList> list = ReadCdAudioTrackList(registered.letter());
        ASSERT_EQ(list.has_value(), c.expected.has_value());
        if (list) {
            EXPECT_EQ(list->first, c.expected->first);
            EXPECT_EQ(list->last, c.expected->last);
            EXPECT_EQ(list->seconds, c.expected->seconds);
        }
        // The device is closed again whether or not a list came back.
        EXPECT_EQ(state->openHandles, 0) << "closed again";
    }
}

} // namespace
