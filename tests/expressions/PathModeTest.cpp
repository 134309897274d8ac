/*
 * Checks that file-name expressions rendered against a real tagged MP3 produce exact move and
 * rename targets. The PathMode fixture copies the tagged fixture into a temporary tree and points
 * the global default folder at a subfolder of it. It also registers the file in the shared file
 * map and reads its tags. Each case then sets values in memory, renders an expression aimed at the
 * file name, and compares the result with a path whose placeholders expand to the temporary
 * folders. Other tests fix paths without a file, sort texts into path and folder expressions, and
 * run a seeded random sweep that checks every rendered path stays inside its base folder.
 */
#include "expressions/MediaDynamicString.h"

#include "TempDir.h"
#include "expressions/ExpressionPaths.h"
#include "fields/Fields.h"
#include "TreeDump.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

using DS = CMediaDynamicString;

// Row number passed to SetField for the attribute written <band>. Clearing it makes the optional
// "{<band>\}" level vanish, while the fixture's own value becomes a folder.
constexpr int kBand = 25; // album artist, "band"

// The tagged MP3 fixture as "<temp>/Music/Old/a.mp3", with "<temp>/Default" as the folder
// "DEF:" stands for. Values are changed in memory only.
class PathMode : public testing::Test {
protected:
    // The steps run in a fixed order. The default folder is saved before it is overwritten, and
    // tags are read before the artist check, which confirms the fixture loaded. A fatal assertion
    // here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        // defaultFolder() is assigned through on the next line, so it is global state shared by
        // every test; TearDown puts this saved value back.
        m_savedDefault = MediaSettings::defaultFolder();
        MediaSettings::defaultFolder() = m_dir.path(QStringLiteral("Default"));
        // The file is registered in the process-wide map, so it must be removed again or a later
        // test could get this same entry.
        m_file = CMediaFileMap::instance().GetOrCreate(
            m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("Music/Old/a.mp3")));
        ASSERT_NE(m_file, nullptr);
        ASSERT_TRUE(m_file->ReadTags(true));
        ASSERT_EQ(m_file->GetField(FieldArtist), QStringLiteral("Tagged Artist"));
        m_location = m_dir.path(QStringLiteral("Music/Old"));
        m_default = m_dir.path(QStringLiteral("Default"));
    }

    // TearDown also runs after SetUp fails, which is why m_file may still be null here.
    void TearDown() override
    {
        if (m_file)
            CMediaFileMap::instance().RemoveFile(m_file);
        MediaSettings::defaultFolder() = m_savedDefault;
    }

    // Values are applied in order, so a row listed twice keeps its last value; an empty QString
    // clears the row.
    void setValues(const std::vector<std::pair<int, QString>> &values)
    {
        for (const auto &[row, value] : values)
            m_file->SetField(row, value);
    }

    // "{loc}" and "{def}" stand for the file's folder and the default folder.
    QString expand(const char *expected) const
    {
        // {up} is the "Music" folder, the parent of the file's folder, which is where ".." leads
        // from the file's location.
        return QString::fromUtf8(expected)
            .replace(QStringLiteral("{loc}"), m_location)
            .replace(QStringLiteral("{def}"), m_default)
            .replace(QStringLiteral("{up}"), m_dir.path(QStringLiteral("Music")));
    }

    TempDir m_dir;
    QString m_savedDefault;
    QString m_location;
    QString m_default;
    // This stays null until GetOrCreate succeeds; TearDown and the loops depend on that.
    CMediaFile *m_file = nullptr;
};

struct PathCase {
    const char *expression;
    std::vector<std::pair<int, QString>> values; // set before rendering
    const char *expected;
};

