#include "views/info/PictureCache.h"
#include "../EditorTestSupport.h"
#include "media/MediaFile.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<CMediaFile *> repeated(CMediaFile *file, size_t times)
{
    return std::vector<CMediaFile *>(times, file);
}

bool sameBytes(const CSmartBuffer &a, const CSmartBuffer &b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A large selection is looked over a slice per pass; a picture changed under the look is seen.
TEST(PictureCache, LooksOverALargeSelectionASliceAtATime)
{
    EditorFiles files;
    CMediaFile *a = files.add(QStringLiteral("a.mp3"));
    CMediaFile *b = files.add(QStringLiteral("b.mp3"));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->HasFlag(CMediaFile::FlagHasPicture) && b->HasFlag(CMediaFile::FlagHasPicture))
        << "the fixture holds a picture";
    const CSmartBuffer expected = a->GetPicture();
    ASSERT_FALSE(expected.isEmpty());

    // The first slice covers exactly a's copies.
    std::vector<CMediaFile *> many = repeated(a, 256);
    const std::vector<CMediaFile *> bs = repeated(b, 400);
    many.insert(many.end(), bs.begin(), bs.end());

    PictureCache cache(nullptr, 0); // a slice is one stride of files
    int ready = 0;
    QObject::connect(&cache, &PictureCache::ready, [&ready] { ++ready; });
    CSmartBuffer common;
    EXPECT_FALSE(cache.commonPicture(many, common)) << "pictures are read off the UI thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 1; }, 10000));
    EXPECT_FALSE(cache.commonPicture(many, common)) << "read, then looked over a slice a pass";
    EXPECT_FALSE(cache.commonPicture(many, common)) << "asked again, the look goes on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 2; }, 10000));
    ASSERT_TRUE(cache.commonPicture(many, common));
    EXPECT_TRUE(sameBytes(common, expected));

    // a's picture goes after the look has passed all of a's copies: the look starts again, and
    // the answer is no common picture rather than the one a held.
    std::vector<CMediaFile *> other(many.begin(), many.end() - 1);
    EXPECT_FALSE(cache.commonPicture(other, common));
    ASSERT_TRUE(a->SetPicture(CSmartBuffer(), false));
    ASSERT_FALSE(a->HasFlag(CMediaFile::FlagHasPicture));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready == 3; }, 10000));
    ASSERT_TRUE(cache.commonPicture(other, common));
    EXPECT_TRUE(common.isEmpty());
    // Nothing is left to read or look at: asked again it answers at once, and no `ready` follows.
    EXPECT_TRUE(cache.commonPicture(other, common));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 3);
}

} // namespace
