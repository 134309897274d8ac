// The choice of tag back-end by extension.

#include "TagTestSupport.h"

#include "media/MediaSettings.h"

namespace {

// Restores "open any file type" (setting 1017) when the test ends.
class OpenAnyFileType {
public:
    // The member initialiser saves the setting before the body overwrites it, so the destructor
    // restores the old value even when a failed ASSERT ends the test early.
    explicit OpenAnyFileType(bool on)
        : m_was(MediaSettings::openAnyFileType())
    {
        MediaSettings::openAnyFileType() = on;
    }
    ~OpenAnyFileType() { MediaSettings::openAnyFileType() = m_was; }

private:
    // The setting's value at construction; only the destructor reads it.
    bool m_was;
};

} // namespace

TEST(TagFactory, ChoosesTheBackEndByExtensionInAnyLetterCase)
{
    // With the setting off, a case cannot pass just because any type may open; each listed
    // extension must have a back-end of its own.
    OpenAnyFileType off(false);
    const struct {
        const char *extension;
        uint16_t kind;
    } cases[] = {
        // clang-format off
        {"MP3", 1}, {"mp3", 1}, {"Mp2", 1}, {"aac", 1},
        {"FLAC", 16}, {"ogg", 16}, {"OGA", 16}, {"opus", 16}, {"spx", 16},
        {"mpc", 8}, {"APE", 8},
        {"wv", 32}, {"tta", 32}, {"M4R", 32}, {"m4p", 32}, {"3g2", 32},
        {"aif", 32}, {"AIFF", 32}, {"afc", 32}, {"aifc", 32}, {"wav", 32},
        {"mod", 32}, {"module", 32}, {"nst", 32}, {"wow", 32}, {"s3m", 32}, {"IT", 32}, {"xm", 32},
        {"dsf", 32}, {"DFF", 32}, {"dsdiff", 32},
        {"wma", 2}, {"WMA", 2}, {"Wma", 2}, {"wmv", 2}, {"asf", 2},
        {"m4a", 4}, {"M4A", 4}, {"m4v", 4}, {"mp4", 4}, {"m4b", 4},
        {"shn", 32}, {"mka", 32}, {"mkv", 32}, {"webm", 32},
        // clang-format on
    };
    // Each extension is checked two ways: CreateTag without a file only answers whether a back-end
    // exists, and a file under a path that does not exist must still report the kind, so the kind
    // comes from the name alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension);
        const QString extension = QString::fromLatin1(c.extension);
        EXPECT_TRUE(CMediaFile::CreateTag(extension, nullptr));
        CMediaFile file(QStringLiteral("/nowhere/a.") + extension);
        EXPECT_EQ(file.GetTagType(), c.kind);
    }
}

TEST(TagFactory, UnknownTypesAreListedOnlyWhenAnyTypeMayOpen)
{
    // Both values of the setting are run; the names cover an unknown extension, no extension at
    // all, and one that only begins with a known extension.
    for (const bool openAny : {false, true}) {
        OpenAnyFileType setting(openAny);
        for (const char *name : {"/nowhere/a.xyz", "/nowhere/readme", "/nowhere/a.mp3x"}) {
            SCOPED_TRACE(std::string(name) + (openAny ? " open any" : ""));
            CMediaFile file(QString::fromLatin1(name));
            const QString extension = QFileInfo(QString::fromLatin1(name)).suffix();
            // The answer follows the setting exactly, whether or not a file is passed.
            EXPECT_EQ(CMediaFile::CreateTag(extension, nullptr), openAny);
            EXPECT_EQ(CMediaFile::CreateTag(extension, &file), openAny);
            EXPECT_EQ(file.GetTagType(), 255); // a virtual tag in either case
        }
    }
}

// GetField, SetField and Save are called before Open and must each fail without opening the file
// for themselves; Open comes last and must also leave an error message.
TEST(TagFactory, BackEndsOpenNothingUntilAsked)
{
    // Made for a file that does not exist: nothing is touched before Open, and Open fails.
    CMediaFile file(QStringLiteral("/nowhere/missing.flac"));
    ASSERT_EQ(file.GetTagType(), 16);
    QString value;
    EXPECT_FALSE(backEnd(file)->GetField(FieldTitle, value));
    EXPECT_FALSE(backEnd(file)->SetField(FieldTitle, QStringLiteral("x")));
    EXPECT_FALSE(backEnd(file)->Save());
    EXPECT_FALSE(backEnd(file)->Open());
    EXPECT_FALSE(backEnd(file)->lastError().isEmpty());
}