TEST_F(PathMode, RenamesAndMovesToExactPaths)
{
    // Names are limited to 255 UTF-8 bytes, as the random test asserts. With ".mp3" kept, 125 × é
    // gives 250 + 4 = 254 bytes; 126 would give 256.
    const QString e200 = QString(200, QChar(0xE9));                   // 400 bytes
    const QString combined = QStringLiteral("e\u0301").repeated(100); // 300 bytes, 100 letters
    const QString emoji = QStringLiteral("\U0001F600").repeated(70);  // 280 bytes
    const QString x300(300, QLatin1Char('x'));
    const std::string cutE = "{loc}/" + (QString(125, QChar(0xE9)) + QStringLiteral(".mp3")).toStdString();
    // Each e plus U+0301 takes 1 + 2 = 3 bytes. 83 pairs give 249 + 4 = 253 bytes, and an 84th
    // pair would give 256. A bare "e" would still fit at 254, yet the expected name leaves it out.
    const std::string cutCombined =
        "{loc}/" + (QStringLiteral("e\u0301").repeated(83) + QStringLiteral(".mp3")).toStdString();
    // Each emoji takes 4 bytes: 62 × 4 + 4 = 252, while 63 would reach 256.
    const std::string cutEmoji =
        "{loc}/" + (QStringLiteral("\U0001F600").repeated(62) + QStringLiteral(".mp3")).toStdString();
    // A folder level has no extension to keep, so its name keeps the full 255 bytes.
    const std::string cutFolder = "{loc}/" + std::string(255, 'x') + "/Tagged Title.mp3";
    // A high surrogate with no low one after it. The expected output shows it replaced by "_"
    // rather than kept as half a character.
    const QString loneHigh = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    const QString loneLow = QChar(0xDE00) + QStringLiteral("x");

    // In these C strings "\\" is one backslash. Expected texts hold {loc}, {def} and {up}, which
    // expand() replaces.
    const PathCase cases[] = {
        // the default folder, and the file's name kept when only a folder is named
        {"DEF:", {}, "{def}/a.mp3"},
        {"DEF:\\", {}, "{def}/a.mp3"},
        {"def:", {}, "{def}/a.mp3"},
        {"DEF:\\<artist>\\", {}, "{def}/Tagged Artist/a.mp3"},
        {"DEF:{<orgartist>\\}<fn>", {}, "{def}/a.mp3"}, // no empty folder level
        {"DEF:{<band>\\}<fn>", {{kBand, QString()}}, "{def}/a.mp3"},
        {"DEF:{<band>\\}<fn>", {}, "{def}/Tagged Album Artist/a.mp3"},
        // relative to the file's folder
        {"", {}, "{loc}/a.mp3"},
        {"b", {}, "{loc}/b.mp3"},
        {"b.MP3", {}, "{loc}/b.MP3"}, // no second extension
        {"New\\", {}, "{loc}/New/a.mp3"},
        {"..\\<fn>", {}, "{up}/a.mp3"},
        {"..\\", {}, "{up}/a.mp3"},
        {"..", {}, "{up}/a.mp3"},
        {"x\\..\\y\\.\\z", {}, "{loc}/y/z.mp3"},
        {"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x", {}, "/x.mp3"}, // never above the root
        {"\\<artist>", {}, "{loc}/Tagged Artist.mp3"},                           // a single "\" is relative
        {"<artist>\\<album>\\<track#nf:00> - <title>",
         {},
         "{loc}/Tagged Artist/Tagged Album/03 - Tagged Title.mp3"},
        {"<artist>/<album>/<title>", {}, "{loc}/Tagged Artist/Tagged Album/Tagged Title.mp3"},
        {"<artist>\\<year> - <album>", {{FieldYear, QString()}}, "{loc}/Tagged Artist/- Tagged Album.mp3"},
        {"{<year> - }<album>", {{FieldYear, QString()}}, "{loc}/Tagged Album.mp3"},
        {"<orgartist>\\<title>", {}, "{loc}/Tagged Title.mp3"}, // a missing folder value drops the level
        // A separator after an empty first value is no root: the path stays in the file's folder.
        {"<orgartist>/<title>", {}, "{loc}/Tagged Title.mp3"},
        {"<artist>/<title>", {{FieldArtist, QString()}}, "{loc}/Tagged Title.mp3"},
        {"<artist><orgartist>//<title>/", {{FieldArtist, QString()}}, "{loc}/Tagged Title/a.mp3"},
        {"<artist>\\\\<album>\\", {{FieldArtist, QString()}}, "{loc}/Tagged Album/a.mp3"},
        // absolute paths, drives and shares
        {"/srv/music/<artist>\\", {}, "/srv/music/Tagged Artist/a.mp3"},
        {"C:\\Music\\<artist>", {}, "{def}/Music/Tagged Artist.mp3"},
        {"d:/<album>/", {}, "{def}/Tagged Album/a.mp3"},
        {"\\\\server\\share\\<album>\\", {}, "{def}/Tagged Album/a.mp3"},
        // characters a name may not hold, and blanks around separators
        {"x:y", {}, "{loc}/x;y.mp3"},
        {" sub \\ b ", {}, "{loc}/sub/b.mp3"},
        {"a\\\\\\\\b", {}, "{loc}/a/b.mp3"},
        {"<title>",
         {{FieldTitle, QStringLiteral("Why? \"Me\" <Live>|*\tend")}},
         "{loc}/Why\u00BF 'Me' \u00ABLive\u00BB.+ end.mp3"},
        {"<subtitle>", {{22, QStringLiteral("Sub / Title: Part?")}}, "{loc}/Sub - Title; Part\u00BF.mp3"},
        // device names keep their extension and lose their last character
        {"con", {}, "{loc}/co_.mp3"},
        {"LPT1\\x", {}, "{loc}/LPT_/x.mp3"},
        {"com1.mp3", {}, "{loc}/com_.mp3"},
        {"Nul.txt", {}, "{loc}/Nu_.txt.mp3"},
        {"console", {}, "{loc}/console.mp3"},
        {"com0", {}, "{loc}/com0.mp3"},
        {"<album>", {{FieldAlbum, QStringLiteral("aux")}}, "{loc}/au_.mp3"},
        // trailing dots and blanks
        {"<album>\\<title>", {{FieldAlbum, QStringLiteral("Vol.")}}, "{loc}/Vol./Tagged Title.mp3"},
        {"<title>.", {}, "{loc}/Tagged Title..mp3"},
        {"<title>   ", {}, "{loc}/Tagged Title.mp3"},
        {"Live \\ <title> ", {}, "{loc}/Live/Tagged Title.mp3"},
        // over-long names are cut at a character boundary, keeping the extension
        {"<title>", {{FieldTitle, e200}}, cutE.c_str()},
        {"<title>", {{FieldTitle, combined}}, cutCombined.c_str()},
        {"<title>", {{FieldTitle, emoji}}, cutEmoji.c_str()},
        {"<album>\\<title>", {{FieldAlbum, x300}}, cutFolder.c_str()},
        // hostile values stay one name inside the target folder
        {"<artist>\\<title>",
         {{FieldArtist, QStringLiteral("../../etc")}},
         "{loc}/..-..-etc/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("..")}}, "{loc}/__/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral(".")}}, "{loc}/_/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("..\t")}}, "{loc}/__/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("||")}}, "{loc}/__/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("a/b")}}, "{loc}/a-b/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("a\\b")}}, "{loc}/a-b/Tagged Title.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("-rf")}}, "{loc}/-rf/Tagged Title.mp3"},
        {"<artist>", {{FieldArtist, QStringLiteral("/etc/passwd")}}, "{loc}/-etc-passwd.mp3"},
        {"<artist>\\<title>", {{FieldArtist, QStringLiteral("DEF:")}}, "{loc}/DEF;/Tagged Title.mp3"},
        {"<artist#ml:2>\\<title>", {{FieldArtist, QStringLiteral("...x")}}, "{loc}/__/Tagged Title.mp3"},
        {"<artist#rp:x#rw:.>\\<title>", {{FieldArtist, QStringLiteral("xx")}}, "{loc}/__/Tagged Title.mp3"},
        {"<title>", {{FieldTitle, QStringLiteral("..")}}, "{loc}/__.mp3"},
        // characters outside the BMP are cut whole; half of one from a value is no character
        {"{<temp>#ml:1}", {{FieldTemp, QStringLiteral("\U0001F600x")}}, "{loc}/\U0001F600.mp3"},
        {"<temp#ml:-1>", {{FieldTemp, QStringLiteral("x\U0001F600")}}, "{loc}/\U0001F600.mp3"},
        {"<temp#tl:1>\\<temp#tr:1>",
         {{FieldTemp, QStringLiteral("\U0001D11E\U0001D11Ex")}},
         "{loc}/\U0001D11Ex/\U0001D11E\U0001D11E.mp3"},
        {"<title>", {{FieldTitle, loneHigh}}, "{loc}/a_b.mp3"},
        {"<title>\\<album>", {{FieldTitle, loneLow}}, "{loc}/_x/Tagged Album.mp3"},
        // a "/" the expression writes, even through a modifier, is a folder
        {"<track#nf:00/15>", {}, "{loc}/03/15.mp3"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.expression);
        // Without this, a value cleared by one case, such as an empty artist, would carry into the
        // next case.
        m_file->Reset(true); // the values read from the file for every case
        setValues(c.values);
        // The true flag selects rendering; the pattern tests pass false. FieldFileName makes the
        // expression produce a path for the file.
        const DS expression(QString::fromUtf8(c.expression), FieldFileName, true);
        // Every case must carry the path flag, even "" and "b", which hold no separator.
        ASSERT_TRUE(expression.GetFlags() & DS::DSF_PATH);
        EXPECT_EQ(expression.Evaluate(m_file), expand(c.expected));
        // A rename says which names were cut: the render tells.
        const bool cut = c.expected == cutE.c_str() || c.expected == cutCombined.c_str() ||
                         c.expected == cutEmoji.c_str() || c.expected == cutFolder.c_str();
        QString rendered;
        // The flag starts at the opposite of the expected answer, so a call that never writes it
        // fails the check.
        bool nameCut = !cut;
        // This overload reports through the pointer whether any name was cut. "cut" above compares
        // pointers, which works because the expected values of the four cut cases were taken from
        // those same c_str() calls.
        expression.Evaluate(m_file, rendered, &nameCut);
        EXPECT_EQ(nameCut, cut);
    }
}

