#include "MainWindow.h"

#include "Downloads.h"

#include "platform/SysUtils.h"
#include "qtplatform/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace lf::fetchwell {

namespace {

TMainWindow::TOpenFolder& OpenFolderHandler()
{
    static TMainWindow::TOpenFolder Handler
        = [](const QString& Folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)); };
    return Handler;
}

// The progress column as a bar, with the percentage on it.
class TProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem Background = Option;
        initStyleOption(&Background, Index);
        Background.text.clear();
        QStyle* Style = Option.widget ? Option.widget->style() : QApplication::style();
        Style->drawControl(QStyle::CE_ItemViewItem, &Background, Painter, Option.widget);
        const int Value = Index.data(TTransfers::ProgressRole).toInt();
        if (Value < 0)
            return; // no size yet: nothing to measure against
        QStyleOptionProgressBar Bar;
        Bar.rect = Option.rect.adjusted(3, 3, -3, -3);
        Bar.minimum = 0;
        Bar.maximum = 1000;
        Bar.progress = Value;
        Bar.text = Index.data(Qt::DisplayRole).toString();
        Bar.textVisible = true;
        Bar.textAlignment = Qt::AlignCenter;
        Bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        Bar.palette = Option.palette;
        Bar.fontMetrics = Option.fontMetrics;
        Style->drawControl(QStyle::CE_ProgressBar, &Bar, Painter, Option.widget);
    }
};

// The state column: the start of a long reason rather than its middle; the whole of
// it is the tooltip.
class TStateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->textElideMode = Qt::ElideRight;
    }
};

// Column widths from the longest text each column is meant to show in full, in the
// view's font, so that a larger font gets wider columns.
void SetWidths(QTableView* View, std::initializer_list<const char*> Samples)
{
    const QFontMetrics& M = View->fontMetrics();
    // The cell's margins and a little air, whatever the style.
    const int Air = 3 * M.averageCharWidth()
        + 2 * View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View);
    int C = 0;
    for (const char* Sample : Samples)
        View->setColumnWidth(C++, M.horizontalAdvance(QLatin1String(Sample)) + Air);
}

// What the style needs for a header's text, icon and sort mark: the view's own
// measure, which it keeps to itself.
struct THeaderMeasure : QHeaderView {
    static int Need(const QHeaderView* Header, int Section)
    {
        return (Header->*(&THeaderMeasure::sectionSizeFromContents))(Section).width();
    }
};

QSettings LayoutSettings()
{
    return QSettings(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("fetchwell"), QStringLiteral("window"));
}

} // namespace

TMainWindow::TOpenFolder TMainWindow::SetOpenFolderHandler(TOpenFolder Handler)
{
    TOpenFolder Old = std::move(OpenFolderHandler());
    OpenFolderHandler() = std::move(Handler);
    return Old;
}

namespace {

// A list of the window: whole rows selected, several at once, one line a row whose
// texts are cut in the middle.
QTableView* NewList(
    QWidget* Parent, const QString& Name, const QString& Accessible, QAbstractItemModel* Model)
{
    auto* View = new QTableView(Parent);
    View->setObjectName(Name);
    View->setAccessibleName(Accessible);
    View->setModel(Model);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    View->setAlternatingRowColors(true);
    View->setShowGrid(false);
    View->setWordWrap(false);
    View->setTextElideMode(Qt::ElideMiddle);
    View->verticalHeader()->hide();
    QHeaderView* Header = View->horizontalHeader();
    Header->setHighlightSections(false);
    Header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Header->setStretchLastSection(true);
    return View;
}

} // namespace

