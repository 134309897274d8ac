/*
 * Declares the typed setting variables. Plain value structs and list aliases, together with the
 * stored type codes, define what a setting can hold. TypeCodeOf links each C++ type to its code at
 * compile time, so MVarType<T> reports its code without storing it, while CreateVar maps codes
 * back to types when loading. Callers reach values through GetValuePtr and must cast the pointer
 * to the type that GetType names. Adding a type takes a new code, a TypeCodeOf specialization, a
 * SerializeValue overload and a CreateVar case.
 */
#pragma once

#include "Preset.h"
#include "platform/memory/SmPtr.h"
#include "platform/memory/SmartBuffer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Settings {

class Archive;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The defaulted comparison compares the fields one by one, in the order declared.
    bool operator==(const Rect &) const = default;
};
struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point &) const = default;
};
struct Size {
    int32_t cx = 0, cy = 0;
    bool operator==(const Size &) const = default;
};
using WordArray = QList<uint16_t>;
using ULongList = QList<uint32_t>;

// Type codes of setting variables; they are stored in the settings file.
enum VarType : uint8_t {
    // These numbers are written into the file, so changing one makes stored variables load as
    // another type.
    TypeInt = 1,
    TypeULong = 2,
    TypeUShort = 3,
    TypeUChar = 4,
    TypeBool = 5,
    TypeString = 6,
    TypeRect = 7,
    TypeStringList = 8,
    TypeWordArray = 9,
    TypeULongList = 10,
    TypePreset = 11,
    TypePoint = 12,
    TypeSize = 13,
    TypeUInt64 = 14,
    TypeBuffer = 15,
};

// The primary template has no body, so using MVarType with a type that has no code fails to
// compile.
template <class T> struct TypeCodeOf;
template <> struct TypeCodeOf<int32_t> { static constexpr uint8_t value = TypeInt; };
template <> struct TypeCodeOf<uint32_t> { static constexpr uint8_t value = TypeULong; };
template <> struct TypeCodeOf<uint16_t> { static constexpr uint8_t value = TypeUShort; };
template <> struct TypeCodeOf<uint8_t> { static constexpr uint8_t value = TypeUChar; };
template <> struct TypeCodeOf<bool> { static constexpr uint8_t value = TypeBool; };
template <> struct TypeCodeOf<QString> { static constexpr uint8_t value = TypeString; };
template <> struct TypeCodeOf<Rect> { static constexpr uint8_t value = TypeRect; };
template <> struct TypeCodeOf<QStringList> { static constexpr uint8_t value = TypeStringList; };
template <> struct TypeCodeOf<WordArray> { static constexpr uint8_t value = TypeWordArray; };
template <> struct TypeCodeOf<ULongList> { static constexpr uint8_t value = TypeULongList; };
template <> struct TypeCodeOf<Presets::PPtr> { static constexpr uint8_t value = TypePreset; };
template <> struct TypeCodeOf<Point> { static constexpr uint8_t value = TypePoint; };
template <> struct TypeCodeOf<Size> { static constexpr uint8_t value = TypeSize; };
template <> struct TypeCodeOf<uint64_t> { static constexpr uint8_t value = TypeUInt64; };
template <> struct TypeCodeOf<CSmartBuffer> { static constexpr uint8_t value = TypeBuffer; };

// One typed setting value. Variables live in the settings map and are held through SmPtr.
class MVar {
public:
    virtual ~MVar() = default;
    virtual void Serialize(Archive &ar) = 0;
    virtual uint8_t GetType() const = 0;
    // The pointer has no type; the caller must cast it to the type matching GetType, and for a
    // preset that type is Presets::PPtr.
    virtual void *GetValuePtr() = 0;
    // Told the id once the variable is stored under it; no variable type needs it yet.
    virtual void OnStored(uint32_t /*id*/) {}
};

void SerializeValue(Archive &ar, int32_t &v);
void SerializeValue(Archive &ar, uint32_t &v);
void SerializeValue(Archive &ar, uint16_t &v);
void SerializeValue(Archive &ar, uint8_t &v);
void SerializeValue(Archive &ar, bool &v);
void SerializeValue(Archive &ar, QString &v);
void SerializeValue(Archive &ar, Rect &v);
void SerializeValue(Archive &ar, QStringList &v);
void SerializeValue(Archive &ar, WordArray &v);
void SerializeValue(Archive &ar, ULongList &v);
void SerializeValue(Archive &ar, Point &v);
void SerializeValue(Archive &ar, Size &v);
void SerializeValue(Archive &ar, uint64_t &v);
void SerializeValue(Archive &ar, CSmartBuffer &v);

template <class T>
class MVarType final : public MVar {
public:
    // The SerializeValue overload is picked at compile time from T.
    void Serialize(Archive &ar) override { SerializeValue(ar, m_value); }
    uint8_t GetType() const override { return TypeCodeOf<T>::value; }
    void *GetValuePtr() override { return &m_value; }

private:
    // Value-initialization gives zero numbers, empty strings and lists, and zeroed structs.
    T m_value{};
};

// Type 11: a preset tree, whose root a new variable creates empty.
class MVarPreset final : public MVar {
public:
    MVarPreset();
    void Serialize(Archive &ar) override;
    uint8_t GetType() const override { return TypePreset; }
    // This points to the PPtr field itself, not to the root node, so a caller can replace the
    // whole tree.
    void *GetValuePtr() override { return &m_root; }

private:
    Presets::PPtr m_root;
};

// A new variable of the type with its initial value; empty for a code outside 1 to 15.
SmPtr<MVar, 0> CreateVar(uint32_t type);

} // namespace Settings
