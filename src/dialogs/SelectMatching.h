// The Select matching dialog: a pattern, the part of each row it is matched against,
// wildcards or a regular expression, and whether the rows found replace the selection
// or are added to it.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TSelectMatchingForm;
}

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lf {

// What the user chose; the column counts 0 whole URL, 1 host, 2 directory, 3 file name.
struct TMatchChoice {
    std::string Pattern;
    int Column = 0;
    bool RegExp = false;
    bool Add = false;
};

class TSelectMatchingForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectMatchingForm(QWidget* Parent = nullptr);
    ~TSelectMatchingForm() override;

    QLineEdit* ePattern;
    QComboBox* cbColumn;
    QCheckBox* cbRegExp;
    QRadioButton* rbReplace;
    QRadioButton* rbAdd;
    QPushButton* bOk;
    QPushButton* bCancel;

    // The live check: a regular expression that does not compile turns the pattern
    // maroon and disables Select.
    void Check(QObject* Sender);

    void SetChoice(const TMatchChoice& Choice);
    TMatchChoice Choice() const;

private:
    std::unique_ptr<Ui::TSelectMatchingForm> FUi;
};

// Shows the dialog with Choice filled in (the last choice of the run, say); 1 with
// Choice set to what the user chose, 2 when cancelled.
int ExecuteSelectMatchingDialog(TMatchChoice& Choice);

// Replaces the dialog in tests: while set, ExecuteSelectMatchingDialog calls it.
using TSelectMatchingFunction = std::function<int(TMatchChoice& Choice)>;
TSelectMatchingFunction SetSelectMatchingFunction(TSelectMatchingFunction Function);

} // namespace lf
