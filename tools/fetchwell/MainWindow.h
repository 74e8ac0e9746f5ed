// The manager's window: every transfer with its progress, and the commands on the
// selected ones.
#pragma once

#include "Preferences.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QTableView;

namespace lf::fetchwell {

class TDownloads;
class THistory;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(TDownloads& Downloads, QWidget* Parent = nullptr);
    ~TMainWindow() override;

    // The window's size and place, its lists' columns and the split between them, kept
    // with QSettings in the user's configuration folder (fetchwell/window.ini).
    void SaveLayout() const;
    void RestoreLayout();
    // Widens each column whose header text would not fit (the style and font decide).
    void FitHeaders();

    // Opens a folder for the user; tests replace it. Returns the one it replaced.
    using TOpenFolder = std::function<void(const QString& Folder)>;
    static TOpenFolder SetOpenFolderHandler(TOpenFolder Handler);

    // The preferences and the settings file that keeps them; until this is called the
    // Preferences command is off.
    void SetPreferences(const std::string& IniFile, const TPreferences& Prefs);
    const TPreferences& Preferences() const noexcept { return FPrefs; }
    // Opens the preferences dialog (window-modal; it applies itself when accepted).
    TPreferencesDialog* ShowPreferences();

    QTableView* View() const noexcept { return FView; }
    // The ended transfers below the live ones; null without a history.
    QTableView* HistoryView() const noexcept { return FHistoryView; }
    QAction* aPause = nullptr;
    QAction* aResume = nullptr;
    QAction* aRemove = nullptr;
    QAction* aOpenFolder = nullptr;
    QAction* aPreferences = nullptr;
    QAction* aRemoveFromHistory = nullptr;
    QAction* aClearHistory = nullptr;
    QAction* aSelectFailed = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

signals:
    void PreferencesChanged(const lf::fetchwell::TPreferences& Prefs);

private:
    // The commands, without the Quit command, which is returned.
    QAction* MakeCommands();
    void MakeMenus(QAction* Quit, bool WithHistory);
    // The history below the transfers, in a split with them.
    QSplitter* MakeHistoryPane(QWidget* Central, THistory& History);
    void ConnectCommands(QAction* Quit, THistory* History);
    void ApplyPreferences(const TPreferences& New);
    QStringList SelectedGids() const;
    std::vector<int> SelectedHistoryRows() const;
    void UpdateActions();
    void UpdateStatus();
    void OpenFolder();
    void RemoveFromHistory();
    void ClearHistory();
    void SelectFailed();
    void HistoryChanged();
    void FitSplit();
    void HistoryFault(const QString& Fault);

    TDownloads& FDownloads;
    QTableView* FView = nullptr;
    QTableView* FHistoryView = nullptr;
    // The list the user was last in: Open folder acts on its current row.
    QTableView* FLastView = nullptr;
    QSplitter* FSplit = nullptr;
    // The user moved the split's handle (in this run or one whose layout was restored):
    // the split stays where they put it.
    bool FSplitByUser = false;
    QLabel* FHistoryCaption = nullptr;
    int FHistoryFailed = 0;
    QLabel* FBanner = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FSpeed = nullptr;
    std::string FIniFile;
    TPreferences FPrefs;
};

} // namespace lf::fetchwell
