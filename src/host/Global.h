// Where the download manager is: found once at start-up, read by the send dialog.
#pragma once

#include <string>

namespace lf {

// The full path of the manager's executable, exactly as its registry entry holds it;
// it may name a missing file when the warning was shown.
extern std::string HostExePath;
// The manager's default download folder, ending in "/"; empty when the manager was
// not found or its settings name no folder, so that the send dialog proposes the
// bare file name and the manager puts the file where it likes.
extern std::string DownloadDir;

// The manager's registry entry: the key under HKEY_LOCAL_MACHINE and its value.
constexpr const char* HostRegistryKey
    = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Fetchwell.exe";
constexpr const char* HostPathValue = "Path";

// Fills HostExePath and DownloadDir from the registry entry and the settings file
// beside the executable. When the entry names no existing file, warns "Fetchwell
// 2.41 not found" (DownloadDir stays empty). A "Path" of a type other than a string
// raises "Invalid data type for 'Path'", leaving both empty and showing no warning.
void DiscoverHost();

// The settings file of the manager at ExePath: the folder part of ExePath (up to its
// last "/", a final "/" dropped unless it is the first character or follows another
// "/") followed by "/FETCHWELL.INI".
std::string HostSettingsFile(const std::string& ExePath);

} // namespace lf