TMainWindow::TMainWindow(TDownloads& Downloads, QWidget* Parent)
    : QMainWindow(Parent)
    , FDownloads(Downloads)
{
    setWindowTitle(QStringLiteral("Fetchwell"));
    resize(1040, 520);
    QAction* Quit = MakeCommands();
    THistory* History = FDownloads.History();
    MakeMenus(Quit, History != nullptr);

    QWidget* Central = new QWidget(this);
    auto* Layout = new QVBoxLayout(Central);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    FBanner = new QLabel(Central);
    FBanner->setObjectName(QStringLiteral("lBanner"));
    FBanner->setWordWrap(true);
    FBanner->setMargin(8);
    FBanner->setStyleSheet(QStringLiteral("background: #fdecea; color: #8a1c1c;"));
    FBanner->hide();
    Layout->addWidget(FBanner);

    FView = NewList(
        Central, QStringLiteral("vTransfers"), QStringLiteral("Transfers"), &FDownloads.Transfers());
    FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 10);
    FView->setItemDelegateForColumn(TTransfers::tcProgress, new TProgressDelegate(FView));
    FView->setItemDelegateForColumn(TTransfers::tcState, new TStateDelegate(FView));
    SetWidths(FView,
        {"ubuntu-24.04-desktop-amd64.iso", "/home/user/Downloads", "1023.9 MiB", "100% 100% 100%",
            "1023.9 KiB/s", "99:59:59", "Failed: resource not found"});
    FView->addAction(aRemove);
    FLastView = FView;
    if (History)
        Layout->addWidget(MakeHistoryPane(Central, *History));
    else
        Layout->addWidget(FView);
    setCentralWidget(Central);
    // The list is the one thing to tab to (toolbar buttons take no focus); the
    // commands act on its selection.
    FView->setFocus();

    FSummary = new QLabel(this);
    FSummary->setObjectName(QStringLiteral("lSummary"));
    FSpeed = new QLabel(this);
    FSpeed->setObjectName(QStringLiteral("lSpeed"));
    statusBar()->addWidget(FSummary, 1);
    statusBar()->addPermanentWidget(FSpeed);

    ConnectCommands(Quit, History);
    HistoryChanged();
    UpdateStatus();
    FitHeaders();
    RestoreLayout();
}

QAction* TMainWindow::MakeCommands()
{
    auto Command = [this](QStyle::StandardPixmap Icon, const QString& Text, const QKeySequence& Key,
                       const QString& Hint) {
        QAction* A = new QAction(style()->standardIcon(Icon), Text, this);
        A->setShortcut(Key);
        A->setToolTip(QStringLiteral("%1 (%2)").arg(Hint, Key.toString(QKeySequence::NativeText)));
        A->setStatusTip(Hint);
        return A;
    };
    aPause = Command(QStyle::SP_MediaPause, QStringLiteral("&Pause"), QKeySequence(Qt::CTRL | Qt::Key_P),
        QStringLiteral("Pause the selected transfers"));
    aResume = Command(QStyle::SP_MediaPlay, QStringLiteral("&Resume"), QKeySequence(Qt::CTRL | Qt::Key_R),
        QStringLiteral("Go on with the selected transfers"));
    aRemove = Command(QStyle::SP_DialogDiscardButton, QStringLiteral("Re&move"), QKeySequence::Delete,
        QStringLiteral("Take the selected transfers off the list (their files stay)"));
    aOpenFolder = Command(QStyle::SP_DirOpenIcon, QStringLiteral("Open &folder"),
        QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("Show the folder of the current transfer"));
    aPreferences = Command(QStyle::SP_FileDialogDetailedView, QStringLiteral("Pr&eferences..."),
        QKeySequence(Qt::CTRL | Qt::Key_Comma),
        QStringLiteral("Choose the download folder, how many downloads run at once and how fast"));
    aPreferences->setEnabled(false);
    aRemoveFromHistory
        = Command(QStyle::SP_TrashIcon, QStringLiteral("&Remove from history"), QKeySequence::Delete,
            QStringLiteral("Take the selected entries out of the history (their files stay)"));
    aClearHistory = Command(QStyle::SP_DialogResetButton, QStringLiteral("&Clear history..."),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete),
        QStringLiteral("Take every entry out of the history (the files stay)"));
    aSelectFailed = Command(QStyle::SP_MessageBoxWarning, QStringLiteral("Select &failed"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
        QStringLiteral("Select the entries of the history whose download failed"));
    // Delete means the list the user is in.
    aRemove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    aRemoveFromHistory->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return Command(QStyle::SP_DialogCloseButton, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        QStringLiteral("Close the window and end the manager (unfinished transfers go on next time)"));
}

