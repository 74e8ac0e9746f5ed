// Plain part of the platform layer: the registry of this platform, a read-only text
// hive in the registry export format.
//
// A hive is one export file, or a folder of them: every "*.reg" file in it whose name
// does not begin with ".", read in byte order of the names, a later file overriding
// what an earlier one says, as importing them in turn would. A package can so drop
// in its own entry and take it out again.
//
// A file begins with the line "Windows Registry Editor Version 5.00" or "REGEDIT4";
// a file without either adds nothing. The text is UTF-16LE (with its byte-order mark,
// as the system's editor exports it) or UTF-8; lines end in CR LF, LF or CR. After
// the header, each line, leading blanks and tabs dropped, is one of:
//
//   (empty) or ";..."            nothing;
//   [ROOT\Name\...]              the key that the values below belong to, created
//                                with its parents; ROOT is HKEY_LOCAL_MACHINE,
//                                HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS or
//                                HKEY_CURRENT_CONFIG, in any case;
//   [-ROOT\Name\...]             removes the key with everything below it;
//   "name"=DATA or @=DATA        a value of the current key ("@" is the default
//                                value); in the quoted name "\\" stands for "\" and
//                                "\"" for a double quote.
//
// DATA is one of:
//   "text"                       REG_SZ, with the same two escapes;
//   dword:XXXXXXXX               REG_DWORD, 1 to 8 hex digits;
//   hex:XX,XX,...                REG_BINARY;
//   hex(T):XX,XX,...             a value of type T (a hex number): hex(2) is
//                                REG_EXPAND_SZ, hex(7) REG_MULTI_SZ, and so on. The
//                                bytes of hex(1) and hex(2) are UTF-16LE text in a
//                                version 5 file and bytes of text in a REGEDIT4 file;
//                                the text ends at its first NUL;
//   -                            removes the value.
// A hex list may go on over further lines: a line ending in "\" continues with the
// next one. Key and value names compare without ASCII case; a later value of the
// same name replaces an earlier one. A line that is none of these, a value before
// any key and the values under a key line that cannot be read are skipped.
#pragma once

#include "Registry.h"

#include <map>
#include <string>
#include <string_view>

namespace lf {

// Names the hive to read instead of the machine-wide one (a file or a folder).
constexpr const char* HiveEnvVar = "LINKFOLD_REGISTRY";
// The machine-wide hive, a folder of fragments.
constexpr const char* MachineHivePath = "/etc/linkfold/registry.d";

// The hive in use: the value of LINKFOLD_REGISTRY when it is set and not empty, else
// MachineHivePath.
std::string HiveLocation();

// The keys and values of one or more export files.
class THive {
public:
    // Adds what the file's bytes say.
    void Load(std::string_view Bytes);
    // Adds a file, or the fragments of a folder; a missing or unreadable one adds
    // nothing.
    void LoadFrom(const std::string& Path);

    // The key's values, or null when the key does not exist. Path is the key's name
    // below Root ("" for the root itself, which always exists).
    const TRegValues* FindKey(HKEY Root, std::string_view Path) const;

private:
    // A key line "[NAME]" or "[-NAME]": the key made (null for a deleted or bad key,
    // whose values that follow are passed over).
    TRegValues* KeyLine(std::string_view Line);
    TRegValues* CreateKey(const std::string& Name);
    void DeleteKey(const std::string& Name);

    // By the full key name, ROOT included, folded to ASCII lower case.
    std::map<std::string, TRegValues> FKeys;
};

// The backend over the hive at a path, read afresh for each key opened.
class THiveRegistry : public TRegistryBackend {
public:
    explicit THiveRegistry(std::string Location)
        : FLocation(std::move(Location))
    {
    }
    std::optional<TRegValues> ReadKey(HKEY Root, std::string_view Path) const override;

private:
    std::string FLocation;
};

} // namespace lf
