// Sending every selected row to the download manager without a dialog each: the
// rows bottom up, as the send loop visits them, with the URL and local name the send
// dialog would propose. One conversation per URL and one URL per turn of the event
// loop, so that the window repaints and hears Esc while a reply is awaited; one box
// sums up at the end.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <cstddef>
#include <string>
#include <vector>

class QWidget;

namespace lf {

class TListView;
class TStatusBar;
class TURLList;

// Sends URL with LocalName in one conversation, as the send dialog's Send does
// (starting the manager when it is not running). Returns the error the dialog would
// show: "Cannot connect to Fetchwell", "Fetchwell is not responding" or "Fetchwell
// Error: " and the manager's reply; empty when the manager took the URL. With
// UserInputInWaits the user's input is delivered while it waits, for a caller whose
// event filter keeps it from doing anything but stop.
std::string SendToHost(const std::string& URL, const std::string& LocalName, bool UserInputInWaits = false);

// A URL that was not taken, with the reason.
struct TSendRefusal {
    std::string URL;
    std::string Message;
};

// What a run did.
struct TSendManyResult {
    std::size_t Total = 0; // the rows selected when it began
    std::size_t Taken = 0;
    std::size_t Deleted = 0; // of those taken, the rows that left the list
    std::vector<TSendRefusal> Refused; // in the order sent
    std::size_t NotSent = 0; // the rows Esc left out
};

// The text of the box that sums up a run.
std::string SendManySummary(const TSendManyResult& Result);

// One run over the selected rows of URLs, shown in View, with its progress in panel 0
// of Status. Made by StartSendMany, a child of the window, which it deletes itself
// from when it has shown its summary.
//
// While it runs, the program takes no input but Esc (which stops the run after the
// URL being sent) and the scroll bars and wheel, so that nothing moves a row under
// it; it repaints and can be moved and resized. The input is heard while the manager
// is awaited and dropped, so that nothing typed meanwhile runs after the run.
class TSendMany : public QObject {
    Q_OBJECT
public:
    TSendMany(TURLList& URLs, TListView& View, TStatusBar& Status, QWidget& Window);
    ~TSendMany() override;

    bool Running() const noexcept { return FRunning; }
    const TSendManyResult& Result() const noexcept { return FResult; }
    // Stops after the URL being sent; the rows not come to stay selected.
    void Stop() noexcept { FStopAsked = true; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend void StartSendMany(TURLList&, TListView&, TStatusBar&, QWidget&);
    void Start();
    void Step();
    void SendRow(std::size_t Index);
    void Finish();
    void EndBusy() noexcept;

    TURLList& FURLs;
    TListView& FView;
    TStatusBar& FStatus;
    QWidget& FWindow;
    bool FDeleteAfterSend = true;
    bool FKeepSiteFolders = false;
    std::vector<std::size_t> FRows; // the selected rows, last first
    std::size_t FNext = 0;
    bool FRunning = false;
    bool FBusy = false;
    bool FStopAsked = false;
    TSendManyResult FResult;
    QElapsedTimer FListShown;
    int FPanelWidth = 0; // panel 0's own width
};

// "Send selected without asking": starts a run over the selected rows, unless one
// runs already in Window or nothing is selected. "Delete after send" and "Keep the
// site's folders" are the send dialog's check boxes as they stand at the start. Returns at once; the run goes
// on in the event loop.
void StartSendMany(TURLList& URLs, TListView& View, TStatusBar& Status, QWidget& Window);
// The run going on in Window, or null.
TSendMany* SendManyRun(const QWidget& Window);

} // namespace lf
