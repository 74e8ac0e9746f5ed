// Plain part of the platform layer: reading the system registry.
//
// TRegistry reads keys and values through a backend. This platform has no registry
// of its own, so its backend (RegistryHive.h) reads a text hive in the registry
// export format; a Windows build would put a backend over the real registry beside
// it. Key paths use the backslash: they are registry key names, not file paths.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

// "Invalid data type for '%s'"
class ERegistryException : public Exception {
    using Exception::Exception;
};

// The predefined root keys.
enum HKEY : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
};

// The value types, numbered as the registry numbers them.
enum TRegValueType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// One value. For REG_SZ and REG_EXPAND_SZ, Data is the text without its terminating
// NUL; for every other type, the raw bytes (a dword is 4 bytes, little-endian).
struct TRegValue {
    std::uint32_t Type = REG_NONE;
    std::string Data;
};

// The values of one key, by name folded to ASCII lower case ("" is the default value).
using TRegValues = std::map<std::string, TRegValue>;

// Where the keys come from.
class TRegistryBackend {
public:
    virtual ~TRegistryBackend() = default;
    // The values of the key Path (names joined by "\") under Root, or nothing when
    // the key does not exist.
    virtual std::optional<TRegValues> ReadKey(HKEY Root, std::string_view Path) const = 0;
};

// The backend of this platform.
std::unique_ptr<TRegistryBackend> PlatformRegistry();

// A read-only view of one key at a time.
class TRegistry : public TObject {
public:
    // Reads through the platform's backend.
    TRegistry();
    explicit TRegistry(std::unique_ptr<TRegistryBackend> Backend);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // HKEY_CURRENT_USER until set; setting it closes the open key.
    HKEY RootKey() const noexcept { return FRootKey; }
    void SetRootKey(HKEY Value);

    // Opens Key without creating it: relative to the open key, or to the root when
    // none is open or Key begins with "\". False when the key does not exist.
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();
    // The open key's path below the root, without a leading "\"; empty when none is open.
    const std::string& CurrentPath() const noexcept { return FCurrentPath; }

    // Names compare without ASCII case; "" is the default value. False without an
    // open key.
    bool ValueExists(const std::string& Name) const;
    // The value's text, unexpanded. A missing value, or a value of another type with
    // no data, reads as the empty string; a value of another type holding data
    // raises ERegistryException "Invalid data type for 'Name'".
    std::string ReadString(const std::string& Name) const;

private:
    const TRegValue* Find(const std::string& Name) const;

    std::unique_ptr<TRegistryBackend> FBackend;
    HKEY FRootKey = HKEY_CURRENT_USER;
    std::string FCurrentPath;
    std::optional<TRegValues> FCurrentKey;
};

} // namespace lf
