#include "FileUtils.h"

#include "Classes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lf {

bool FileExists(const std::string& FileName)
{
    struct stat St { };
    return ::stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

namespace {

// The umask, read without changing it: umask() can only be read by setting it, and
// for that moment other threads would create their files with the wrong mode.
mode_t CurrentUmask()
{
    if (std::FILE* F = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned long Mask = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, F))
            Found = std::sscanf(Line, "Umask: %lo", &Mask) == 1;
        std::fclose(F);
        if (Found)
            return static_cast<mode_t>(Mask & 0777);
    }
    const mode_t Old = ::umask(022);
    ::umask(Old);
    return Old;
}

// Follows symbolic links from Path to the name they end at, which need not exist yet.
// St describes that file when Exists. False for a loop or a link that cannot be read.
bool ResolveLinks(std::string& Path, struct stat& St, bool& Exists)
{
    // The kernel's own limit on links followed in one lookup.
    constexpr int MaxHops = 40;
    for (int Hops = 0;; ++Hops) {
        if (::lstat(Path.c_str(), &St) != 0) {
            Exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(St.st_mode)) {
            Exists = true;
            return true;
        }
        if (Hops == MaxHops)
            return false;
        std::error_code Ec;
        const std::filesystem::path Link = std::filesystem::read_symlink(Path, Ec);
        if (Ec)
            return false;
        // A relative link is relative to the folder that holds it.
        Path = Link.is_absolute() ? Link.string()
                                  : (std::filesystem::path(Path).parent_path() / Link).string();
    }
}

} // namespace

bool WriteAll(int Fd, std::string_view Data)
{
    while (!Data.empty()) {
        const ssize_t N = ::write(Fd, Data.data(), Data.size());
        if (N > 0)
            Data.remove_prefix(static_cast<std::size_t>(N));
        else if (N == 0 || errno != EINTR)
            return false;
    }
    return true;
}

void WriteFileAtomic(const std::string& FileName, std::string_view Data)
{
    std::string Target = FileName;
    struct stat Old { };
    bool Exists = false;
    if (!ResolveLinks(Target, Old, Exists))
        throw EFCreateError(FileName);
    // Renaming over a directory, a device or a pipe would not write into it but
    // replace it: only regular files are written this way.
    if (Exists && !S_ISREG(Old.st_mode))
        throw EFCreateError(FileName);
    // The rename needs only the folder to be writable; a file marked read-only is
    // refused as writing into it would be.
    if (Exists && ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(FileName);

    const std::size_t Slash = Target.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : Target.substr(0, Slash + 1);
    const std::string Base = Target.substr(Dir.size());
    if (Base.empty())
        throw EFCreateError(FileName);
    // ".", the name, ".XXXXXX": a very long name is cut so that this stays a legal name.
    constexpr std::size_t NameMax = 255, Extra = 8;
    std::string Temp = Dir + "." + Base.substr(0, NameMax - Extra) + ".XXXXXX";

    const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Fd < 0)
        throw EFCreateError(FileName);
    bool Ok = WriteAll(Fd, Data);
    if (Ok && Exists) {
        if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
            // Only a privileged process may give a file to another owner; the new
            // file then keeps ours, as a file created in its place would.
        }
    }
    const mode_t Mode = Exists ? (Old.st_mode & 07777) : (0666 & ~CurrentUmask());
    Ok = Ok && ::fchmod(Fd, Mode) == 0;
    Ok = Ok && ::fsync(Fd) == 0;
    Ok = ::close(Fd) == 0 && Ok;
    Ok = Ok && ::rename(Temp.c_str(), Target.c_str()) == 0;
    if (!Ok) {
        ::unlink(Temp.c_str());
        throw EFCreateError(FileName);
    }

    // The rename itself lasts once the folder is on disk. The file is already in
    // place, so a folder that cannot be flushed is no failure of this write.
    const std::string Folder = Dir.empty() ? std::string(".") : Dir;
    const int DirFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DirFd >= 0) {
        ::fsync(DirFd);
        ::close(DirFd);
    }
}

void IgnoreFileSizeSignal() noexcept
{
    struct sigaction Action { };
    Action.sa_handler = SIG_IGN;
    sigemptyset(&Action.sa_mask);
    ::sigaction(SIGXFSZ, &Action, nullptr);
}

} // namespace lf
