/*
 * Tests the expression editor's preview model with its two kinds of source. With TestCases, the
 * model renders the expression against sample values for each combination of missing read
 * attributes, using two rows per combination: a heading that names what is missing, then a "> "
 * row with the result. With selected files, it renders each file, or for a parse pattern splits
 * each file name into one column per attribute. The ParsePreview fixture owns the files through
 * unique_ptr and hands the model raw pointers.
 */
#include "views/expressioneditor/ExpressionPreviewModel.h"
#include "views/expressioneditor/SampleMediaFile.h"

#include "OperationFakes.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Source = ExpressionPreviewModel::Source;

// g_Fields is indexed by field number; the model uses these names in its headings.
QString name(int row)
{
    return QString::fromUtf8(g_Fields[row].Name);
}

TEST(TestCases, RowsAndCap)
{
    struct Case {
        int read;
        int rows;
        bool note;
    };
    // Rows are 2 × 2^read, so 3 attributes read give 2 × 8 = 16. From 8 on, only the first 8 vary,
    // capping rows at 2 × 256 = 512, and from 9 on a note says so.
    const Case cases[] = {{0, 2, false},   {1, 4, false},  {3, 16, false},
                          {8, 512, false}, {9, 512, true}, {40, 512, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(TestCases::rowCount(c.read), c.rows);
        EXPECT_EQ(!TestCases::note(c.read).isEmpty(), c.note);
    }
    EXPECT_EQ(TestCases::note(40), QStringLiteral("Test cases vary the first 8 of the 40 attributes read"));
}

TEST(TestCases, RowsOfThreeAttributes)
{
    const CMediaDynamicString expression(QStringLiteral("<artist> - <title>{ (<album>)}"), FieldTitle, true);
    ExpressionPreviewModel model(expression, FieldTitle, false, {});
    model.setSource(Source::TestCases);
    ASSERT_EQ(model.rowCount(), 16);
    // The attributes varied, in the order read: combination 2^i misses the i-th alone.
    const int varied[] = {FieldArtist, FieldTitle, FieldAlbum};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.cellText(2 << i, 0), QStringLiteral("* If missing: ") + name(varied[i])) << i;
    const QString artist = SampleMediaFile::exampleText(FieldArtist);
    const QString title = SampleMediaFile::exampleText(FieldTitle);
    const QString album = SampleMediaFile::exampleText(FieldAlbum);
    EXPECT_EQ(model.cellText(0, 0), QStringLiteral("* If all attributes are valid: "));
    EXPECT_EQ(model.cellText(1, 0), QStringLiteral("> ") + artist + " - " + title + " (" + album + ")");
    // Combination 5: the first and third attributes are missing.
    EXPECT_EQ(model.cellText(10, 0),
              QStringLiteral("* If missing: ") + name(FieldArtist) + ", " + name(FieldAlbum));
    // With the album missing, the whole "{ (<album>)}" group drops out, and the missing artist
    // leaves an empty string before " - ".
    EXPECT_EQ(model.cellText(11, 0), QStringLiteral(">  - ") + title);
    // Rows are independent of the order they are asked in.
    EXPECT_EQ(model.cellText(3, 0), QStringLiteral(">  - ") + title + " (" + album + ")");
    // Row 15 is combination 7, with all three missing, so only the literal " - " remains.
    EXPECT_EQ(model.cellText(15, 0), QStringLiteral(">  - "));
    // With no more than 8 attributes read, the header carries no note.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
}

TEST(TestCases, ManyAttributesAreCapped)
{
    QString text;
    int read = 0;
    // Gathers the first 40 fields from FieldTrack on that are writable, visible and have a
    // keyword, and writes each as one element.
    for (int row = FieldTrack; row < FieldSelf && read < 40; ++row) {
        if (!g_Fields[row].IsWritable || !g_Fields[row].IsVisible || !GetFieldKeyword(row))
            continue;
        text += QStringLiteral("<%1>").arg(QLatin1String(GetFieldKeyword(row)));
        ++read;
    }
    ASSERT_EQ(read, 40);
    // Each row computed renders "<selorder>" once, which asks the views; no attribute read varies by it.
    text += QStringLiteral("<selorder>");
    ViewsStandIn standIn;
    const CMediaDynamicString expression(text, FieldTitle, true);
    ExpressionPreviewModel model(expression, FieldTitle, false, {});
    model.setSource(Source::TestCases);
    EXPECT_EQ(model.rowCount(), 512);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), TestCases::note(40));
    EXPECT_TRUE(model.cellText(511, 0).startsWith(QStringLiteral("> ")));
    EXPECT_EQ(standIn.views.ordersAsked(), 1); // rows are made only when asked for
}

