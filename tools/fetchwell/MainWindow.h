// The manager's window: every transfer with its progress, and the commands on the
// selected ones.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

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
    QAction* aPause = nullptr;
    QAction* aResume = nullptr;
    QAction* aRemove = nullptr;
    QAction* aOpenFolder = nullptr;

private:
    QStringList SelectedGids() const;
    void UpdateActions();
    void UpdateStatus();
    void OpenFolder();

    TDownloads& FDownloads;
    QTableView* FView = nullptr;
    QLabel* FBanner = nullptr;
    QLabel* FSummary = nullptr;
    QLabel* FSpeed = nullptr;
};

} // namespace lf::fetchwell
