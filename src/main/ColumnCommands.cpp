// The main window's View menu: the columns beside host, directory and file name (the
// link's text, and the type, size and status that checking a URL found), each shown
// or hidden by a check item and remembered from one run to the next, the text's for
// each of the link rules; and the final address of a redirected row as the tooltip of
// its cells.
#include "main.h"

#include "ui_main.h"

#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace lf {

namespace {

struct TOptionalColumn {
    int Field;
    const char* Name; // the menu item's object name
    const char* Caption;
    const char* Key; // where the choice is remembered
    bool Shown; // when nothing is remembered
};

// The text's choice is kept for each of the link rules: see TextKey.
const TOptionalColumn OptionalColumns[] = {
    {TURLList::colText, "miViewText", "&Text", "View/Text", true},
    {TURLList::colType, "miViewType", "T&ype", "View/Type", false},
    {TURLList::colSize, "miViewSize", "Si&ze", "View/Size", false},
    {TURLList::colStatus, "miViewStatus", "Stat&us", "View/Status", false},
};

// The classic rules give no text: its column is hidden under them until the user
// asks for it, and shown under the web rules until the user hides it.
QString TextKey(bool Classic)
{
    return Classic ? QStringLiteral("View/TextClassic") : QStringLiteral("View/Text");
}

} // namespace

int DefaultColumnWidth(int Field) noexcept
{
    static const int Widths[TURLList::colCount] = {180, 220, 165, 200, 120, 70, 130};
    return Field >= 0 && Field < TURLList::colCount ? Widths[Field] : 100;
}

void TFetchwellAddonForm::BindColumnCommands()
{
    auto* View = new QMenu(QStringLiteral("&View"), FUi->MainMenu1);
    View->setObjectName(QStringLiteral("miView"));
    FUi->MainMenu1->insertMenu(FUi->miOptions->menuAction(), View);
    const QSettings Settings;
    for (const TOptionalColumn& C : OptionalColumns) {
        QAction* Item = View->addAction(QString::fromLatin1(C.Caption));
        Item->setObjectName(QString::fromLatin1(C.Name));
        Item->setCheckable(true);
        Item->setChecked(Settings.value(QString::fromLatin1(C.Key), C.Shown).toBool());
        FColumnItems[C.Field] = Item;
        connect(Item, &QAction::triggered, this, [this, C](bool Checked) {
            Guarded([&] {
                QSettings().setValue(C.Field == TURLList::colText
                        ? TextKey(LinkRules() == TLinkRules::Classic)
                        : QString::fromLatin1(C.Key),
                    Checked);
                ShowColumns();
            });
        });
    }
    ListView->OnItemHint = [this](std::size_t Item) {
        const TLinkCheckResult* Result = FURLs.CheckResult(Item);
        return Result ? Result->FinalURL : std::string();
    };
    ShowColumns();
}

QAction* TFetchwellAddonForm::ColumnItem(int Field) const noexcept
{
    return Field >= 0 && Field < TURLList::colCount ? FColumnItems[Field] : nullptr;
}

void TFetchwellAddonForm::ShowColumns()
{
    const bool Classic = LinkRules() == TLinkRules::Classic;
    FColumnItems[TURLList::colText]->setChecked(QSettings().value(TextKey(Classic), !Classic).toBool());
    for (const TOptionalColumn& C : OptionalColumns) {
        const bool Wanted = FColumnItems[C.Field]->isChecked();
        const int Shown = ListView->ColumnOfField(C.Field);
        if (Wanted == (Shown >= 0))
            continue;
        if (!Wanted) {
            FColumnWidths[C.Field] = ListView->ColumnWidth(Shown);
            ListView->RemoveColumn(Shown);
            continue;
        }
        // The columns stand in the order of their fields.
        int At = 0;
        while (At < ListView->ColumnCount() && ListView->ColumnField(At) < C.Field)
            ++At;
        ListView->InsertColumn(At, TSortState::ColumnName(C.Field), FColumnWidths[C.Field], C.Field);
    }
    ShowSortHeaders();
}

} // namespace lf