class ParsePreview : public testing::Test {
protected:
    CMediaFile *add(const QString &path)
    {
        // The file is owned by m_files, while m_pointers gets a raw pointer in the same order for
        // the model.
        m_files.push_back(std::make_unique<CMediaFile>(path));
        m_pointers.push_back(m_files.back().get());
        return m_files.back().get();
    }
    std::vector<std::unique_ptr<CMediaFile>> m_files;
    std::vector<CMediaFile *> m_pointers;
};

TEST_F(ParsePreview, ColumnsAndNoMatch)
{
    add(QStringLiteral("/music/Artist A - Song B.mp3"));
    add(QStringLiteral("/music/nothing to see.mp3"));
    const CMediaDynamicString pattern(QStringLiteral("<artist> - <title>"), FieldFileName, false);
    // The true argument, with a non-render pattern, makes the model a parse preview. It has a
    // file-name column plus one column per attribute in the pattern.
    ExpressionPreviewModel model(pattern, FieldFileName, true, m_pointers);
    model.refresh();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Current Filename"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), name(FieldArtist));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), name(FieldTitle));
    EXPECT_EQ(model.cellText(0, 0), QStringLiteral("Artist A - Song B"));
    EXPECT_EQ(model.cellText(0, 1), QStringLiteral("Artist A"));
    EXPECT_EQ(model.cellText(0, 2), QStringLiteral("Song B"));
    EXPECT_EQ(model.cellText(1, 0), QStringLiteral("nothing to see"));
    // Column 0 shows the name without its folder or extension. A file the pattern cannot split
    // shows "[No Match]" in its attribute cells.
    EXPECT_EQ(model.cellText(1, 2), QStringLiteral("[No Match]"));
}

TEST_F(ParsePreview, AtMostNineColumns)
{
    add(QStringLiteral("/music/1-2-3-4-5-6-7-8-9-10-11.mp3"));
    const char *keywords[] = {"artist",  "title", "album",    "track",    "year",     "genre",
                              "comment", "band",  "composer", "subtitle", "conductor"};
    QStringList parts;
    for (const char *keyword : keywords)
        parts << QStringLiteral("<%1>").arg(QLatin1String(keyword));
    const CMediaDynamicString pattern(parts.join(QLatin1Char('-')), FieldFileName, false);
    ExpressionPreviewModel model(pattern, FieldFileName, true, m_pointers);
    model.refresh();
    // The pattern has 11 elements, but columns stop at 1 + kMaxParseColumns. Columns follow the
    // pattern's order, so the ninth value "9" lands in column 9.
    EXPECT_EQ(model.columnCount(), 1 + ExpressionPreviewModel::kMaxParseColumns);
    EXPECT_EQ(model.cellText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(model.cellText(0, 9), QStringLiteral("9"));
}

TEST_F(ParsePreview, SelectedFilesRender)
{
    add(QStringLiteral("/music/One.mp3"));
    add(QStringLiteral("/music/Two.flac"));
    CMediaDynamicString expression(QStringLiteral("<fn#cs:up>.<ext>"), FieldTitle, true);
    ExpressionPreviewModel model(expression, FieldTitle, false, m_pointers);
    model.refresh();
    // Row 1 is the second file; the modifiers turn "Two" into "TWO", and "<ext>" keeps ".flac".
    EXPECT_EQ(model.cellText(1, 0), QStringLiteral("> TWO.flac"));
    // A refresh forgets the rows computed for the old text.
    expression.SetExpression(QStringLiteral("<fn>"), FieldTitle, true);
    model.refresh();
    EXPECT_EQ(model.cellText(1, 0), QStringLiteral("> Two"));
}

} // namespace
