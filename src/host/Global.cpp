#include "Global.h"

#include "platform/FileUtils.h"
#include "platform/IniFiles.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "qtplatform/Dialogs.h"

namespace lf {

std::string HostExePath;
std::string DownloadDir;

std::string HostSettingsFile(const std::string& ExePath)
{
    std::string Dir = ExtractFilePath(ExePath);
    if (Dir.size() > 1 && Dir[Dir.size() - 2] != PathDelim)
        Dir.pop_back();
    return Dir + PathDelim + "FETCHWELL.INI";
}

void DiscoverHost()
{
    HostExePath.clear();
    DownloadDir.clear();

    std::string Path;
    {
        TRegistry Registry;
        Registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (Registry.OpenKeyReadOnly(HostRegistryKey)) {
            Path = Registry.ReadString(HostPathValue);
            Registry.CloseKey();
        }
    }
    HostExePath = Path;

    if (HostExePath.empty() || !FileExists(HostExePath)) {
        MessageDlg("Fetchwell 2.41 not found", TMsgDlgType::mtWarning, mbOK);
        return;
    }

    DownloadDir = TIniFile(HostSettingsFile(HostExePath)).ReadString("Job defaults", "LocalDir", "");
    if (!DownloadDir.empty() && DownloadDir.back() != PathDelim)
        DownloadDir += PathDelim;
}

} // namespace lf
