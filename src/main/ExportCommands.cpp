// File > Export...: the rows as a table for a spreadsheet or a script, CSV or TSV by the
// file name's extension, with the columns the list shows.
#include "main.h"

#include "dialogs/Remembered.h"
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "platform/TableText.h"
#include "qtplatform/QtStrings.h"
#include "ui_main.h"

#include <QMenu>

namespace lf {

void TFetchwellAddonForm::BindExportCommands()
{
    Ui::TFetchwellAddonForm& F = *FUi;
    auto* Item = new QAction(QStringLiteral("&Export..."), this);
    Item->setObjectName(QStringLiteral("miExport"));
    // After Save as, before the separator above Exit.
    const QList<QAction*> Items = F.File1->actions();
    const qsizetype SaveAs = Items.indexOf(F.miSaveAs);
    F.File1->insertAction(SaveAs >= 0 && SaveAs + 1 < Items.size() ? Items[SaveAs + 1] : nullptr, Item);
    BindClick(Item, this, &TFetchwellAddonForm::miExportClick);
    ExportDialog.DefaultExt = "csv";
    ExportDialog.Filter = "CSV files (*.csv)|*.csv|TSV files (*.tsv;*.tab)|*.tsv;*.tab";
    ExportDialog.Title = "Export";
}

void TFetchwellAddonForm::miExportClick(QObject*)
{
    ExportDialog.FileName.clear();
    ExportDialog.InitialDir = RememberedFolder(TRememberedDialog::rdSave);
    if (!ExportDialog.Execute())
        return;
    RememberFolderOf(TRememberedDialog::rdSave, ExportDialog.FileName);
    const std::string& FileName = ExportDialog.FileName;
    // The dialog does not ask about existing files.
    if (FileExists(FileName)
        && MessageDlg("File " + ExtractFileName(FileName) + " already exists. Replace it?",
               TMsgDlgType::mtWarning, mbYes | mbCancel)
            != mrYes)
        return;
    ExportList(FileName);
}

void TFetchwellAddonForm::ExportList(const std::string& FileName)
{
    TTableFormat Format = TTableFormat::CSV;
    const bool Named = TableFormatOfName(FileName, Format);
    const std::vector<int> Columns = ListView->ShownColumns();
    std::vector<std::string_view> Fields(Columns.size());
    // The captions without the sort marker one of them may carry.
    std::vector<std::string> Captions(Columns.size());
    for (std::size_t I = 0; I < Columns.size(); ++I) {
        Captions[I] = FromQString(ListView->ColumnAccessibleName(Columns[I]));
        Fields[I] = Captions[I];
    }
    std::string Text;
    AppendTableRecord(Text, Format, Fields);
    const TListItems& Items = *ListView->Items();
    // Each cell as the row shows it, copied: a shown size is made afresh for each call.
    std::vector<std::string> Cells(Columns.size());
    for (std::size_t Item = 0; Item < Items.Count(); ++Item) {
        for (std::size_t I = 0; I < Columns.size(); ++I) {
            Cells[I] = ListView->CellText(Item, Columns[I]);
            Fields[I] = Cells[I];
        }
        AppendTableRecord(Text, Format, Fields);
    }
    // Written beside the target and renamed over it: a failed export leaves the old file.
    WriteFileAtomic(FileName, Text);
    const std::size_t Rows = Items.Count();
    const std::string What = std::to_string(Rows) + (Rows == 1 ? " row" : " rows");
    const std::string Name = ExtractFileName(FileName);
    NoteListStatus(Named ? "Exported " + What + " to " + Name
                         : "Exported " + What + " as CSV to " + Name + " (.tsv or .tab gives TSV)");
}

} // namespace lf
