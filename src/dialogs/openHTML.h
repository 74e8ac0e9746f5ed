// The open-document dialog: a local document with its default URL, or the address
// of a web page, and whether the list is to be emptied first.
#pragma once

#include "rows/LinkRules.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TOpenHTMLForm;
}

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lf {

class TFilenameEdit;

class TOpenHTMLForm : public QDialog {
    Q_OBJECT
public:
    explicit TOpenHTMLForm(QWidget* Parent = nullptr);
    ~TOpenHTMLForm() override;

    QGroupBox* gbFromFile;
    QGroupBox* gbFromWeb;
    TFilenameEdit* HTMLName;
    QLineEdit* eDefaultURL;
    QLineEdit* eURL;
    QPushButton* bOk;
    QPushButton* Button2;
    QCheckBox* cbClearList;
    QRadioButton* rbFromFile;
    QRadioButton* rbFromWeb;

    void rbFromFileClick(QObject* Sender);
    void rbFromWebClick(QObject* Sender);
    // Enables the group of the chosen mode and disables the other.
    void SetFromWeb(bool Value);
    void eDefaultURLChange(QObject* Sender);
    void eURLChange(QObject* Sender);

    // The rules whose checks the URL edits follow; the classic rules unless told.
    TLinkRules LinkRules() const noexcept { return FRules; }
    void SetLinkRules(TLinkRules Value) noexcept { FRules = Value; }

private:
    std::unique_ptr<Ui::TOpenHTMLForm> FUi;
    TLinkRules FRules = TLinkRules::Classic;
};

// The dialog while it is shown, else null.
extern TOpenHTMLForm* OpenHTMLForm;

// Whether a text typed as the default URL is usable: empty, or a "://" with a host
// after it and no file name.
bool DefaultURLAcceptable(const std::string& Text);
// Whether a text typed as a page URL is usable: empty, or an http URL with a host.
bool WebURLAcceptable(const std::string& Text);
// Under the web rules, the check of both edits: empty, or a URL that parses on its own
// with the scheme http, https, ftp or file. A page's own address is a good base.
bool WebRulesURLAcceptable(const std::string& Text);

// Shows the dialog; 1 when the caller is to go on, 2 when not. The out-parameters
// are written after Cancel too.
int ExecuteOpenDialog(std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb);
// The same with the checks of the given rules.
int ExecuteOpenDialog(
    std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb, TLinkRules Rules);

// Replaces the dialog in tests: while set, ExecuteOpenDialog calls it instead.
using TOpenDialogFunction
    = std::function<int(std::string& URL, std::string& FileName, bool& ClearList, bool& FromWeb)>;
TOpenDialogFunction SetOpenDialogFunction(TOpenDialogFunction Function);

} // namespace lf
