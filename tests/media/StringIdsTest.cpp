// Every message id the program asks the string table for is in it: a missing one shows as an
// empty notice or status text, which no other test would see.
#include "media/StringTable.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QMap<QString, QString> sourceFiles()
{
    QMap<QString, QString> files;
    QDirIterator it(QStringLiteral(PLINTOR_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), QString::fromUtf8(file.readAll()));
    }
    return files;
}

// The values the program's named constants are given anywhere ("kName = 123;").
QMap<QString, QSet<int>> constants(const QMap<QString, QString> &files)
{
    static const QRegularExpression definition(QStringLiteral(R"(\b(k[A-Z]\w*)\s*=\s*(\d+)\s*;)"));
    QMap<QString, QSet<int>> values;
    // The string ids' own names ("StringId::EditCellHelp"), as media/StringIds.h gives them.
    static const QRegularExpression stringId(QStringLiteral(R"(\b([A-Z]\w*)\s*=\s*(\d+),)"));
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (!file.key().endsWith(QLatin1String("media/StringIds.h")))
            continue;
        for (auto it = stringId.globalMatch(file.value()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            values[match.captured(1)].insert(match.captured(2).toInt());
        }
    }
    for (const QString &text : files) {
        for (auto it = definition.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            values[match.captured(1)].insert(match.captured(2).toInt());
        }
    }
    return values;
}

struct Use {
    int id;
    QString where;
};

// The ids handed to the string table or to a call that shows a message by id, as a number or a
// named constant, and the numbers returned by the functions that pick a message id.
std::vector<Use> usedIds(const QMap<QString, QString> &files)
{
    static const QRegularExpression call(QStringLiteral(
        R"(\b(?:Strings::text|reportError|ReportError|report|SetStatusText)\(\s*(?:int\(|uint32_t\(|unsigned\()?\s*([\w:]+))"));
    static const QRegularExpression picker(
        QStringLiteral(R"(\n\w[^\n;]*\b\w*(?:TextId|StringId)\s*\([^;{]*\)\s*(?:const\s*)?\n?\{(.*?)\n\})"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression returned(QStringLiteral(R"(\breturn\s+(\w+)\s*;|\?\s*(\w+)\s*:\s*(\w+))"));
    const QMap<QString, QSet<int>> named = constants(files);
    std::vector<Use> uses;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString where = file.key().section(QLatin1Char('/'), -2);
        for (auto it = call.globalMatch(file.value()); it.hasNext();) {
            const QString argument = it.next().captured(1);
            bool number = false;
            const int id = argument.toInt(&number);
            if (number) {
                uses.push_back({id, where});
                continue;
            }
            for (int value : named.value(argument.section(QStringLiteral("::"), -1)))
                uses.push_back({value, where + QStringLiteral(" (") + argument + QLatin1Char(')')});
        }
        for (auto it = picker.globalMatch(file.value()); it.hasNext();) {
            const QString body = it.next().captured(1);
            for (auto r = returned.globalMatch(body); r.hasNext();) {
                const QRegularExpressionMatch match = r.next();
                for (int group = 1; group <= 3; ++group) {
                    const QString value = match.captured(group);
                    bool number = false;
                    const int id = value.toInt(&number);
                    if (number)
                        uses.push_back({id, where + QStringLiteral(" (returned)")});
                    for (int constant : named.value(value))
                        uses.push_back({constant, where + QStringLiteral(" (returned ") + value + QLatin1Char(')')});
                }
            }
        }
    }
    return uses;
}

} // namespace

TEST(StringIds, EveryIdTheProgramAsksForIsInTheTable)
{
    const std::vector<Use> uses = usedIds(sourceFiles());
    // The scan itself works: it finds the ids it must (a literal, a named constant, a picker).
    QSet<int> found;
    for (const Use &use : uses)
        found.insert(use.id);
    for (int known : {202, 205, 211, 176, 148, 185, 198, 199})
        EXPECT_TRUE(found.contains(known)) << "the scan missed " << known;
    ASSERT_GT(uses.size(), 40u);

    for (const Use &use : uses)
        EXPECT_FALSE(Strings::text(use.id).isEmpty())
            << "string " << use.id << " (asked for in " << qPrintable(use.where) << ") is missing";
}
