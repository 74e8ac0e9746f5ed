// The manager's window: every transfer with its progress, and the commands on the
// selected ones.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QTableView;

namespace lf::fetchwell {

class TDownloads;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(TDownloads& Downloads, QWidget* Parent = nullptr);

    // Opens a folder for the user; tests replace it. Returns the one it replaced.
    using TOpenFolder = std::function<void(const QString& Folder)>;
    static TOpenFolder SetOpenFolderHandler(TOpenFolder Handler);

    QTableView* View() const noexcept { return FView; }
    // The ended transfers below the live ones; null without a history.
    QTableView* HistoryView() const noexcept { return FHistoryView; }
    QAction* aPause = nullptr;
    QAction* aResume = nullptr;
    QAction* aRemove = nullptr;
    QAction* aOpenFolder = nullptr;
    QAction* aRemoveFromHistory = nullptr;
    QAction* aClearHistory = nullptr;

private:
    QStringList SelectedGids() const;
    std::vector<int> SelectedHistoryRows() const;
    void UpdateActions();
    void UpdateStatus();
    void OpenFolder();
    void RemoveFromHistory();
    void ClearHistory();
    void HistoryFault(const QString& Fault);

    TDownloads& FDownloads;
    QTableView* FView = nullptr;
    QTableView* FHistoryView = nullptr;
    // The list the user was last in: Open folder acts on its current row.
    QTableView* FLastView = nullptr;
    QLabel* FBanner = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FSpeed = nullptr;
};

} // namespace lf::fetchwell
