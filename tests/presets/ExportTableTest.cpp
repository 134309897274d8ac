/*
 * Tests ExportTable, which turns a list of media files into a padded text table or a styled HTML
 * table, optionally grouped by an expression, and writes it to a file. The fixture copies an MP3
 * for each Tags entry, sets its title, artist and year, and passes the files to ExportTable as
 * Rows. Rows is a row count plus a callback that cycles through the files, so thousands of rows
 * reuse a few files. BuildTable is checked directly for column layout, styles, grouping, the
 * preview limit and row order in long tables. Export is checked for whole-file replacement,
 * cancellation through a stop token, and output that an HTML parser reads back as the original
 * values. Options::Exchange is checked for round trips through preset text.
 */
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "presets/ExportTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <stop_token>

namespace {

// Tag values for one test file. An empty year leaves the year unset.
struct Tags {
    const char *title;
    const char *artist;
    const char *year;
};

class ExportTableTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Each file opened by make is released with forget after every test.
        for (CMediaFile *file : files)
            forget(file);
    }

    void make(std::initializer_list<Tags> tags)
    {
        for (const Tags &t : tags) {
            // Each file is a copy of tone.mp3 named by its index (f0.mp3, f1.mp3 and so on), so
            // the folder listings checked later are predictable.
            CMediaFile *file =
                openRead(dir.copyFixture("tone.mp3", QStringLiteral("f%1.mp3").arg(files.size())));
            ASSERT_TRUE(file->SetField(FieldTitle, QString::fromUtf8(t.title)));
            ASSERT_TRUE(file->SetField(FieldArtist, QString::fromUtf8(t.artist)));
            // An empty year skips SetField, so grouping by <year> sees a file with no year.
            if (*t.year) {
                ASSERT_TRUE(file->SetField(FieldYear, QString::fromUtf8(t.year)));
            }
            files.push_back(file);
        }
    }
    // The files in turn, `count` rows in all.
    ExportTable::Rows rows(int count = -1)
    {
        // With count 5 over 2 files, rows 0 to 4 give files 0,1,0,1,0. A negative count gives one
        // row per file.
        return {count < 0 ? int(files.size()) : count,
                [this](int row) { return files[size_t(row) % files.size()]; }};
    }
    // The file Export writes for the options, as UTF-8 text.
    QString exported(const ExportTable::Options &options, const ExportTable::Rows &rows)
    {
        const QString path = dir.path(QStringLiteral("exported"));
        QString whyNot;
        // On failure, the reason Export puts in whyNot is printed with the expectation.
        EXPECT_TRUE(ExportTable::Export(options, rows, path, &whyNot)) << qPrintable(whyNot);
        return QString::fromUtf8(dir.read(QStringLiteral("exported")));
    }
    // Two columns, title and artist. An empty style gives a text table and an empty group
    // expression gives no grouping.
    static ExportTable::Options titleArtist(const char *style = "", const char *group = "")
    {
        ExportTable::Options options;
        options.labels = QStringList{QStringLiteral("Title"), QStringLiteral("Artist")};
        options.expressions = QStringList{QStringLiteral("<title>"), QStringLiteral("<artist>")};
        options.styleName = QString::fromUtf8(style);
        options.groupExpression = QString::fromUtf8(group);
        return options;
    }

    TempDir dir;
    std::vector<CMediaFile *> files;
};

TEST_F(ExportTableTest, TextColumnsArePaddedByCharacters)
{
    make({{"Hello", "A", ""}, {"Twelve chars", "Band", ""}, {"Café ♫𝄞", "Ørn", ""}});
    // Each cell is four spaces, then the value padded to the column's widest entry, then three
    // spaces. "Twelve chars" is 12 wide, so "Hello" gets 7 padding spaces and then 3. The 𝄞 counts
    // as one character, though it takes two UTF-16 units, so the third row lines up. The heading
    // is followed by a blank line.
    const QString expected = QString::fromUtf8("    Title          Artist   \r\n\r\n"
                                               "    Hello          A        \r\n"
                                               "    Twelve chars   Band     \r\n"
                                               "    Café ♫𝄞        Ørn      \r\n");
    EXPECT_EQ(ExportTable::BuildTable(titleArtist(), rows(), false), expected);
    // An unknown style is text too.
    EXPECT_EQ(ExportTable::BuildTable(titleArtist("Plaid"), rows(), false), expected);
    EXPECT_EQ(exported(titleArtist("Plaid"), rows()), expected) << "the file is the table itself";

    ExportTable::Options none = titleArtist();
    none.labels.clear();
    // Without labels there are no columns and the table is empty.
    EXPECT_TRUE(ExportTable::BuildTable(none, rows(), false).isEmpty());
}

