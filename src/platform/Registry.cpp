#include "Registry.h"

#include <utility>

namespace lf {

TRegistry::TRegistry()
    : TRegistry(PlatformRegistry())
{
}

TRegistry::TRegistry(std::unique_ptr<TRegistryBackend> Backend)
    : FBackend(std::move(Backend))
{
}

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY Value)
{
    CloseKey();
    FRootKey = Value;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key)
{
    std::string_view Name = Key;
    std::string Path;
    if (!Name.empty() && Name.front() == '\\')
        Name.remove_prefix(1);
    else
        Path = FCurrentPath;
    while (!Name.empty() && Name.back() == '\\')
        Name.remove_suffix(1);
    if (!Path.empty() && !Name.empty())
        Path += '\\';
    Path += Name;

    std::optional<TRegValues> Values = FBackend ? FBackend->ReadKey(FRootKey, Path) : std::nullopt;
    if (!Values)
        return false;
    FCurrentKey = std::move(Values);
    FCurrentPath = std::move(Path);
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentKey.reset();
    FCurrentPath.clear();
}

const TRegValue* TRegistry::Find(const std::string& Name) const
{
    if (!FCurrentKey)
        return nullptr;
    const auto It = FCurrentKey->find(LowerCase(Name));
    return It == FCurrentKey->end() ? nullptr : &It->second;
}

bool TRegistry::ValueExists(const std::string& Name) const
{
    return Find(Name) != nullptr;
}

std::string TRegistry::ReadString(const std::string& Name) const
{
    const TRegValue* Value = Find(Name);
    if (!Value)
        return std::string();
    if (Value->Type == REG_SZ || Value->Type == REG_EXPAND_SZ)
        return Value->Data;
    if (Value->Data.empty())
        return std::string();
    throw ERegistryException("Invalid data type for '" + Name + "'");
}

} // namespace lf