// With no file there is no file folder and no extension. Relative texts are resolved against the
// default folder, and "../.." is only cleaned, not held inside it.
TEST_F(PathMode, TextsFixedWithoutAFile)
{
    const std::pair<const char *, QString> cases[] = {
        {"x", m_default + QStringLiteral("/x")}, // no extension to add
        {"DEF:\\a\\", m_default + QStringLiteral("/a")},
        {"/tmp/y ", QStringLiteral("/tmp/y")},
        {"../..", QDir::cleanPath(m_default + QStringLiteral("/../.."))},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        QString path = QString::fromUtf8(text);
        ExpressionPaths::FixPath(nullptr, path, nullptr); // as Evaluate does when no value wrote any of it
        EXPECT_EQ(path, expected);
    }
}

// The two checks differ, as the cases show. "DEF:" counts as a folder but "def:" does not, though
// both are paths, and a trailing "\" or "/" makes a folder. A colon not after DEF, as in "x:y",
// makes neither.
TEST(PathExpressions, TellMovesAndFoldersFromRenames)
{
    struct Case {
        const char *text;
        bool path;
        bool folder;
    };
    const Case cases[] = {
        {"<artist> - <title>", false, false},
        {"<artist>\\<title>", true, false},
        {"<artist>/<title>", true, false},
        {"def:<title>", true, false},
        {"DEF:", true, true},
        {"def:", true, false},
        {"DEF:\\", true, true},
        {"<artist>\\", true, true},
        {"<artist>/", true, true},
        {"x:y", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DS::IsPathExpression(QString::fromUtf8(c.text)), c.path);
        EXPECT_EQ(DS::IsFolderExpression(QString::fromUtf8(c.text)), c.folder);
    }
}