TEST_F(ExportTableTest, HtmlPerStyleEscapesValues)
{
    // The values hold <, >, &, single and double quotes. The expected cells escape <, >, & and the
    // double quote, but keep the single quote as it is.
    make({{"<b>&", "X'Y", ""}, {"Two", "\"Q\"", ""}});
    struct Case {
        const char *style;
        const char *even, *odd, *header, *body;
    } cases[] = {
        {"Simple", "", "", "font-size:20; font-weight: bold;", ""},
        {"black", "font-size:12; color: #FFFFFF;", "font-size:12; color: #FFFFFF;",
         "font-size:20; font-weight: bold;  color: #FFFFFF;", "background-color: #000000; color: #FFFFFF;"},
        {"Grayscale", "font-size:12; background-color: #B4B4B4; color: #666666;",
         "font-size:12; background-color: #CCCCCC; color: #666666;",
         "font-size:20; font-weight: bold; \tbackground-color: #636563;\tcolor: #CECFCE;",
         "background-color: #E2E2E2;\tcolor: #666666;"},
        {"COLORFUL", "font-size:12; background-color:#663399; color: #C8ACC8;",
         "font-size:12; background-color:#CC3366; color: #7D0000;",
         "font-size:20; font-weight: bold; background-color:#3F1E60; color: #9999FF; ",
         "background-color: #F7DFE7;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        const QString table =
            QStringLiteral("<table style='' border=1 cellspacing=0 cellpadding=4 >\r\n"
                           "\t<tr style='%1' align=center >\r\n"
                           "\t\t<td nowrap>Title&nbsp;</td>\r\n"
                           "\t\t<td nowrap>Artist&nbsp;</td>\r\n"
                           "</tr>\r\n"
                           "\t<tr style='%2' >\r\n"
                           "\t\t<td nowrap>&lt;b&gt;&amp;&nbsp;</td>\r\n"
                           "\t\t<td nowrap>X'Y&nbsp;</td>\r\n"
                           "\t</tr>\r\n"
                           "\t<tr style='%3' >\r\n"
                           "\t\t<td nowrap>Two&nbsp;</td>\r\n"
                           "\t\t<td nowrap>&quot;Q&quot;&nbsp;</td>\r\n"
                           "\t</tr>\r\n"
                           "</table>\r\n")
                .arg(QString::fromUtf8(c.header), QString::fromUtf8(c.odd), QString::fromUtf8(c.even));
        const ExportTable::Options options = titleArtist(c.style);
        EXPECT_EQ(ExportTable::BuildTable(options, rows(), false), table);
        // The exported page wraps the table and puts the style's body entry on the body tag.
        EXPECT_EQ(exported(options, rows()),
                  QStringLiteral("<html>\r\n<head><meta charset=\"utf-8\"></head>\r\n<body style=' ") +
                      QString::fromUtf8(c.body) + QStringLiteral(" ' >\r\n") + table +
                      QStringLiteral("\r\n</body>\r\n</html>"));
    }
}

TEST_F(ExportTableTest, GroupsComeInOrderWithTheirTitles)
{
    // t2 and t5 have no year, so they come first with no title line. Each year then gets a title
    // line before its rows.
    make({{"t1", "B", "2001"}, {"t2", "a", ""}, {"t3", "C", "1999"}, {"t4", "B", "2001"}, {"t5", "a", ""}});
    ExportTable::Options byYear = titleArtist("", "<year>");
    EXPECT_EQ(ExportTable::BuildTable(byYear, rows(), false), QStringLiteral("    Title   Artist   \r\n\r\n"
                                                                             "    t2      a        \r\n"
                                                                             "    t5      a        \r\n"
                                                                             "\r\n 1999\r\n\r\n"
                                                                             "    t3      C        \r\n"
                                                                             "\r\n 2001\r\n\r\n"
                                                                             "    t1      B        \r\n"
                                                                             "    t4      B        \r\n"));

    // Keys in code-point order: upper case first.
    ExportTable::Options byArtist = titleArtist("Colorful", "<artist>");
    byArtist.labels = QStringList{QStringLiteral("Title")};
    byArtist.expressions = QStringList{QStringLiteral("<title>")};
    const QString html = ExportTable::BuildTable(byArtist, rows(), false);
    // Group titles are found by their one-column cells, and B, C and a must come in that order.
    const qsizetype b = html.indexOf(QStringLiteral("colspan=1>B<"));
    const qsizetype c = html.indexOf(QStringLiteral("colspan=1>C<"));
    const qsizetype a = html.indexOf(QStringLiteral("colspan=1>a<"));
    EXPECT_TRUE(b > 0 && b < c && c < a) << qPrintable(html);
    // With one column the heading has one cell and shows as a title row.
    EXPECT_TRUE(html.startsWith(
        QStringLiteral("<table style='' border=1 cellspacing=0 cellpadding=4 >\r\n"
                       "\t<tr style='font-size:18; color: #666666; padding:25; height:55;'>\r\n"
                       "\t\t<td nowrap colspan=1>Title</td>\r\n\t</tr>\r\n")))
        << qPrintable(html);
    // The first data row of each group takes the odd style, the next the even one: in "B",
    // the rows of t1 and t4.
    const QString groupB = html.mid(b, html.indexOf(QStringLiteral("colspan=1>C<")) - b);
    const QString odd =
        QStringLiteral("<tr style='font-size:12; background-color:#CC3366; color: #7D0000;' >");
    const QString even =
        QStringLiteral("<tr style='font-size:12; background-color:#663399; color: #C8ACC8;' >");
    EXPECT_EQ(groupB.count(odd), 1);
    EXPECT_EQ(groupB.count(even), 1);
    EXPECT_LT(groupB.indexOf(odd), groupB.indexOf(even));
}

TEST_F(ExportTableTest, PreviewShowsTheFirst99Files)
{
    make({{"one", "A", ""}, {"two", "B", ""}});
    const ExportTable::Options options = titleArtist();
    // Counts CRLF followed by four spaces, which begins each data row but not the header at the
    // start of the text.
    const auto lines = [](const QString &text) { return text.count(QStringLiteral("\r\n    ")); };
    // The heading's blank line leaves one row line without the pattern: count data rows.
    EXPECT_EQ(lines(ExportTable::BuildTable(options, rows(250), true)), 99);
    EXPECT_EQ(lines(ExportTable::BuildTable(options, rows(250), false)), 250);
    EXPECT_EQ(lines(ExportTable::BuildTable(options, rows(40), true)), 40);
}

// A long table is evaluated in blocks by several threads: its rows still come in list order,
// each with its own entry's style, exactly as one row after another would give them.
TEST_F(ExportTableTest, ALongHtmlTableKeepsItsRowsInOrder)
{
    // Three files cycle, so row r shows title number (r - 1) mod 3.
    make({{"one", "A", ""}, {"two", "B", ""}, {"três ♫", "C", ""}});
    const ExportTable::Options options = titleArtist("Colorful");
    // 5000 rows make the table long, the case the comment above describes as built in blocks by
    // several threads.
    const int count = 5000;
    const QString table = ExportTable::BuildTable(options, rows(count), false);
    QString expected;
    const ExportStyle *style = ExportTable::FindStyle(QStringLiteral("Colorful"));
    ASSERT_NE(style, nullptr);
    const QStringList titles{QStringLiteral("one"), QStringLiteral("two"), QString::fromUtf8("três ♫")};
    qsizetype from = 0;
    // Each title cell is searched from the end of the previous match, so a missing or swapped row
    // fails at its own index.
    for (int r = 1; r <= count; ++r) {
        const QString cell = QStringLiteral("<td nowrap>%1&nbsp;</td>").arg(titles[(r - 1) % 3]);
        const qsizetype at = table.indexOf(cell, from);
        ASSERT_GE(at, 0) << "row " << r << " missing or out of order";
        const qsizetype rowStart = table.lastIndexOf(QStringLiteral("<tr style='"), at);
        // Rows count from one: odd r takes oddRows and even r takes evenRows.
        const QString &rowStyle = r % 2 ? style->oddRows : style->evenRows;
        // 11 is the length of "<tr style='", so the style text begins right after it.
        ASSERT_TRUE(QStringView(table).mid(rowStart + 11).startsWith(rowStyle)) << "row " << r;
        from = at + cell.size();
    }
    // One "<tr style='" per data row plus the header row, and no group rows since no group
    // expression is set.
    EXPECT_EQ(table.count(QStringLiteral("<tr style='")), count + 1);
    EXPECT_TRUE(table.endsWith(QStringLiteral("</table>\r\n")));

    // Exported, the blocks are turned into UTF-8 where they are made: the same bytes.
    const QString path = dir.path(QStringLiteral("long.html"));
    QString why;
    ASSERT_TRUE(ExportTable::Export(options, rows(count), path, &why)) << why.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must be exactly the page start, the table and the page end, encoded as UTF-8.
    EXPECT_TRUE(written.readAll() ==
                (ExportTable::PageStart(options) + table + ExportTable::PageEnd(options)).toUtf8());
}

TEST_F(ExportTableTest, ExportedHtmlReadsBackWithPythonsParser)
{
    // The test is skipped where python3 is not at that path.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    // The values contain markup, an attribute break-out and an already escaped entity. Each must
    // read back as its literal text.
    make({{"<b>&", "<script>alert(1)</script>", ""},
          {"Café ♫", "' onmouseover='x", ""},
          {"&amp;", "a\"b", ""}});
    const ExportTable::Options options = titleArtist("Colorful");
    const QString path = dir.path(QStringLiteral("list.html"));
    QString whyNot;
    ASSERT_TRUE(ExportTable::Export(options, rows(), path, &whyNot)) << qPrintable(whyNot);

    // The script collects each td's text with the trailing no-break space stripped, plus the
    // sorted set of tag names seen, and prints them as JSON.
    const char *script = R"(
import json, sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__()
        self.cells, self.tags, self.inside = [], [], False
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == 'td':
            self.inside = True
            self.cells.append('')
    def handle_endtag(self, tag):
        if tag == 'td':
            self.inside = False
    def handle_data(self, data):
        if self.inside:
            self.cells[-1] += data
p = Cells()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'cells': [c.rstrip('\xa0') for c in p.cells], 'tags': sorted(set(p.tags))}))
)";
    ProgramOptions pythonOptions;
    // Python is given 30000 ms before the run counts as timed out.
    pythonOptions.limitMs = 30000;
    const ProgramResult python =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(script), path}, pythonOptions);
    ASSERT_TRUE(python.ended && !python.timedOut) << qPrintable(python.whyNotStarted);
    ASSERT_EQ(python.exitCode, 0) << python.err.constData();
    const QJsonObject out = QJsonDocument::fromJson(python.out).object();
    QStringList cells;
    for (const QJsonValue &cell : out.value(QStringLiteral("cells")).toArray())
        cells << cell.toString();
    EXPECT_EQ(cells, QStringList({"Title", "Artist", "<b>&", "<script>alert(1)</script>",
                                  QString::fromUtf8("Café ♫"), "' onmouseover='x", "&amp;", "a\"b"}));
    // No tag came from a value.
    QStringList tags;
    for (const QJsonValue &tag : out.value(QStringLiteral("tags")).toArray())
        tags << tag.toString();
    // Only the page's own tags appear, so no tag was made from a value.
    EXPECT_EQ(tags, QStringList({"body", "head", "html", "meta", "table", "td", "tr"}));
}

