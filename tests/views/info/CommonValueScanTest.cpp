#include "views/info/CommonValueScan.h"
#include "../EditorTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "views/editor/EditorRows.h"

#include <gtest/gtest.h>

namespace {

// A large selection made of a few real files, each listed many times: the look cares only for
// the values it meets, in order.
std::vector<CMediaFile *> repeated(const std::vector<CMediaFile *> &files, size_t times)
{
    std::vector<CMediaFile *> out;
    for (CMediaFile *file : files)
        out.insert(out.end(), times, file);
    return out;
}

// Looks in the smallest slices there are; how many it took.
int runToEnd(CommonValueScan &scan)
{
    int passes = 1;
    while (!scan.step(0))
        ++passes;
    return passes;
}

TEST(CommonValueScan, AnswersAsTheWholeLookDoes)
{
    struct Case {
        const char *name;
        std::vector<const char *> artists; // each file listed 300 times
        bool common;
        const char *text;
    };
    const Case cases[] = {
        {"all the same", {"Nina Vale", "Nina Vale"}, true, "Nina Vale"},
        {"letter case only", {"Nina Vale", "NINA VALE"}, true, "Nina Vale"},
        {"empties ignored", {"", "Nina Vale", ""}, true, "Nina Vale"},
        {"the last file differs", {"Nina Vale", "Nina Vale", "Otto Brand"}, false, ""},
        {"all empty", {"", ""}, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFiles files;
        for (size_t i = 0; i < c.artists.size(); ++i) {
            CMediaFile *file = files.add(QStringLiteral("f%1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            file->SetField(FieldArtist, QString::fromUtf8(c.artists[i]));
        }
        const std::vector<CMediaFile *> many = repeated(files.files, 300);
        CommonValueScan scan;
        scan.start(many, FieldArtist);
        EXPECT_TRUE(scan.isActive());
        const int passes = runToEnd(scan);
        EXPECT_GT(passes, 1) << "a slice at a time";
        // A second look from the first file would take more passes than one stride of files each.
        EXPECT_LE(size_t(passes), (many.size() + 255) / 256) << "looked over once";
        EXPECT_FALSE(scan.isActive());
        QString whole;
        EXPECT_EQ(EditorRows::GetCommonValue(many, FieldArtist, whole), c.common);
        EXPECT_EQ(scan.isCommon(), c.common);
        EXPECT_EQ(scan.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(scan.text(), whole);

        // The editor's cache then gives the text its own look would.
        EditorRows rows;
        rows.cacheRowText(FieldArtist, scan.isCommon(), scan.text());
        EditorRows fresh;
        EXPECT_EQ(rows.GetRowText({}, FieldArtist, nullptr), fresh.GetRowText(many, FieldArtist, nullptr));
    }
}

// A value edited in files already looked at must not leave the older answer standing.
TEST(CommonValueScan, AnEditMadeMeanwhileStartsTheLookAgain)
{
    EditorFiles files;
    CMediaFile *first = files.add(QStringLiteral("a.mp3"));
    CMediaFile *second = files.add(QStringLiteral("b.mp3"));
    ASSERT_TRUE(first && second);
    first->SetField(FieldArtist, QStringLiteral("Nina Vale"));
    second->SetField(FieldArtist, QStringLiteral("Nina Vale"));
    // The first slice covers exactly the first file's copies; the rest still agree with them.
    std::vector<CMediaFile *> many = repeated({first}, 256);
    const std::vector<CMediaFile *> rest = repeated({second}, 300);
    many.insert(many.end(), rest.begin(), rest.end());

    CommonValueScan scan;
    scan.start(many, FieldArtist);
    ASSERT_FALSE(scan.step(0)) << "the first slice covers only the first file's copies";
    ASSERT_TRUE(first->SetField(FieldArtist, QStringLiteral("Otto Brand")));
    // Back to the first file at once: its stride with the new value, then the first other value.
    EXPECT_EQ(runToEnd(scan), 2);
    EXPECT_FALSE(scan.isCommon());
    EXPECT_EQ(scan.text(), QString());

    // Setting the value it already holds is no edit: the look goes on.
    scan.start(many, FieldAlbum);
    ASSERT_FALSE(scan.step(0));
    EXPECT_FALSE(first->SetField(FieldArtist, QStringLiteral("Otto Brand")));
    // The two strides left of 556 files; a look begun again would take three.
    EXPECT_EQ(runToEnd(scan), 2);
    EXPECT_TRUE(scan.isCommon());
}

} // namespace