void TMainWindow::MakeMenus(QAction* Quit, bool WithHistory)
{
    // The menu is the keyboard's way to every command, mnemonics included; the
    // toolbar is the mouse's.
    QMenu* Menu = menuBar()->addMenu(QStringLiteral("&Transfers"));
    Menu->setObjectName(QStringLiteral("mTransfers"));
    Menu->addActions({aPause, aResume, aRemove});
    Menu->addSeparator();
    Menu->addAction(aOpenFolder);
    Menu->addSeparator();
    Menu->addAction(aPreferences);
    Menu->addSeparator();
    Menu->addAction(Quit);
    if (WithHistory) {
        QMenu* HistoryMenu = menuBar()->addMenu(QStringLiteral("&History"));
        HistoryMenu->setObjectName(QStringLiteral("mHistory"));
        HistoryMenu->addAction(aSelectFailed);
        HistoryMenu->addSeparator();
        HistoryMenu->addActions({aRemoveFromHistory, aClearHistory});
    }
    QToolBar* Bar = addToolBar(QStringLiteral("Transfers"));
    Bar->setObjectName(QStringLiteral("tbTransfers"));
    Bar->setMovable(false);
    Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Bar->addActions({aPause, aResume, aRemove});
    Bar->addSeparator();
    Bar->addAction(aOpenFolder);
}

QSplitter* TMainWindow::MakeHistoryPane(QWidget* Central, THistory& History)
{
    auto* Split = FSplit = new QSplitter(Qt::Vertical, Central);
    Split->setObjectName(QStringLiteral("sLists"));
    Split->setChildrenCollapsible(false);
    Split->addWidget(FView);
    auto* Past = new QWidget(Split);
    auto* PastLayout = new QVBoxLayout(Past);
    PastLayout->setContentsMargins(0, 0, 0, 0);
    PastLayout->setSpacing(0);
    auto* Caption = FHistoryCaption = new QLabel(QStringLiteral("&History"), Past);
    Caption->setObjectName(QStringLiteral("lHistory"));
    Caption->setMargin(4);
    QFont Bold = Caption->font();
    Bold.setBold(true);
    Caption->setFont(Bold);
    FHistoryView = NewList(Past, QStringLiteral("vHistory"), QStringLiteral("History"), &History);
    FHistoryView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FHistoryView->verticalHeader()->setDefaultSectionSize(FView->verticalHeader()->defaultSectionSize());
    Caption->setBuddy(FHistoryView);
    FHistoryView->setItemDelegateForColumn(THistory::hcState, new TStateDelegate(FHistoryView));
    SetWidths(FHistoryView,
        {"ubuntu-24.04-desktop-amd64.iso", "/home/user/Downloads", "1023.9 MiB", "2026-12-31 23:59",
            "Failed: resource not found"});
    FHistoryView->addAction(aRemoveFromHistory);
    FHistoryView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* Separator = new QAction(FHistoryView);
    Separator->setSeparator(true);
    FHistoryView->addActions({aSelectFailed, Separator, aOpenFolder, aClearHistory});
    PastLayout->addWidget(Caption);
    PastLayout->addWidget(FHistoryView);
    Split->addWidget(Past);
    // What the live list does not take goes to the history (see FitSplit).
    Split->setStretchFactor(0, 0);
    Split->setStretchFactor(1, 1);
    Split->installEventFilter(this);
    connect(Split, &QSplitter::splitterMoved, this, [this] { FSplitByUser = true; });
    // Columns wider than the list bring a scroll bar, which takes a row's height.
    connect(FView->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TMainWindow::FitSplit);
    return Split;
}