TEST_F(ExportTableTest, ExportReplacesWholeOrNotAtAll)
{
    make({{"Ünïcode", "Ørn", ""}});
    // An existing file with other content is written over.
    const QString path = dir.write(QStringLiteral("list.txt"), "old");
    QString whyNot;
    ASSERT_TRUE(ExportTable::Export(titleArtist(), rows(), path, &whyNot)) << qPrintable(whyNot);
    // The file holds the text table as UTF-8. "Ünïcode" is 7 characters wide, so "Title" is padded
    // to 10.
    EXPECT_EQ(dir.read(QStringLiteral("list.txt")), QByteArray("    Title     Artist   \r\n\r\n"
                                                               "    \xC3\x9Cn\xC3\xAF"
                                                               "code   \xC3\x98rn      \r\n"));
    // A folder that does not exist makes Export fail, and the reason names the path.
    EXPECT_FALSE(
        ExportTable::Export(titleArtist(), rows(), dir.path(QStringLiteral("missing/list.txt")), &whyNot));
    EXPECT_TRUE(whyNot.contains(QStringLiteral("missing/list.txt"))) << qPrintable(whyNot);
    // Only the list and the media file are in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"f0.mp3", "list.txt"}));
}

// Cancel of an export stops it: the table ends early (only a table written on several threads
// takes every row's file first), nothing is written, and an earlier file stays whole, with no
// temporary file left beside it.
TEST_F(ExportTableTest, AStoppedExportWritesNothing)
{
    make({{"Title", "Artist", "2001"}});
    // Each case is a table kind, its row count, and whether it may read every row's file before
    // the stop takes effect.
    const struct {
        const char *name;
        ExportTable::Options options;
        int rows;
        bool takesEveryFileFirst;
    } cases[] = {
        {"text", titleArtist(), 3000, false},
        {"grouped", titleArtist("", "<year>"), 3000, false},
        {"html on several threads", titleArtist("Simple"), 5000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("list.txt"), "old");
        std::stop_source cancel;
        int taken = 0;
        // The row callback counts its calls and requests a stop on the tenth, so cancellation
        // comes in the middle of the table.
        const ExportTable::Rows rows{c.rows, [&](int) {
                                         if (++taken == 10)
                                             cancel.request_stop();
                                         return files.front();
                                     }};
        QString whyNot;
        EXPECT_FALSE(ExportTable::Export(c.options, rows, path, &whyNot, cancel.get_token()));
        EXPECT_TRUE(whyNot.contains(QStringLiteral("cancelled"))) << qPrintable(whyNot);
        // Built one row after another, the table stops right after the tenth row. The threaded
        // HTML case may read every file first, so the count is not checked there.
        if (!c.takesEveryFileFirst)
            EXPECT_EQ(taken, 10) << "the table went on after the stop";
        // The old content remains, and no temporary file is left in the folder.
        EXPECT_EQ(dir.read(QStringLiteral("list.txt")), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"f0.mp3", "list.txt"}));
    }
}

