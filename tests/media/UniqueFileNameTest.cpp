/*
 * Checks that MakeUniqueFileName turns a path into a numbered name that does not exist in its
 * folder, and that TrimLongFilePath shortens an overlong name to fit. The numbering counts past
 * names that exist and past a counter already in the name. A trimmed name keeps its extension. A
 * path that cannot be made to fit is left as it was, and the call returns false. Each case runs in
 * a fresh temporary folder, and touch makes the names that are to exist there.
 */
#include "media/UniqueFileName.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {

// Makes an empty file at path; a failed open stops only this helper, and gtest records the
// failure.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

struct UniqueCase {
    const char *given;
    const char *existing; // '|' between names that exist
    const char *expected;
};

TEST(UniqueFileName, NumbersTheNameUntilFree)
{
    const UniqueCase cases[] = {
        {"song.mp3", "", "song.1.mp3"}, // the given name is never kept
        {"song.mp3", "song.mp3|song.1.mp3|song.2.mp3", "song.3.mp3"},
        {"song.3.mp3", "", "song.4.mp3"},
        {"song", "", "song.1"},
        {"a.b.c.mp3", "", "a.b.c.1.mp3"},
        {".3.mp3", "", ".3.1.mp3"}, // a number alone is the title, not a counter
        {"v1.2.wav", "v1.3.wav", "v1.4.wav"},
    };
    for (const UniqueCase &c : cases) {
        SCOPED_TRACE(c.given);
        // A folder of its own for each case, so that names made for one case do not push the count
        // of the next.
        QTemporaryDir dir;
        for (const QString &name : QString(c.existing).split('|', Qt::SkipEmptyParts))
            touch(dir.path() + "/" + name);
        QString path = dir.path() + "/" + c.given;
        MakeUniqueFileName(&path);
        EXPECT_EQ(path, dir.path() + "/" + c.expected);
        // The name found is only chosen, not made: nothing exists at it yet.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(UniqueFileName, LongNamesKeepTheirExtensionAndFit)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/" + QString(300, QChar(0x00e9)) + ".mp3"; // 600 bytes of name
    ASSERT_TRUE(TrimLongFilePath(&path));
    const QString name = path.mid(dir.path().size() + 1);
    EXPECT_LE(name.toUtf8().size(), 255);
    // The trim also numbers the name, so the shortened title is followed by the counter and then
    // the kept extension.
    EXPECT_TRUE(name.endsWith(".1.mp3")) << name.toStdString();

    QString fits = dir.path() + "/short.mp3";
    EXPECT_TRUE(TrimLongFilePath(&fits));
    EXPECT_EQ(fits, dir.path() + "/short.mp3");

    // The extension alone is 300 bytes, so no cut of the title can bring the name under 255.
    QString hopeless = dir.path() + "/a." + QString(300, 'x');
    const QString before = hopeless;
    EXPECT_FALSE(TrimLongFilePath(&hopeless));
    EXPECT_EQ(hopeless, before);
}

} // namespace
