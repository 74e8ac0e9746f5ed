// The dialog of File > Open address: the address of a web page to fetch and import,
// and whether the list is to be emptied first.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TOpenAddressForm;
}

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lf {

class TOpenAddressForm : public QDialog {
    Q_OBJECT
public:
    explicit TOpenAddressForm(QWidget* Parent = nullptr);
    ~TOpenAddressForm() override;

    QLineEdit* eAddress;
    QCheckBox* cbClearList;
    QPushButton* bOk;
    QPushButton* bCancel;

    // The live check: Ok only for an address that can be fetched.
    void eAddressChange(QObject* Sender);

private:
    std::unique_ptr<Ui::TOpenAddressForm> FUi;
};

// Whether a typed address can be fetched: an http or https URL with a host.
bool AddressAcceptable(const std::string& Text);

// Whether a command-line argument is an address to fetch rather than a file: an http
// or https URL, unless a file of that name exists.
bool IsAddressArgument(const std::string& Arg);

// Shows the dialog; 1 with URL and ClearList set when the user chose Ok, 2 when not.
// The address is remembered for the next runs' completions.
int ExecuteOpenAddressDialog(std::string& URL, bool& ClearList);

// Replaces the dialog in tests: while set, ExecuteOpenAddressDialog calls it instead.
using TOpenAddressFunction = std::function<int(std::string& URL, bool& ClearList)>;
TOpenAddressFunction SetOpenAddressFunction(TOpenAddressFunction Function);

} // namespace lf