void TMainWindow::ConnectCommands(QAction* Quit, THistory* History)
{
    connect(aPause, &QAction::triggered, this, [this] { FDownloads.Pause(SelectedGids()); });
    connect(aResume, &QAction::triggered, this, [this] { FDownloads.Resume(SelectedGids()); });
    connect(aRemove, &QAction::triggered, this, [this] { FDownloads.Remove(SelectedGids()); });
    connect(aOpenFolder, &QAction::triggered, this, &TMainWindow::OpenFolder);
    connect(aPreferences, &QAction::triggered, this, &TMainWindow::ShowPreferences);
    connect(aRemoveFromHistory, &QAction::triggered, this, &TMainWindow::RemoveFromHistory);
    connect(aClearHistory, &QAction::triggered, this, &TMainWindow::ClearHistory);
    connect(aSelectFailed, &QAction::triggered, this, &TMainWindow::SelectFailed);
    connect(&FDownloads, &TDownloads::HistoryFault, this, &TMainWindow::HistoryFault);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        if (Now && (Now == FView || (FHistoryView && Now == FHistoryView))) {
            FLastView = static_cast<QTableView*>(Now);
            UpdateActions();
        }
    });
    if (FHistoryView) {
        connect(FHistoryView, &QTableView::activated, this, [this] {
            FLastView = FHistoryView;
            OpenFolder();
        });
        connect(FHistoryView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TMainWindow::UpdateActions);
        for (auto Signal : {&THistory::rowsInserted, &THistory::rowsRemoved})
            connect(History, Signal, this, &TMainWindow::HistoryChanged);
        connect(History, &THistory::modelReset, this, &TMainWindow::HistoryChanged);
    }
    connect(Quit, &QAction::triggered, this, &QWidget::close);
    // Enter as well as a double click (or the style's single click).
    connect(FView, &QTableView::activated, this, &TMainWindow::OpenFolder);
    connect(
        FView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainWindow::UpdateActions);
    TTransfers* Model = &FDownloads.Transfers();
    for (auto Signal : {&TTransfers::rowsInserted, &TTransfers::rowsRemoved})
        connect(Model, Signal, this, [this] {
            UpdateActions();
            UpdateStatus();
            FitSplit();
        });
    connect(Model, &TTransfers::dataChanged, this, [this] {
        UpdateActions();
        UpdateStatus();
    });
    connect(&FDownloads.Engine(), &TEngine::StateChanged, this, &TMainWindow::UpdateStatus);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::FitHeaders()
{
    for (QTableView* View : {FView, FHistoryView}) {
        if (!View)
            continue;
        QHeaderView* Header = View->horizontalHeader();
        for (int C = 0; C < Header->count(); ++C) {
            const int Need = THeaderMeasure::Need(Header, C);
            if (Header->sectionSize(C) < Need)
                Header->resizeSection(C, Need);
        }
    }
}

void TMainWindow::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange)
        FitHeaders();
}

bool TMainWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    // Before the split lays itself out at its new height.
    if (Watched == FSplit && Event->type() == QEvent::Resize)
        FitSplit();
    return QMainWindow::eventFilter(Watched, Event);
}

void TMainWindow::FitSplit()
{
    if (!FSplit || FSplitByUser)
        return;
    const int Room = FSplit->height() - FSplit->handleWidth();
    if (Room <= 0)
        return;
    // The frame is the style's, known once the list is polished.
    FView->ensurePolished();
    // The live list as high as its rows, two when it has none or one, and at most three
    // fifths of the room: the history has the rest, which is most of it when nothing runs.
    const int Rows = std::max(2, FDownloads.Transfers().rowCount());
    int Live = FView->horizontalHeader()->sizeHint().height()
        + Rows * FView->verticalHeader()->defaultSectionSize() + 2 * FView->frameWidth();
    if (FView->horizontalScrollBar()->maximum() > 0)
        Live += FView->horizontalScrollBar()->sizeHint().height();
    Live = std::min(Live, Room * 3 / 5);
    FSplit->setSizes({Live, Room - Live});
}

void TMainWindow::closeEvent(QCloseEvent* Event)
{
    SaveLayout();
    QMainWindow::closeEvent(Event);
}

void TMainWindow::SaveLayout() const
{
    QSettings S = LayoutSettings();
    S.setValue(QStringLiteral("Window/Geometry"), saveGeometry());
    S.setValue(QStringLiteral("Window/Transfers"), FView->horizontalHeader()->saveState());
    if (FHistoryView) {
        S.setValue(QStringLiteral("Window/History"), FHistoryView->horizontalHeader()->saveState());
        // Only a split the user chose; the one the window picks follows the transfers.
        // "Window/Split" was the split of an earlier version, kept whoever chose it.
        S.remove(QStringLiteral("Window/Split"));
        if (FSplitByUser)
            S.setValue(QStringLiteral("Window/UserSplit"), FSplit->saveState());
        else
            S.remove(QStringLiteral("Window/UserSplit"));
    }
}

void TMainWindow::RestoreLayout()
{
    const QSettings S = LayoutSettings();
    restoreGeometry(S.value(QStringLiteral("Window/Geometry")).toByteArray());
    FView->horizontalHeader()->restoreState(S.value(QStringLiteral("Window/Transfers")).toByteArray());
    if (FHistoryView) {
        FHistoryView->horizontalHeader()->restoreState(
            S.value(QStringLiteral("Window/History")).toByteArray());
        const QByteArray Split = S.value(QStringLiteral("Window/UserSplit")).toByteArray();
        FSplitByUser = !Split.isEmpty() && FSplit->restoreState(Split);
    }
    FitSplit();
}

