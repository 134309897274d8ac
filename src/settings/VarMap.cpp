#include "VarMap.h"

#include "Archive.h"
#include "SettingsFile.h"

#include <algorithm>

namespace Settings {

VarPtr CVarMap::GetVar(uint32_t id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_vars.find(id);
    return it != m_vars.end() ? it->second : VarPtr();
}

bool CVarMap::LookupVar(uint32_t id, VarPtr &out) const
{
    VarPtr var = GetVar(id);
    if (!var)
        return false;
    out = var;
    return true;
}

VarPtr CVarMap::SetVar(uint32_t id, uint32_t type)
{
    VarPtr var = CreateVar(type);
    if (!var)
        return var;
    VarPtr old;
    {
        std::lock_guard lock(m_mutex);
        VarPtr &slot = m_vars[id];
        old = std::move(slot);
        slot = var;
    }
    var->OnStored(id);
    return var; // `old` goes here, outside the map's lock
}

std::vector<std::pair<uint32_t, VarPtr>> CVarMap::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_vars.begin(), m_vars.end()};
}

void CVarMap::Serialize(Archive &ar)
{
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    const uint32_t count = ar.readCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = ar.readU32();
        const uint8_t type = ar.readU8();
        VarPtr var = CreateVar(type);
        if (!var) // the rest of the archive cannot be read past an unknown type
            throw ArchiveError("unknown setting type");
        var->Serialize(ar);
        VarPtr old;
        {
            std::lock_guard lock(m_mutex);
            VarPtr &slot = m_vars[id];
            old = std::move(slot);
            slot = var;
        }
        var->OnStored(id);
    }
}

void CVarMap::Store(Archive &ar) const
{
    // Walk a copy so that no binding waits on the map while the file is written. In id order, so
    // that the same settings always make the same file content, whatever order they were made in.
    auto entries = snapshot();
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    ar.writeCount(static_cast<uint32_t>(entries.size()));
    for (const auto &[id, var] : entries) {
        ar.writeU32(id);
        ar.writeU8(var->GetType());
        var->Serialize(ar);
    }
}

RootPtr GetSettings()
{
    // Thread-safe one-time creation; the root lives until the process ends.
    static RootPtr root = [] {
        RootPtr fresh(new CVarMap);
        LoadSettings(*fresh, GetSettingsPath());
        return fresh;
    }();
    return root;
}

bool CVarHandle::Bind(uint32_t id, uint8_t type, const RootPtr &root)
{
    m_root = root;
    m_var = root ? root->GetVar(id) : VarPtr();
    if (m_var && m_var->GetType() == type)
        return false;
    m_var = root ? root->SetVar(id, type) : VarPtr();
    return !m_var.isEmpty();
}

} // namespace Settings
