#pragma once

#include "platform/files/Paths.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

// The settings the media layer reads, bound once with their defaults.
namespace MediaSettings {

// The folder that "DEF:" and drive letters in path expressions stand for.
inline QString &defaultFolder()
{
    static Settings::Setting<QString> setting = Settings::bound(SettingIds::DefaultFolder);
    return *setting;
}

inline bool &autoUpdate()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::AutoUpdate);
    return *setting;
}

inline bool &autoSuggest()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::AutoSuggest);
    return *setting;
}

// Removes the folder a moved file leaves behind when nothing is left in it.
inline bool &deleteEmptiedFolders()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::DeleteEmptiedFolders);
    return *setting;
}

// A move to another file system copies the file and keeps the original.
inline bool &copyToOtherDrives()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::CopyToOtherDrives);
    return *setting;
}

inline bool &openAnyFileType()
{
    static Settings::Setting<bool> setting = Settings::bound(SettingIds::OpenAnyFileType);
    return *setting;
}

} // namespace MediaSettings