// Whatever the tags hold, a path stays inside the folder its expression names, with one name
// per level the expression writes and no step through "." or "..".
TEST_F(PathMode, RandomValuesStayInsideTheBaseFolder)
{
    // The pieces mix dots, separators, reserved characters, drive and share prefixes, a device
    // name, a combining mark and a character outside the BMP, so joined values can form hostile
    // names.
    static const char16_t *const pieces[] = {
        u"..",         u".",    u"/",    u"\\",   u" ", u"\t",  u"\n", u"|", u":",      u"*",
        u"?",          u"<",    u">",    u"\"",   u"-", u"a",   u"Z",  u"x", u"\u00E9", u"e\u0301",
        u"\U0001F600", u"DEF:", u"C:\\", u"\\\\", u"~", u"con", u"0",  u"7", u"%",      u"\u00A0",
    };
    struct Expression {
        const char *text;
        bool inDefault;
        int levels; // names below the base folder when every value is present
    };
    // The C: expression is expected under the default folder, as drive paths are in the fixed
    // cases above.
    const Expression expressions[] = {
        {"DEF:\\<artist>\\<album>\\<title>", true, 3},
        {"<artist>\\<album>\\<track#nf:00> - <title>", false, 3},
        {"C:\\<genre>/<artist#ml:2>/<title#tl:1>", true, 3},
        {"{<artist>\\}{<album>\\}<title>", false, 3},
        {"DEF:<artist#rp:x#rw:.>\\<album#ml:-2>\\<title#rp:a#rw:..>", true, 3},
        {"<album>", false, 1},
    };
    // A fixed seed makes every run build the same values, so a failure can be reproduced.
    std::mt19937 random(20240917);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto value = [&] {
        QString out;
        // One value in three takes 1 to 200 pieces, enough to pass the 255-byte name limit; the
        // rest take 1 to 6.
        const int n = below(3) == 0 ? 1 + below(200) : 1 + below(6);
        for (int i = 0; i < n; ++i)
            out += QString::fromUtf16(pieces[below(int(std::size(pieces)))]);
        return out;
    };
    const int rows[] = {FieldArtist, FieldAlbum, FieldTitle, FieldGenre, FieldTrack};
    // 1500 rounds of six expressions give 9000 renders. Each round's five values are shared by all
    // six expressions.
    for (int round = 0; round < 1500; ++round) {
        for (const int row : rows)
            m_file->SetField(row, value());
        for (const Expression &e : expressions) {
            const DS expression(QString::fromUtf8(e.text), FieldFileName, true);
            const QString path = expression.Evaluate(m_file);
            SCOPED_TRACE(std::string(e.text) + " -> " + path.toStdString());
            const QString base = e.inDefault ? m_default : m_location;
            // Requiring the "/" after the base rejects a sibling folder whose name merely starts
            // with the base's text.
            ASSERT_TRUE(path.startsWith(base + QLatin1Char('/')));
            const QStringList names = path.mid(base.size() + 1).split(QLatin1Char('/'));
            ASSERT_GE(names.size(), 1);
            // Missing or emptied values drop their level, so the count can fall below the
            // expression's levels but never above them.
            ASSERT_LE(names.size(), e.levels);
            for (const QString &name : names) {
                ASSERT_FALSE(name.isEmpty());
                ASSERT_NE(name, QStringLiteral("."));
                ASSERT_NE(name, QStringLiteral(".."));
                // The limit is measured in UTF-8 bytes, not characters, matching the cut cases in
                // the first test.
                ASSERT_LE(name.toUtf8().size(), 255);
                ASSERT_FALSE(name.contains(QLatin1Char('\\')));
                ASSERT_FALSE(hasLoneSurrogate(name));
            }
            // Even a cut final name must still end in the file's extension.
            ASSERT_TRUE(names.last().endsWith(QStringLiteral(".mp3")));
        }
    }
}

} // namespace
