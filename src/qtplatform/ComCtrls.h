// Qt part of the platform layer: the report-style list view, the status bar with
// panels, the image list, cursors and key codes.
#pragma once

#include "platform/ListItems.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QHeaderView;
class QAbstractTableModel;

namespace lf {

// Cursors by the system's numbers.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crHourGlass = -11;

// Modifier keys held with a key or a click.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// The system's virtual key codes for the keys that matter here.
constexpr std::uint16_t VK_RETURN = 13;
constexpr std::uint16_t VK_DELETE = 46;
// The virtual key of a Qt key, or 0 for keys without one.
std::uint16_t VirtualKeyOf(int QtKey) noexcept;
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers) noexcept;

// Pictures of one size, drawn from SVG files (hand-made resources of this project).
class TImageList {
public:
    TImageList(int Width, int Height);
    // Adds the picture of an SVG file or resource; returns its index.
    int AddSvg(const QString& FileName);
    int Count() const noexcept { return static_cast<int>(FImages.size()); }
    int Width() const noexcept { return FWidth; }
    int Height() const noexcept { return FHeight; }
    // The picture for a device pixel ratio; an empty pixmap for a bad index.
    QPixmap Picture(int Index, qreal DevicePixelRatio = 1.0) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QByteArray> FImages; // SVG sources
};

// Draws an SVG picture at a size, sharp on the given device pixel ratio.
QPixmap RenderSvg(const QByteArray& Svg, QSize Size, qreal DevicePixelRatio);
// The greyed copy of a picture, for a disabled control.
QPixmap GrayedPicture(const QPixmap& Picture);

// A list in report style: columns with clickable headers, rows that are read-only and
// selected whole, several at a time, a small picture before the first cell, grid lines
// on demand. The rows and their selection belong to a TListItems; after the rows
// change, call ItemsChanged. Between BeginUpdate and EndUpdate nothing is repainted.
class TListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TListView(QWidget* Parent = nullptr);
    ~TListView() override;

    void SetItems(TListItems* Items);
    TListItems* Items() const noexcept { return FItems; }
    void ItemsChanged();

    // Columns, in the order shown. Each shows one field of the rows, the Column of
    // TListItems::Cell; by default the column's place when it was added.
    void AddColumn(const std::string& Caption, int Width, int Field = -1);
    void InsertColumn(int Column, const std::string& Caption, int Width, int Field);
    void RemoveColumn(int Column);
    int ColumnCount() const noexcept { return static_cast<int>(FColumns.size()); }
    int ColumnField(int Column) const;
    // The column that shows Field, or -1 when none does.
    int ColumnOfField(int Field) const noexcept;
    // What a row shows in a column, as the rows give it.
    std::string CellText(std::size_t Item, int Column) const;
    std::string ColumnCaption(int Column) const;
    void SetColumnCaption(int Column, const std::string& Caption);
    int ColumnWidth(int Column) const;
    void SetColumnWidth(int Column, int Width);
    QHeaderView* Header() const noexcept { return FHeader; }
    // The columns shown, by their index, in the order they stand from left to right.
    std::vector<int> ShownColumns() const;
    // What a screen reader reads for a column's header: its name, without the marks
    // that its caption may carry, and a description (the sort order, say). Until set,
    // the caption is the name.
    void SetColumnAccessibleText(int Column, const std::string& Name, const std::string& Description);
    QString ColumnAccessibleName(int Column) const;
    QString ColumnAccessibleDescription(int Column) const;

    void SetSmallImages(const TImageList* Images);
    bool GridLines() const noexcept { return FGridLines; }
    void SetGridLines(bool Value);
    TCursor Cursor() const noexcept { return FCursor; }
    void SetCursor(TCursor Value);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const noexcept { return FUpdateCount > 0; }

    // Geometry, for tests and for pointing at rows.
    int RowHeight() const;
    int TopItem() const;
    // The row under a point of the viewport, or npos.
    std::size_t ItemAt(QPoint ViewportPos) const;
    QRect ItemRect(std::size_t Item) const;
    void MakeVisible(std::size_t Item);

    // Events, raised through the guard; the sender is the view. Column is the place
    // of the clicked header.
    std::function<void(QObject* Sender, int Column)> OnColumnClick;
    // The tooltip of a row, on every cell of it; none when empty.
    std::function<std::string(std::size_t Item)> OnItemHint;
    std::function<void(QObject* Sender)> OnDblClick;
    std::function<void(QObject* Sender, std::uint16_t& Key, TShiftState Shift)> OnKeyDown;
    // The pop-up request, with the point in global coordinates.
    std::function<void(QObject* Sender, QPoint GlobalPos)> OnContextPopup;
    // The rows or their selection changed: after ItemsChanged, after the user selected
    // with mouse, keys or a screen reader, and once at the end of a batch update in
    // which they changed.
    std::function<void(QObject* Sender)> OnChange;
    // Raises OnChange; for an owner that changed the selection itself.
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void UpdateGeometries();
    void ColumnsChanged();
    int ContentWidth() const;
    int VisibleRows() const;
    // Moves the focus to Item and selects as a key or click with Shift does.
    void MoveFocus(std::size_t Item, TShiftState Shift);
    void SelectRangeTo(std::size_t Item, bool Add);

    struct TColumn {
        QString Caption;
        int Width;
        int Field;
        bool HasAccessibleText = false;
        QString AccessibleName;
        QString AccessibleDescription;
    };
    class THeaderModel;

    TListItems* FItems = nullptr;
    std::vector<TColumn> FColumns;
    QHeaderView* FHeader;
    THeaderModel* FHeaderModel;
    const TImageList* FSmallImages = nullptr;
    bool FGridLines = false;
    TCursor FCursor = crDefault;
    int FUpdateCount = 0;
    bool FChangedWhileUpdating = false;
    bool FSelectionChangedWhileUpdating = false;
    std::size_t FAnchor = TListItems::npos;
    bool FDragging = false;
};

// Keeps a list view's batch-update bracket open for its lifetime.
class TListViewUpdate {
public:
    explicit TListViewUpdate(TListView& View)
        : FView(View)
    {
        FView.BeginUpdate();
    }
    ~TListViewUpdate() { FView.EndUpdate(); }
    TListViewUpdate(const TListViewUpdate&) = delete;
    TListViewUpdate& operator=(const TListViewUpdate&) = delete;

private:
    TListView& FView;
};

// A status bar of panels, each of a fixed width with its own text and alignment.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* Parent = nullptr);

    void AddPanel(int Width, Qt::Alignment Alignment);
    int PanelCount() const noexcept { return static_cast<int>(FPanels.size()); }
    std::string PanelText(int Index) const;
    void SetPanelText(int Index, const std::string& Text);
    // What a screen reader calls a panel; its text is the panel's value.
    std::string PanelName(int Index) const;
    void SetPanelName(int Index, const std::string& Name);
    int PanelWidth(int Index) const { return FPanels.at(static_cast<std::size_t>(Index)).Width; }
    void SetPanelWidth(int Index, int Width);
    Qt::Alignment PanelAlignment(int Index) const
    {
        return FPanels.at(static_cast<std::size_t>(Index)).Alignment;
    }
    void SetPanelAlignment(int Index, Qt::Alignment Alignment);
    bool SimplePanel() const noexcept { return false; }

    QSize sizeHint() const override;
    // A panel's place in the bar.
    QRect PanelRect(int Index) const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TPanel {
        int Width;
        Qt::Alignment Alignment;
        QString Text;
        QString Name;
    };
    std::vector<TPanel> FPanels;
    QWidget* FGrip;
};

} // namespace lf