QStringList TMainWindow::SelectedGids() const
{
    std::set<int> Rows;
    for (const QModelIndex& I : FView->selectionModel()->selectedRows())
        Rows.insert(I.row());
    QStringList Gids;
    for (const int Row : Rows)
        Gids << FDownloads.Transfers().At(Row).Gid;
    return Gids;
}

void TMainWindow::UpdateActions()
{
    bool CanPause = false, CanResume = false;
    const QStringList Gids = SelectedGids();
    for (const QString& Gid : Gids) {
        const TTransfer* T = FDownloads.Transfers().Find(Gid);
        CanPause = CanPause || T->State == TTransferState::tsActive || T->State == TTransferState::tsWaiting;
        CanResume = CanResume || T->State == TTransferState::tsPaused;
    }
    aPause->setEnabled(CanPause);
    aResume->setEnabled(CanResume);
    aRemove->setEnabled(!Gids.isEmpty());
    const bool InHistory = FHistoryView && FLastView == FHistoryView;
    const bool PastSelected = !SelectedHistoryRows().empty();
    aOpenFolder->setEnabled(InHistory ? PastSelected : !Gids.isEmpty());
    aRemoveFromHistory->setEnabled(PastSelected);
    aClearHistory->setEnabled(FDownloads.History() && FDownloads.History()->size() > 0);
    aSelectFailed->setEnabled(FHistoryFailed > 0);
}

void TMainWindow::HistoryChanged()
{
    const THistory* History = FDownloads.History();
    if (!History) {
        UpdateActions();
        return;
    }
    FHistoryFailed = History->FailedCount();
    // The count of failures in sight, however far down they are; Select failed finds them.
    QString Caption = QStringLiteral("&History");
    if (FHistoryFailed > 0)
        Caption += QStringLiteral(" (%1, %2 failed)").arg(History->size()).arg(FHistoryFailed);
    else if (History->size() > 0)
        Caption += QStringLiteral(" (%1)").arg(History->size());
    FHistoryCaption->setText(Caption);
    UpdateActions();
}

void TMainWindow::SelectFailed()
{
    const THistory* History = FDownloads.History();
    if (!History)
        return;
    // One range for each run of failed rows, not one for each row.
    QItemSelection Failed;
    const int Last = THistory::hcCount - 1;
    for (int Row = 0; Row < History->size(); ++Row) {
        if (History->At(Row).State != TTransferState::tsFailed)
            continue;
        int End = Row;
        while (End + 1 < History->size() && History->At(End + 1).State == TTransferState::tsFailed)
            ++End;
        Failed.select(History->index(Row, 0), History->index(End, Last));
        Row = End;
    }
    if (Failed.isEmpty())
        return;
    const QModelIndex First = Failed.first().topLeft();
    FHistoryView->setFocus();
    FLastView = FHistoryView;
    FHistoryView->selectionModel()->setCurrentIndex(First, QItemSelectionModel::NoUpdate);
    FHistoryView->selectionModel()->select(Failed, QItemSelectionModel::ClearAndSelect);
    // At the top, so that the failures after it show below it.
    FHistoryView->scrollTo(First, QAbstractItemView::PositionAtTop);
    UpdateActions();
}

void TMainWindow::SetPreferences(const std::string& IniFile, const TPreferences& Prefs)
{
    FIniFile = IniFile;
    FPrefs = Prefs;
    aPreferences->setEnabled(true);
}

TPreferencesDialog* TMainWindow::ShowPreferences()
{
    if (auto* Open = findChild<TPreferencesDialog*>())
        return Open;
    auto* Dialog = new TPreferencesDialog(FPrefs, this);
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(Dialog, &QDialog::accepted, this, [this, Dialog] { ApplyPreferences(Dialog->Preferences()); });
    Dialog->open();
    return Dialog;
}

