#pragma once

#include "platform/Paths.h"
#include "settings/VarMap.h"

// The settings the media layer reads, bound once with their defaults.
namespace MediaSettings {

// The folder that "DEF:" and drive letters in path expressions stand for.
inline QString &defaultFolder()
{
    static Settings::Setting<QString> setting(1002, platform::musicFolder());
    return *setting;
}

inline bool &autoUpdate()
{
    static Settings::Setting<bool> setting(1004, true);
    return *setting;
}

inline bool &autoSuggest()
{
    static Settings::Setting<bool> setting(1005, true);
    return *setting;
}

// Removes the folder a moved file leaves behind when nothing is left in it.
inline bool &deleteEmptiedFolders()
{
    static Settings::Setting<bool> setting(1003, false);
    return *setting;
}

// A move to another file system copies the file and keeps the original.
inline bool &copyToOtherDrives()
{
    static Settings::Setting<bool> setting(1014, true);
    return *setting;
}

inline bool &openAnyFileType()
{
    static Settings::Setting<bool> setting(1017, false);
    return *setting;
}

} // namespace MediaSettings
