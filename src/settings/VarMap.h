#pragma once

#include "MVar.h"
#include "SettingDef.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Settings {

using VarPtr = SmPtr<MVar, 0>;

// The settings root: every setting variable by id, and the format version of the file it was
// loaded from. The map has a lock of its own (bindings happen on the UI thread while a worker
// may save); the values inside the variables are read and written in place, unlocked.
class CVarMap {
public:
    uint32_t m_formatVersion = 0;

    VarPtr GetVar(uint32_t id) const;
    bool LookupVar(uint32_t id, VarPtr &out) const;
    // Stores a new variable of `type` under the id, replacing what was there; empty for a type
    // code outside 1 to 15 (nothing is stored then).
    VarPtr SetVar(uint32_t id, uint32_t type);
    void Serialize(Archive &ar);
    void Store(Archive &ar) const;

    std::vector<std::pair<uint32_t, VarPtr>> snapshot() const;

    // Get-or-create accessors: the value of the id when it holds a variable of the right type,
    // else a new variable's value; `created` is set to true only in the second case.
    template <class T>
    T *GetById(uint32_t id, bool *created = nullptr)
    {
        constexpr uint8_t type = TypeCodeOf<T>::value;
        VarPtr var = GetVar(id);
        if (!var || var->GetType() != type) {
            var = SetVar(id, type);
            if (created)
                *created = true;
        }
        return static_cast<T *>(var->GetValuePtr());
    }
    bool *GetBoolById(uint32_t id, bool *created = nullptr) { return GetById<bool>(id, created); }
    QString *GetStringById(uint32_t id, bool *created = nullptr) { return GetById<QString>(id, created); }
    Rect *GetRectById(uint32_t id, bool *created = nullptr) { return GetById<Rect>(id, created); }
    WordArray *GetWordArrayById(uint32_t id, bool *created = nullptr)
    {
        return GetById<WordArray>(id, created);
    }
    // The same by a setting's definition (SettingIds.h).
    template <class T> T *Get(const Def<T> &setting, bool *created = nullptr)
    {
        return GetById<T>(setting.id, created);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<uint32_t, VarPtr> m_vars;
};

using RootPtr = SmPtr<CVarMap, 0>;

// The process's settings root. The first call loads "Settings.dat" (or its backup) into a new
// root; the settings are saved explicitly at shutdown with SaveFile.
RootPtr GetSettings();

// Binds one setting by id and type. The default rule: a stored variable counts only when its
// type matches; otherwise a new variable of the right type replaces it.
class CVarHandle {
public:
    // Returns true when the variable had to be created.
    bool Bind(uint32_t id, uint8_t type, const RootPtr &root);
    bool isBound() const { return !m_var.isEmpty(); }
    void *valuePtr() const { return m_var ? m_var->GetValuePtr() : nullptr; }

private:
    VarPtr m_var;
    RootPtr m_root;
};

// A typed handle on one setting. The first constructor is the "Init" binding, which writes the
// default only when the variable had to be created. The second leaves the handle unbound: Bind()
// tells the caller whether to write a default; value() binds on first use and writes none.
template <class T>
class Setting {
public:
    Setting(uint32_t id, const T &defaultValue, const RootPtr &root = GetSettings()) : m_id(id)
    {
        if (m_handle.Bind(id, TypeCodeOf<T>::value, root))
            *value() = defaultValue;
    }
    explicit Setting(uint32_t id) : m_id(id) {}
    // Unbound as above, by the setting's definition.
    explicit Setting(const Def<T> &setting)
        : m_id(setting.id)
    {}

    bool Bind(const RootPtr &root = GetSettings()) { return m_handle.Bind(m_id, TypeCodeOf<T>::value, root); }
    T *value()
    {
        if (!m_handle.isBound())
            Bind();
        return static_cast<T *>(m_handle.valuePtr());
    }
    T &operator*() { return *value(); }
    T *operator->() { return value(); }
    uint32_t id() const { return m_id; }

private:
    const uint32_t m_id;
    CVarHandle m_handle;
};

// The "Init" binding of a defined setting (SettingIds.h), with its one default.
template <class T> Setting<T> bound(const Def<T> &setting, const RootPtr &root = GetSettings())
{
    return Setting<T>(setting.id, setting.value(), root);
}

} // namespace Settings