void TMainWindow::ApplyPreferences(const TPreferences& New)
{
    if (New == FPrefs)
        return;
    const TPreferences Old = FPrefs;
    FPrefs = New;
    try {
        WritePreferences(FIniFile, Old, New);
    } catch (const Exception& E) {
        MessageDlg("The preferences cannot be saved: " + E.Message() + ".\r\nThey hold until Fetchwell ends.",
            TMsgDlgType::mtError, mbOK);
    }
    fetchwell::ApplyPreferences(FDownloads, New, [this](const QString& Error) {
        if (!Error.isEmpty())
            statusBar()->showMessage(
                QStringLiteral("aria2 did not take the preferences: %1").arg(Error), 15000);
    });
    emit PreferencesChanged(New);
}

std::vector<int> TMainWindow::SelectedHistoryRows() const
{
    std::vector<int> Rows;
    if (!FHistoryView)
        return Rows;
    for (const QModelIndex& I : FHistoryView->selectionModel()->selectedRows())
        Rows.push_back(I.row());
    return Rows;
}

void TMainWindow::RemoveFromHistory()
{
    const std::vector<int> Rows = SelectedHistoryRows();
    if (Rows.empty())
        return;
    QString Fault;
    if (!FDownloads.History()->Remove(Rows, &Fault))
        HistoryFault(Fault);
}

void TMainWindow::ClearHistory()
{
    THistory* History = FDownloads.History();
    if (!History || History->size() == 0)
        return;
    const std::string Question = History->size() == 1
        ? std::string("Clear the history of 1 transfer? The file stays.")
        : "Clear the history of " + std::to_string(History->size()) + " transfers? The files stay.";
    if (MessageDlg(Question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QString Fault;
    if (!History->Clear(&Fault))
        HistoryFault(Fault);
}

void TMainWindow::HistoryFault(const QString& Fault)
{
    statusBar()->showMessage(QStringLiteral("The history is not saved: %1").arg(Fault), 15000);
}

void TMainWindow::UpdateStatus()
{
    const TEngine& E = FDownloads.Engine();
    const bool Failed = E.State() == TEngine::TState::esFailed;
    FBanner->setVisible(Failed);
    if (Failed)
        FBanner->setText(QStringLiteral("Downloads are refused: %1").arg(E.Fault()));
    const TTransfers& M = FDownloads.Transfers();
    int Counts[6] = {};
    qint64 Speed = 0;
    for (int Row = 0; Row < M.rowCount(); ++Row) {
        const TTransfer& T = M.At(Row);
        ++Counts[static_cast<int>(T.State)];
        if (T.State == TTransferState::tsActive)
            Speed += T.Speed;
    }
    QStringList Parts;
    switch (E.State()) {
    case TEngine::TState::esReady:
        Parts << E.Version();
        break;
    case TEngine::TState::esStarting:
        Parts << QStringLiteral("Starting aria2...");
        break;
    default:
        Parts << QStringLiteral("aria2 is not running");
    }
    // Active first: what the user watches.
    for (const TTransferState S :
        {TTransferState::tsActive, TTransferState::tsWaiting, TTransferState::tsPaused,
            TTransferState::tsComplete, TTransferState::tsFailed, TTransferState::tsRemoved})
        if (Counts[static_cast<int>(S)] > 0)
            Parts
                << QStringLiteral("%1 %2").arg(Counts[static_cast<int>(S)]).arg(QLatin1String(StateName(S)));
    FSummary->setText(Parts.join(QStringLiteral("  \u00b7  ")));
    // Read aloud without the dots and the arrow, which a screen reader would spell out.
    FSummary->setAccessibleName(Parts.join(QStringLiteral(", ")));
    const bool Downloading = Counts[static_cast<int>(TTransferState::tsActive)] > 0;
    FSpeed->setText(Downloading ? QStringLiteral("\u2193 %1/s").arg(FormatBytes(Speed)) : QString());
    FSpeed->setAccessibleName(
        Downloading ? QStringLiteral("Downloading at %1/s").arg(FormatBytes(Speed)) : QString());
}

void TMainWindow::OpenFolder()
{
    const bool InHistory = FHistoryView && FLastView == FHistoryView;
    const QModelIndex Current = (InHistory ? FHistoryView : FView)->currentIndex();
    const int Row = Current.isValid() ? Current.row() : -1;
    if (Row < 0)
        return;
    OpenFolderHandler()(
        InHistory ? FDownloads.History()->At(Row).Folder : FDownloads.Transfers().At(Row).Folder);
}

} // namespace lf::fetchwell
