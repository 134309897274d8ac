/*
 * Checks the browse command text both ways. parse accepts only a whole command that begins and
 * ends with the markers and names a non-empty folder, and every accepted folder survives a format
 * and parse round trip. A second test runs checkedFolder against a temporary tree holding a
 * folder, a file and a symbolic link.
 */
#include "app/BrowseCommand.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

// Case-sensitive markers, text outside them and an empty or overlapping folder part all yield no
// folder.
TEST(BrowseCommand, ReadsOnlyACompleteCommand)
{
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> folder;
    };
    // The end marker case shows the folder runs to the last end marker, not the first.
    const Case cases[] = {
        {"a folder", QStringLiteral("[Browse(\"/music/Jazz\")]"), QStringLiteral("/music/Jazz")},
        {"spaces and quotes kept as written", QStringLiteral("[Browse(\" /a \"b\" \")]"),
         QStringLiteral(" /a \"b\" ")},
        {"end marker inside the name", QStringLiteral("[Browse(\"/a\")]b\")]"), QStringLiteral("/a\")]b")},
        {"non-ASCII name", QStringLiteral("[Browse(\"/music/Dvořák – Æsir\")]"),
         QStringLiteral("/music/Dvořák – Æsir")},
        {"no end marker", QStringLiteral("[Browse(\"/music"), std::nullopt},
        {"no start marker", QStringLiteral("/music\")]"), std::nullopt},
        {"text before", QStringLiteral(" [Browse(\"/music\")]"), std::nullopt},
        {"text after", QStringLiteral("[Browse(\"/music\")] "), std::nullopt},
        {"other letter case", QStringLiteral("[browse(\"/music\")]"), std::nullopt},
        {"empty folder", QStringLiteral("[Browse(\"\")]"), std::nullopt},
        {"markers overlapping", QStringLiteral("[Browse(\")]"), std::nullopt},
        {"empty text", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseCommand::parse(c.text), c.folder);
        if (c.folder) {
            // Formatting the parsed folder and parsing again must give it back, so format keeps
            // every character parse reads.
            EXPECT_EQ(BrowseCommand::parse(BrowseCommand::format(*c.folder)), c.folder);
        }
    }
}

TEST(BrowseCommand, OpensOnlyAnExistingFolderGivenByAbsolutePath)
{
    TempDir dir;
    QDir().mkpath(dir.path(QStringLiteral("a/b")));
    dir.write(QStringLiteral("a/file.mp3"), "x");
    // A link to the folder, which is accepted below, so the check follows links.
    QFile::link(dir.path(QStringLiteral("a/b")), dir.path(QStringLiteral("link")));
    struct Case {
        const char *name;
        QString folder;
        bool accepted;
    };
    const Case cases[] = {
        {"a folder", dir.path(QStringLiteral("a/b")), true},
        {"a link to a folder", dir.path(QStringLiteral("link")), true},
        {"dot steps", dir.path(QStringLiteral("a/b/../b")), true},
        {"a file", dir.path(QStringLiteral("a/file.mp3")), false},
        {"missing", dir.path(QStringLiteral("a/c")), false},
        {"relative", QStringLiteral("a/b"), false},
        {"a NUL that would cut it short", dir.path(QStringLiteral("a/b")) + QChar(0) + QStringLiteral("x"),
         false},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> checked = BrowseCommand::checkedFolder(c.folder);
        EXPECT_EQ(checked.has_value(), c.accepted);
        if (checked) {
            // The folder comes back exactly as given, with dot steps and links still in it.
            EXPECT_EQ(*checked, c.folder); // taken as given
        }
    }
}
