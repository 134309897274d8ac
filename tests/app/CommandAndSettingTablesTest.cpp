#include "app/CommandRouter.h"
#include "app/CommandTable.h"
#include "app/SettingDefaults.h"

#include "ProgramAsMain.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"

#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// The program's two id tables against the program that uses them: each command of the command
// table is listed once and run by exactly one feature of the program as main() builds it; each
// setting of the defaults table is listed once, and the program, as main() starts it on fresh
// settings, leaves every one of them of the table's type, holding the table's default.

namespace {

using Settings::DefaultSource;
using Settings::VarType;

// What a row's default is as stored text, for the comparison and the failure message.
QString defaultText(const SettingDefaults::Row &row, const QString &musicFolder)
{
    switch (row.source) {
    case DefaultSource::Number:
        return QString::number(row.number);
    case DefaultSource::Text:
        return QString::fromUtf8(row.text);
    case DefaultSource::MusicFolder:
        return musicFolder;
    case DefaultSource::None:
        break;
    }
    return QString();
}

// The stored value of a variable of one of the types a default can have, as text.
std::optional<QString> storedText(const Settings::VarPtr &var)
{
    void *value = var->GetValuePtr();
    switch (var->GetType()) {
    case Settings::TypeInt:
        return QString::number(*static_cast<int32_t *>(value));
    case Settings::TypeULong:
        return QString::number(*static_cast<uint32_t *>(value));
    case Settings::TypeUChar:
        return QString::number(*static_cast<uint8_t *>(value));
    case Settings::TypeBool:
        return QString::number(*static_cast<bool *>(value) ? 1 : 0);
    case Settings::TypeUInt64:
        return QString::number(*static_cast<uint64_t *>(value));
    case Settings::TypeString:
        return *static_cast<QString *>(value);
    default:
        return std::nullopt;
    }
}

class CommandAndSettingTables : public ProgramAsMainTest {
protected:
    UserFolders m_folders;
    TempDir m_music;
};

} // namespace

TEST_F(CommandAndSettingTables, EveryCommandIsListedOnceAndRunByOneFeatureOfTheProgram)
{
    std::map<uint32_t, int> listed;
    for (uint32_t id : CommandTable::dispatchIds())
        ++listed[id];
    for (const auto &[id, times] : listed)
        EXPECT_EQ(times, 1) << "the command table lists " << id << " more than once";

    // Two features answering one id would leave one of them never run: the router says so.
    static int s_replaced = 0;
    static QtMessageHandler s_before = nullptr;
    s_replaced = 0;
    s_before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QLatin1String("a second handler replaces"))) {
                ++s_replaced;
                ADD_FAILURE() << qPrintable(text);
            } else if (s_before) {
                s_before(type, context, text);
            }
        });
    startAsMain(m_music.path());
    qInstallMessageHandler(s_before);
    const int replaced = s_replaced;
    ASSERT_NE(m_frame, nullptr);
    EXPECT_EQ(replaced, 0);

    for (uint32_t id : CommandTable::dispatchIds()) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(m_frame->commands().hasHandler(id)) << "no feature of the program runs the command";
    }
    stopAsMain();
}

TEST_F(CommandAndSettingTables, EverySettingTheProgramStartsWithIsTheDefaultsTables)
{
    std::map<uint32_t, int> listed;
    for (const SettingDefaults::Row &row : SettingDefaults::rows())
        ++listed[row.id];
    for (const auto &[id, times] : listed)
        EXPECT_EQ(times, 1) << "setting " << id << " is in the defaults table more than once";

    startAsMain(m_music.path());
    ASSERT_NE(m_frame, nullptr);
    for (const SettingDefaults::Row &row : SettingDefaults::rows()) {
        SCOPED_TRACE(row.id);
        Settings::VarPtr var;
        if (!m_root->LookupVar(row.id, var)) {
            EXPECT_EQ(row.source, DefaultSource::None) << "a default the start-up did not write";
            continue;
        }
        // A binding of another type than the table's replaces the stored value, and with it
        // what the user had set.
        EXPECT_EQ(int(var->GetType()), int(row.type)) << "the program binds the setting with another type";
        if (row.source == DefaultSource::None || var->GetType() != row.type)
            continue;
        const std::optional<QString> stored = storedText(var);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->toStdString(), defaultText(row, m_music.path()).toStdString())
            << "the program starts with another default";
    }
    stopAsMain();
}
