// The Select matching dialog: a pattern, the part of each row it is matched against,
// wildcards or a regular expression, the kind of file and a size the rows must have,
// and whether the rows found replace the selection or are added to it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TSelectMatchingForm;
}

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lf {

// What the user chose; the column counts 0 whole URL, 1 host, 2 directory, 3 file name,
// 4 text, 5 type, 6 size, 7 status.
struct TMatchChoice {
    std::string Pattern;
    int Column = 0;
    bool RegExp = false;
    bool Add = false;
    // 0 any, 1 images, 2 audio, 3 video, 4 archives, 5 documents, 6 pages.
    int Kind = 0;
    // 0 any size, 1 at least, 2 at most SizeAmount in KiB (SizeUnit 0) or MiB (1).
    int SizeOp = 0;
    double SizeAmount = 0;
    int SizeUnit = 0;

    // The bytes of the size condition.
    std::int64_t SizeBytes() const noexcept;
    // What the rows were to match, for "No row matches ...": the pattern, and the kind
    // and size when asked for.
    std::string Describe() const;
};

// The name of a column of TMatchChoice in the dialog.
const char* MatchColumnName(int Column) noexcept;

class TSelectMatchingForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectMatchingForm(QWidget* Parent = nullptr);
    ~TSelectMatchingForm() override;

    QLineEdit* ePattern;
    QComboBox* cbColumn;
    QCheckBox* cbRegExp;
    QComboBox* cbKind;
    QComboBox* cbSizeOp;
    QDoubleSpinBox* seSize;
    QComboBox* cbSizeUnit;
    QRadioButton* rbReplace;
    QRadioButton* rbAdd;
    QPushButton* bOk;
    QPushButton* bCancel;

    // The live check: a regular expression that does not compile turns the pattern
    // maroon and disables Select.
    void Check(QObject* Sender);

    // The columns offered besides the whole URL, as TMatchChoice counts them; until
    // set, host, directory and file name.
    void SetColumns(const std::vector<int>& Columns);
    void SetChoice(const TMatchChoice& Choice);
    TMatchChoice Choice() const;

private:
    std::unique_ptr<Ui::TSelectMatchingForm> FUi;
};

// Shows the dialog with Choice filled in (the last choice of the run, say) and the
// given columns offered (see SetColumns); 1 with Choice set to what the user chose, 2
// when cancelled.
int ExecuteSelectMatchingDialog(TMatchChoice& Choice, const std::vector<int>& Columns = {});

// Replaces the dialog in tests: while set, ExecuteSelectMatchingDialog calls it.
using TSelectMatchingFunction = std::function<int(TMatchChoice& Choice)>;
TSelectMatchingFunction SetSelectMatchingFunction(TSelectMatchingFunction Function);

} // namespace lf