TEST_F(ExportTableTest, OptionsGoThroughAPresetText)
{
    ExportTable::Options defaults;
    // Options built from the default columns.
    for (const auto &[label, expression] : ExportTable::DefaultColumns()) {
        defaults.labels << label;
        defaults.expressions << expression;
    }
    QString text;
    // Exchange with true writes the options into the text. Options equal to the defaults write
    // nothing.
    defaults.Exchange(text, true);
    EXPECT_TRUE(text.isEmpty()) << qPrintable(text);

    ExportTable::Options custom = titleArtist("Black", "<year>");
    // The line break in the label comes back as two spaces, one for each of its two characters.
    custom.labels[1] = QStringLiteral("Two\r\nlines");
    custom.Exchange(text, true);
    ExportTable::Options back;
    // Exchange with false reads the options back from the text.
    back.Exchange(text, false);
    EXPECT_EQ(back.styleName, QStringLiteral("Black"));
    EXPECT_EQ(back.groupExpression, QStringLiteral("<year>"));
    EXPECT_EQ(back.labels, QStringList({"Title", "Two  lines"}));
    EXPECT_EQ(back.expressions, titleArtist().expressions);

    // An empty text gives the defaults; a damaged count cannot make a huge table.
    ExportTable::Options fromEmpty;
    QString empty;
    // Reading an empty text fills in the default columns.
    fromEmpty.Exchange(empty, false);
    EXPECT_EQ(fromEmpty.labels, defaults.labels);
    QString damaged = QStringLiteral("columns:2000000000\r\n");
    ExportTable::Options bounded;
    bounded.Exchange(damaged, false);
    // The column count in the text is not trusted: no more labels come back than the text has
    // characters.
    EXPECT_LE(bounded.labels.size(), damaged.size());
}

} // namespace
