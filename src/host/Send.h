// The send dialog: one URL and its proposed local file name, sent to the download
// manager as one request; and the default local name of a row without a file name.
#pragma once

#include "rows/LinkRules.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TSendForm;
}

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lf {

class TFilenameEdit;

class TSendForm : public QDialog {
    Q_OBJECT
public:
    explicit TSendForm(QWidget* Parent = nullptr);
    ~TSendForm() override;

    QLineEdit* eURL;
    TFilenameEdit* eFilename;
    QPushButton* bSend;
    QPushButton* bSkip;
    QPushButton* bCancel;
    QCheckBox* DeleteAfterSend;
    // "Keep the site's folders": the local name proposed is HOST/DIR/FILE under the
    // download folder. Remembered between runs.
    QCheckBox* KeepSiteFolders;

    // The result the dialog closes with; 0 keeps it open.
    int ModalResult() const noexcept { return FModalResult; }
    void SetModalResult(int Value) noexcept { FModalResult = Value; }

    // Checks both fields as they change: the URL's colour, and whether Send is enabled.
    void Check(QObject* Sender);
    // Sends the URL; the dialog closes only when the manager accepted it.
    void bSendClick(QObject* Sender);

    // Shows the form modally and returns its result: 1 Send, 5 Skip, 2 Cancel.
    int ShowModal();

    // Puts the proposed local name of URL in the file-name field: LocalName, or the
    // name that keeps the site's folders when the box is checked (toggling the box
    // swaps them while the field holds one of them), after DownloadDir.
    void ProposeLocalName(const std::string& URL, const std::string& LocalName);

    void reject() override;

private:
    std::unique_ptr<Ui::TSendForm> FUi;
    int FModalResult = 0;
    std::string FFlatName;
    std::string FSiteFolderName;
};

// The dialog, made once at start-up and kept for the whole run.
extern TSendForm* SendForm;

// Shows SendForm for one URL with a proposed local name (put after DownloadDir);
// DeleteAfterSendOut receives the state of its check box when it has closed.
int ExecuteSendDialog(const std::string& URL, const std::string& LocalName, bool& DeleteAfterSendOut);

// Replaces the dialog in tests: while set, ExecuteSendDialog calls it instead.
using TSendDialogFunction
    = std::function<int(const std::string& URL, const std::string& LocalName, bool& DeleteAfterSendOut)>;
TSendDialogFunction SetSendDialogFunction(TSendDialogFunction Function);

// The local name for a row without a file name: its host part after the "://",
// dots made underscores, and ".htm".
std::string DefaultLocalName(const std::string& Host);
// The name proposed for a row: its file name, or the default local name when the
// file name is empty or would name a folder ("." or "..") instead of a file in the
// download folder.
std::string ProposedLocalName(const std::string& Host, const std::string& FileName);
// The name proposed for a row under the given rules. Classic: as above. Web: the last
// segment of the URL's path (not its query), percent-decoded when that gives valid
// UTF-8 without "/", "\" or a control character, else the segment as it stands; the
// default local name when the segment is empty or names a folder ("." or "..").
std::string ProposedLocalName(
    const std::string& URL, const std::string& Host, const std::string& FileName, TLinkRules Rules);
// The local name that keeps the site's folders: HOST/DIR/.../FILE of URL, where HOST
// is the host ("HOST_PORT" with a port that is not the scheme's own) and each part is
// percent-decoded when that gives valid UTF-8 (else kept as it is), with "/", "\",
// control characters and : * ? " < > | [ ] made "_" (Windows file systems refuse
// most of them); empty, "." and ".." folders are dropped; an empty file name is
// "index.html"; a query stays in the file name after a "_" ("a.php?id=1" gives
// "a.php_id=1"); each name is cut to 255 bytes. FlatName when URL names no host.
std::string SiteFolderLocalName(const std::string& URL, const std::string& FlatName);
// The state "Keep the site's folders" was last given, in this run or an earlier one.
bool KeepSiteFoldersRemembered();
// Whether the send dialog accepts a URL (a host after its "://") and a local name
// (a file-name part without < > " [ ] |).
bool SendURLAcceptable(const std::string& URL);
bool LocalNameAcceptable(const std::string& LocalName);

} // namespace lf
