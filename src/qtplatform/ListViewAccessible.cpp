#include "ListViewAccessible.h"

#include "ComCtrls.h"
#include "QtStrings.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>

#include <map>
#include <vector>

namespace lf {

namespace {

class TListViewAccessible;

// One cell, or one column header when Row is -1.
class TCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TCellAccessible(TListView* View, int Row, int Column)
        : FView(View)
        , FRow(Row)
        , FColumn(Column)
    {
    }
    bool isValid() const override
    {
        return FView && FColumn < FView->ColumnCount()
            && (FRow < 0 || (FView->Items() && static_cast<std::size_t>(FRow) < FView->Items()->Count()));
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(FView.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override
    {
        return FRow < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QString text(QAccessible::Text T) const override
    {
        if (!isValid())
            return QString();
        // A header is read by its name, its sort marker as its description.
        if (FRow < 0 && T == QAccessible::Description)
            return FView->ColumnAccessibleDescription(FColumn);
        if (T != QAccessible::Name && T != QAccessible::Value)
            return QString();
        if (FRow < 0)
            return FView->ColumnAccessibleName(FColumn);
        return ToQString(FView->CellText(static_cast<std::size_t>(FRow), FColumn));
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        QHeaderView* H = FView->Header();
        if (FRow < 0) {
            const QRect R(H->sectionViewportPosition(FColumn), 0, H->sectionSize(FColumn), H->height());
            return QRect(H->viewport()->mapToGlobal(R.topLeft()), R.size());
        }
        const QRect Row = FView->ItemRect(static_cast<std::size_t>(FRow));
        const QRect R(H->sectionViewportPosition(FColumn), Row.top(), H->sectionSize(FColumn), Row.height());
        return QRect(FView->viewport()->mapToGlobal(R.topLeft()), R.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State S;
        if (!isValid() || FRow < 0)
            return S;
        const std::size_t Row = static_cast<std::size_t>(FRow);
        S.selectable = true;
        S.selected = FView->Items()->Selected(Row);
        S.focusable = true;
        S.focused = FView->hasFocus() && FView->Items()->ItemFocused() == Row;
        S.readOnly = true;
        const int Top = FView->TopItem();
        S.invisible = FRow < Top || FRow >= Top + FView->viewport()->height() / FView->RowHeight() + 1;
        return S;
    }
    void* interface_cast(QAccessible::InterfaceType T) override
    {
        return T == QAccessible::TableCellInterface && FRow >= 0
            ? static_cast<QAccessibleTableCellInterface*>(this)
            : nullptr;
    }

    // The cell's side of the table.
    bool isSelected() const override
    {
        return isValid() && FRow >= 0 && FView->Items()->Selected(static_cast<std::size_t>(FRow));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<TListView> FView;
    int FRow;
    int FColumn;
};

// The tables made so far, by view, so that a change of rows reaches the cells they keep.
std::map<const TListView*, TListViewAccessible*>& Tables()
{
    static std::map<const TListView*, TListViewAccessible*> Made;
    return Made;
}

class TListViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TListViewAccessible(TListView* View)
        : QAccessibleWidget(View, QAccessible::Table)
        , FOwner(View)
    {
        Tables()[View] = this;
    }
    ~TListViewAccessible() override
    {
        Forget();
        Tables().erase(FOwner);
    }

    TListView* View() const { return static_cast<TListView*>(object()); }
    int Rows() const
    {
        return View()->Items()
            ? static_cast<int>(std::min<std::size_t>(View()->Items()->Count(), INT32_MAX / 4))
            : 0;
    }
    int Columns() const { return View()->ColumnCount(); }

    // The cells are made when asked for and kept until the rows change.
    QAccessibleInterface* Cell(int Row, int Column) const
    {
        if (Column < 0 || Column >= Columns() || Row < -1 || Row >= Rows())
            return nullptr;
        const auto Key = std::make_pair(Row, Column);
        const auto It = FCells.find(Key);
        if (It != FCells.end())
            if (QAccessibleInterface* Known = QAccessible::accessibleInterface(It->second))
                return Known;
        auto* Made = new TCellAccessible(View(), Row, Column);
        FCells[Key] = QAccessible::registerAccessibleInterface(Made);
        return Made;
    }
    void Forget()
    {
        for (const auto& [Key, Id] : FCells)
            QAccessible::deleteAccessibleInterface(Id);
        FCells.clear();
    }

    // The tree: the header cells first, then the cells row by row.
    int childCount() const override { return (Rows() + 1) * Columns(); }
    QAccessibleInterface* child(int Index) const override
    {
        if (Index < 0 || Columns() == 0)
            return nullptr;
        return Cell(Index / Columns() - 1, Index % Columns());
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        for (const auto& [Key, Id] : FCells)
            if (QAccessible::accessibleInterface(Id) == Child)
                return (Key.first + 1) * Columns() + Key.second;
        return -1;
    }
    QAccessibleInterface* childAt(int X, int Y) const override
    {
        const QPoint P = View()->viewport()->mapFromGlobal(QPoint(X, Y));
        const std::size_t Row = View()->ItemAt(P);
        const int Column = View()->Header()->logicalIndexAt(P.x());
        if (Row == TListItems::npos || Column < 0)
            return nullptr;
        return Cell(static_cast<int>(Row), Column);
    }
    QString text(QAccessible::Text T) const override
    {
        QString S = QAccessibleWidget::text(T);
        if (T == QAccessible::Name && S.isEmpty())
            S = View()->accessibleName();
        return S;
    }
    void* interface_cast(QAccessible::InterfaceType T) override
    {
        if (T == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(T);
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override { return Cell(Row, Column); }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QString columnDescription(int Column) const override
    {
        return Column >= 0 && Column < Columns() ? View()->ColumnAccessibleName(Column) : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedCellCount() const override { return selectedRowCount() * Columns(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override
    {
        return View()->Items() ? static_cast<int>(View()->Items()->SelCount()) : 0;
    }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> Cells;
        for (int Row : selectedRows())
            for (int C = 0; C < Columns(); ++C)
                Cells << Cell(Row, C);
        return Cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> Selected;
        TListItems* Items = View()->Items();
        if (!Items || Items->SelCount() == 0)
            return Selected;
        for (int Row = 0; Row < Rows() && Selected.size() < static_cast<int>(Items->SelCount()); ++Row)
            if (Items->Selected(static_cast<std::size_t>(Row)))
                Selected << Row;
        return Selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int Row) const override
    {
        return Row >= 0 && Row < Rows() && View()->Items()->Selected(static_cast<std::size_t>(Row));
    }
    bool selectRow(int Row) override { return SetRowSelected(Row, true); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int Row) override { return SetRowSelected(Row, false); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

private:
    bool SetRowSelected(int Row, bool Value)
    {
        if (Row < 0 || Row >= Rows())
            return false;
        View()->Items()->SetSelected(static_cast<std::size_t>(Row), Value);
        View()->viewport()->update();
        View()->SelectionChanged();
        return true;
    }

    const TListView* FOwner;
    mutable std::map<std::pair<int, int>, QAccessible::Id> FCells;
};

QList<QAccessibleInterface*> TCellAccessible::columnHeaderCells() const
{
    auto* Table = static_cast<TListViewAccessible*>(parent());
    if (!Table)
        return {};
    return {Table->Cell(-1, FColumn)};
}

// One panel of a status bar: a static text named after what it shows, its text the value.
class TPanelAccessible : public QAccessibleInterface {
public:
    TPanelAccessible(TStatusBar* Bar, int Index)
        : FBar(Bar)
        , FIndex(Index)
    {
    }
    bool isValid() const override { return FBar && FIndex < FBar->PanelCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FBar ? FBar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(FBar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QString text(QAccessible::Text T) const override
    {
        if (!isValid())
            return QString();
        if (T == QAccessible::Name)
            return ToQString(FBar->PanelName(FIndex));
        if (T == QAccessible::Value || T == QAccessible::Description)
            return ToQString(FBar->PanelText(FIndex));
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect R = FBar->PanelRect(FIndex);
        return QRect(FBar->mapToGlobal(R.topLeft()), R.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State S;
        S.readOnly = true;
        S.invisible = !FBar || !FBar->isVisible();
        return S;
    }

private:
    QPointer<TStatusBar> FBar;
    int FIndex;
};

class TStatusBarAccessible : public QAccessibleWidget {
public:
    explicit TStatusBarAccessible(TStatusBar* Bar)
        : QAccessibleWidget(Bar, QAccessible::StatusBar)
    {
    }
    ~TStatusBarAccessible() override
    {
        for (QAccessible::Id Id : FPanels)
            QAccessible::deleteAccessibleInterface(Id);
    }
    TStatusBar* Bar() const { return static_cast<TStatusBar*>(object()); }
    int childCount() const override { return Bar()->PanelCount(); }
    QAccessibleInterface* child(int Index) const override
    {
        if (Index < 0 || Index >= childCount())
            return nullptr;
        while (FPanels.size() <= static_cast<std::size_t>(Index))
            FPanels.push_back(QAccessible::registerAccessibleInterface(
                new TPanelAccessible(Bar(), static_cast<int>(FPanels.size()))));
        return QAccessible::accessibleInterface(FPanels[static_cast<std::size_t>(Index)]);
    }
    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        for (std::size_t I = 0; I < FPanels.size(); ++I)
            if (QAccessible::accessibleInterface(FPanels[I]) == Child)
                return static_cast<int>(I);
        return -1;
    }
    QAccessibleInterface* childAt(int X, int Y) const override
    {
        const QPoint P = Bar()->mapFromGlobal(QPoint(X, Y));
        for (int I = 0; I < childCount(); ++I)
            if (Bar()->PanelRect(I).contains(P))
                return child(I);
        return nullptr;
    }
    QString text(QAccessible::Text T) const override
    {
        QString S = QAccessibleWidget::text(T);
        if (T == QAccessible::Name && S.isEmpty())
            S = QStringLiteral("Status bar");
        return S;
    }

private:
    mutable std::vector<QAccessible::Id> FPanels;
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("lf::TListView") && Object && Object->isWidgetType())
        return new TListViewAccessible(static_cast<TListView*>(Object));
    if (ClassName == QLatin1String("lf::TStatusBar") && Object && Object->isWidgetType())
        return new TStatusBarAccessible(static_cast<TStatusBar*>(Object));
    return nullptr;
}

} // namespace

void InstallListViewAccessibility()
{
    static const bool Done = (QAccessible::installFactory(Factory), true);
    (void)Done;
}

void InstallStatusBarAccessibility()
{
    InstallListViewAccessibility();
}

void ListViewRowsReset(TListView* View)
{
    // The cells go at once, also when no screen reader listens (a test may hold them).
    if (const auto It = Tables().find(View); It != Tables().end())
        It->second->Forget();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent Reset(View, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&Reset);
    }
}

} // namespace lf
