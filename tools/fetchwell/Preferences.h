// The user's preferences: where downloads go, how many run at once and how fast,
// connections per server, and whether the desktop is told when one ends. They live in
// FETCHWELL.INI: the folder as [Job defaults] LocalDir, which Linkfold reads too, the
// rest in the manager's own section [Preferences]. The dialog changes them, and the
// running aria2 takes them at once.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace lf::fetchwell {

class TDownloads;

struct TPreferences {
    std::string LocalDir; // absolute, no trailing "/"
    int MaxDownloads = 5; // aria2's max-concurrent-downloads
    int SpeedLimitK = 0; // KiB a second in all; 0: no limit
    int Connections = 1; // aria2's max-connection-per-server
    bool Notify = true;

    // aria2's form of the limit: "512K", or "" for none.
    std::string SpeedLimit() const;
    bool operator==(const TPreferences& O) const;
    bool operator!=(const TPreferences& O) const { return !(*this == O); }
};

constexpr const char* PreferencesSection = "Preferences";
constexpr int MaxDownloadsLimit = 100;
constexpr int ConnectionsLimit = 16; // aria2's own bound

// A limit as aria2 and the settings file write it ("1500", "600K", "2M") in KiB a
// second, rounded up; -1 when it is not one.
int SpeedLimitKB(const std::string& Text);

// The preferences in IniFile; LocalDir is the folder already made absolute (see main),
// the other keys default to aria2's defaults, and values out of range are brought in.
TPreferences ReadPreferences(const std::string& IniFile, const std::string& LocalDir);
// Writes the keys whose values differ from Old; raises EIniFileException when the file
// cannot be written.
void WritePreferences(const std::string& IniFile, const TPreferences& Old, const TPreferences& New);
// Gives them to the running engine and the downloads; Done gets aria2's error text, or empty.
void ApplyPreferences(
    TDownloads& Downloads, const TPreferences& Prefs, std::function<void(const QString&)> Done);

class TPreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesDialog(const TPreferences& Prefs, QWidget* Parent = nullptr);
    TPreferences Preferences() const;

    // Picks a folder for the browse button; tests replace it. Returns the one it replaced.
    using TChooseFolder = std::function<QString(QWidget* Parent, const QString& Start)>;
    static TChooseFolder SetChooseFolderHandler(TChooseFolder Handler);

    QLineEdit* eFolder = nullptr;
    QSpinBox* seMaxDownloads = nullptr;
    QSpinBox* seSpeedLimit = nullptr;
    QSpinBox* seConnections = nullptr;
    QCheckBox* cbNotify = nullptr;

    void accept() override;

private:
    TPreferences FStart;
};

} // namespace lf::fetchwell
