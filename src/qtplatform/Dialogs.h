// Qt part of the platform layer: the standard message box. Every box the system shows
// goes through ShowMessageBox, so that tests can stand in for the user.
#pragma once

#include <QStringList>

#include <functional>
#include <string>

namespace lf {

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A set of buttons.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYes = 1;
constexpr TMsgDlgButtons mbNo = 2;
constexpr TMsgDlgButtons mbOK = 4;
constexpr TMsgDlgButtons mbCancel = 8;

// One box as it is to be shown.
struct TMessageBox {
    std::string Caption;
    std::string Text; // lines may be broken by CR LF
    TMsgDlgType Type = TMsgDlgType::mtCustom;
    TMsgDlgButtons Buttons = mbOK;
    int DefaultResult = mrOk; // the result of the default button
    int EscapeResult = mrOk; // what Esc and closing the box answer
};

// Shows the box and returns the result of the button chosen.
int ShowMessageBox(const TMessageBox& Box);

// Replaces the user: while a handler is set, boxes go to it instead of the screen.
// Returns the handler that was set before.
using TMessageBoxHandler = std::function<int(const TMessageBox&)>;
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler Handler);

// The standard box: its type gives the caption ("Warning", "Error", "Information",
// "Confirm") and the icon; OK, or else Yes, is the default button; Esc answers
// Cancel when present, else No, else OK.
TMessageBox StandardMessageBox(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons);
int MessageDlg(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons);

// The file-save dialog. Filter holds pairs "Text|Pattern" separated by "|": the text is
// shown, the pattern applied. DefaultExt (without the dot) is added to a name typed
// without an extension. It does not ask about existing files; the caller does.
class TSaveDialog {
public:
    std::string FileName;
    std::string DefaultExt;
    std::string Filter;
    std::string Title; // empty: the platform's own, "Save As"
    std::string InitialDir; // the folder shown first when FileName names none

    // Shows the dialog; true with FileName set to the chosen path, false when the
    // user cancels.
    bool Execute();
    // The name filters in the form Qt's dialog takes.
    QStringList NameFilters() const;
};

// The file-open dialog, with the same Filter form as TSaveDialog. FilterIndex is the
// filter shown first, counted from 0.
enum TOpenOption : unsigned {
    ofHideReadOnly = 1,
    ofPathMustExist = 2,
    ofFileMustExist = 4,
    ofOverwritePrompt = 8,
};
class TOpenDialog {
public:
    std::string FileName;
    std::string Filter;
    int FilterIndex = 0;
    std::string Title; // empty: the platform's own, "Open"
    std::string InitialDir; // the folder shown first when FileName names none
    unsigned Options = ofHideReadOnly;

    bool Execute();
};

using TOpenDialogHandler = std::function<bool(TOpenDialog&)>;
TOpenDialogHandler SetOpenDialogHandler(TOpenDialogHandler Handler);

// The name filters of a filter text "Text|Pattern|...", in the form Qt's dialogs take.
QStringList NameFiltersOf(const std::string& Filter);

// Replaces the user in file dialogs: while a handler is set, Execute calls it instead
// of showing the dialog. Returns the handler that was set before.
using TSaveDialogHandler = std::function<bool(TSaveDialog&)>;
TSaveDialogHandler SetSaveDialogHandler(TSaveDialogHandler Handler);

} // namespace lf
