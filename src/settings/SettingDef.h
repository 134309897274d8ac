#pragma once

#include "MVar.h"
#include "platform/files/Paths.h"

#include <QString>

#include <cstdint>
#include <type_traits>

namespace Settings {

// Where a setting's default comes from.
enum class DefaultSource : uint8_t {
    None,        // no default: the owner binds it on first use
    Number,      // `number`, for the integer and bool types
    Text,        // `text`, for strings
    MusicFolder, // the user's music folder
};

// A setting as the defaults table lists it: id, type and default, whatever its C++ type.
struct DefaultRow {
    uint32_t id;
    VarType type;
    DefaultSource source;
    int64_t number;
    const char *text;
};

// One setting of the program: the id it is stored under, its type `T` and its default. Every
// setting is defined once, in SettingIds.h; the defaults table and every binding read that.
template <class T> struct Def {
    uint32_t id;
    DefaultSource source = DefaultSource::None;
    int64_t number = 0;
    const char *text = nullptr;

    constexpr DefaultRow row() const { return {id, VarType(TypeCodeOf<T>::value), source, number, text}; }

    // The default as a value; a setting without one gets T's empty value.
    T value() const
    {
        if constexpr (std::is_arithmetic_v<T>) {
            return static_cast<T>(number);
        } else if constexpr (std::is_same_v<T, QString>) {
            if (source == DefaultSource::MusicFolder)
                return platform::musicFolder();
            return text ? QString::fromUtf8(text) : QString();
        } else {
            return T{};
        }
    }
};

template <class T> constexpr Def<T> noDefault(uint32_t id)
{
    return {id};
}
template <class T> constexpr Def<T> numberDefault(uint32_t id, T value)
{
    return {id, DefaultSource::Number, int64_t(value)};
}
constexpr Def<QString> textDefault(uint32_t id, const char *value)
{
    return {id, DefaultSource::Text, 0, value};
}
constexpr Def<QString> musicFolderDefault(uint32_t id)
{
    return {id, DefaultSource::MusicFolder};
}

} // namespace Settings
