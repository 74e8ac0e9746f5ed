#include "ComCtrls.h"

#include "Forms.h"
#include "ListViewAccessible.h"
#include "QtStrings.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>
#include <QToolTip>

#include <algorithm>

namespace lf {

std::uint16_t VirtualKeyOf(int QtKey) noexcept
{
    if ((QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) || (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9))
        return static_cast<std::uint16_t>(QtKey);
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(112 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers) noexcept
{
    TShiftState S = 0;
    if (Modifiers & Qt::ShiftModifier)
        S |= ssShift;
    if (Modifiers & Qt::AltModifier)
        S |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        S |= ssCtrl;
    return S;
}

// ---- pictures

QPixmap RenderSvg(const QByteArray& Svg, QSize Size, qreal DevicePixelRatio)
{
    QSvgRenderer Renderer(Svg);
    QImage Image(Size * DevicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    if (Renderer.isValid()) {
        QPainter P(&Image);
        Renderer.render(&P);
    }
    QPixmap Pixmap = QPixmap::fromImage(Image);
    Pixmap.setDevicePixelRatio(DevicePixelRatio);
    return Pixmap;
}

QPixmap GrayedPicture(const QPixmap& Picture)
{
    QImage Image = Picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb C = Line[X];
            const int G = 96 + qGray(C) / 2; // grey and lighter, so it reads as unavailable
            Line[X] = qRgba(G, G, G, qAlpha(C) * 3 / 4);
        }
    }
    QPixmap Grayed = QPixmap::fromImage(Image);
    Grayed.setDevicePixelRatio(Picture.devicePixelRatio());
    return Grayed;
}

TImageList::TImageList(int Width, int Height)
    : FWidth(Width)
    , FHeight(Height)
{
}

int TImageList::AddSvg(const QString& FileName)
{
    QFile F(FileName);
    QByteArray Data;
    if (F.open(QIODevice::ReadOnly))
        Data = F.readAll();
    FImages.push_back(Data);
    return Count() - 1;
}

QPixmap TImageList::Picture(int Index, qreal DevicePixelRatio) const
{
    if (Index < 0 || Index >= Count())
        return QPixmap();
    return RenderSvg(FImages[static_cast<std::size_t>(Index)], QSize(FWidth, FHeight), DevicePixelRatio);
}

// ---- list view

class TListView::THeaderModel : public QAbstractTableModel {
public:
    explicit THeaderModel(TListView* View)
        : QAbstractTableModel(View)
        , FView(View)
    {
    }
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& Parent) const override
    {
        return Parent.isValid() ? 0 : FView->ColumnCount();
    }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Orientation != Qt::Horizontal || Section < 0 || Section >= FView->ColumnCount())
            return QVariant();
        if (Role == Qt::DisplayRole)
            return FView->FColumns[static_cast<std::size_t>(Section)].Caption;
        if (Role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return QVariant();
    }
    void Insert(int Column)
    {
        beginInsertColumns(QModelIndex(), Column, Column);
        endInsertColumns();
    }
    void BeginRemove(int Column) { beginRemoveColumns(QModelIndex(), Column, Column); }
    void EndRemove() { endRemoveColumns(); }
    void Changed(int Column) { emit headerDataChanged(Qt::Horizontal, Column, Column); }

private:
    TListView* FView;
};

TListView::TListView(QWidget* Parent)
    : QAbstractScrollArea(Parent)
    , FHeader(new QHeaderView(Qt::Horizontal, this))
    , FHeaderModel(new THeaderModel(this))
{
    InstallListViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    FHeader->setModel(FHeaderModel);
    FHeader->setSectionsClickable(true);
    FHeader->setSectionsMovable(false);
    FHeader->setHighlightSections(false);
    FHeader->setStretchLastSection(false);
    FHeader->setSortIndicatorShown(false);
    FHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FHeader->setSectionResizeMode(QHeaderView::Interactive);
    FHeader->setMinimumSectionSize(8);
    FHeader->setFocusPolicy(Qt::NoFocus);
    connect(FHeader, &QHeaderView::sectionClicked, this, [this](int Column) {
        if (OnColumnClick)
            Guarded([&] { OnColumnClick(this, Column); });
    });
    connect(FHeader, &QHeaderView::sectionResized, this, [this] {
        UpdateGeometries();
        viewport()->update();
    });
    horizontalScrollBar()->setSingleStep(16);
    UpdateGeometries();
}

TListView::~TListView() = default;

void TListView::SetItems(TListItems* Items)
{
    FItems = Items;
    FAnchor = TListItems::npos;
    ItemsChanged();
}

void TListView::ItemsChanged()
{
    const std::size_t N = FItems ? FItems->Count() : 0;
    if (FAnchor != TListItems::npos && FAnchor >= N)
        FAnchor = N ? N - 1 : TListItems::npos;
    if (Updating()) {
        FChangedWhileUpdating = true;
        return;
    }
    UpdateGeometries();
    ListViewRowsReset(this);
    viewport()->update();
    SelectionChanged();
}

void TListView::SelectionChanged()
{
    if (Updating()) {
        FSelectionChangedWhileUpdating = true;
        return;
    }
    if (OnChange)
        Guarded([this] { OnChange(this); });
}

void TListView::AddColumn(const std::string& Caption, int Width, int Field)
{
    InsertColumn(ColumnCount(), Caption, Width, Field);
}

void TListView::InsertColumn(int Column, const std::string& Caption, int Width, int Field)
{
    Column = std::clamp(Column, 0, ColumnCount());
    FColumns.insert(FColumns.begin() + Column,
        {ToQString(Caption), Width, Field < 0 ? ColumnCount() : Field, false, QString(), QString()});
    FHeaderModel->Insert(Column);
    FHeader->resizeSection(Column, Width);
    ColumnsChanged();
}

void TListView::RemoveColumn(int Column)
{
    if (Column < 0 || Column >= ColumnCount())
        return;
    FHeaderModel->BeginRemove(Column);
    FColumns.erase(FColumns.begin() + Column);
    FHeaderModel->EndRemove();
    ColumnsChanged();
}

void TListView::ColumnsChanged()
{
    UpdateGeometries();
    ListViewRowsReset(this);
    viewport()->update();
}

int TListView::ColumnField(int Column) const
{
    return FColumns.at(static_cast<std::size_t>(Column)).Field;
}

int TListView::ColumnOfField(int Field) const noexcept
{
    for (int C = 0; C < ColumnCount(); ++C)
        if (FColumns[static_cast<std::size_t>(C)].Field == Field)
            return C;
    return -1;
}

std::string TListView::CellText(std::size_t Item, int Column) const
{
    return std::string(FItems->Cell(Item, ColumnField(Column)));
}

std::string TListView::ColumnCaption(int Column) const
{
    return FromQString(FColumns.at(static_cast<std::size_t>(Column)).Caption);
}

void TListView::SetColumnCaption(int Column, const std::string& Caption)
{
    FColumns.at(static_cast<std::size_t>(Column)).Caption = ToQString(Caption);
    FHeaderModel->Changed(Column);
}

std::vector<int> TListView::ShownColumns() const
{
    std::vector<int> Shown;
    for (int Visual = 0; Visual < ColumnCount(); ++Visual) {
        const int Column = FHeader->logicalIndex(Visual);
        if (Column >= 0 && !FHeader->isSectionHidden(Column))
            Shown.push_back(Column);
    }
    return Shown;
}

int TListView::ColumnWidth(int Column) const
{
    return FHeader->sectionSize(Column);
}

void TListView::SetColumnWidth(int Column, int Width)
{
    if (Column < 0 || Column >= ColumnCount())
        return;
    FColumns[static_cast<std::size_t>(Column)].Width = Width;
    FHeader->resizeSection(Column, Width);
}

void TListView::SetColumnAccessibleText(int Column, const std::string& Name, const std::string& Description)
{
    TColumn& C = FColumns.at(static_cast<std::size_t>(Column));
    C.HasAccessibleText = true;
    C.AccessibleName = ToQString(Name);
    C.AccessibleDescription = ToQString(Description);
}

QString TListView::ColumnAccessibleName(int Column) const
{
    const TColumn& C = FColumns.at(static_cast<std::size_t>(Column));
    return C.HasAccessibleText ? C.AccessibleName : C.Caption;
}

QString TListView::ColumnAccessibleDescription(int Column) const
{
    return FColumns.at(static_cast<std::size_t>(Column)).AccessibleDescription;
}

void TListView::SetSmallImages(const TImageList* Images)
{
    FSmallImages = Images;
    UpdateGeometries();
    viewport()->update();
}

void TListView::SetGridLines(bool Value)
{
    if (FGridLines == Value)
        return;
    FGridLines = Value;
    viewport()->update();
}

void TListView::SetCursor(TCursor Value)
{
    FCursor = Value;
    if (Value == crHourGlass)
        viewport()->setCursor(Qt::WaitCursor);
    else
        viewport()->unsetCursor();
}

void TListView::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TListView::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    const bool Changed = FChangedWhileUpdating || FSelectionChangedWhileUpdating;
    if (FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        UpdateGeometries();
        ListViewRowsReset(this);
    }
    FSelectionChangedWhileUpdating = false;
    setUpdatesEnabled(true);
    if (Changed)
        SelectionChanged();
}

int TListView::RowHeight() const
{
    const int Picture = FSmallImages ? FSmallImages->Height() : 16;
    return std::max(Picture, fontMetrics().height()) + 3;
}

int TListView::TopItem() const
{
    return verticalScrollBar()->value();
}

int TListView::VisibleRows() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

int TListView::ContentWidth() const
{
    return FHeader->length();
}

std::size_t TListView::ItemAt(QPoint ViewportPos) const
{
    if (!FItems || ViewportPos.y() < 0)
        return TListItems::npos;
    const std::size_t Item
        = static_cast<std::size_t>(TopItem()) + static_cast<std::size_t>(ViewportPos.y() / RowHeight());
    if (Item >= FItems->Count() || ViewportPos.x() + horizontalScrollBar()->value() >= ContentWidth())
        return TListItems::npos;
    return Item;
}

QRect TListView::ItemRect(std::size_t Item) const
{
    const long long Row = static_cast<long long>(Item) - TopItem();
    return QRect(
        -horizontalScrollBar()->value(), static_cast<int>(Row * RowHeight()), ContentWidth(), RowHeight());
}

void TListView::MakeVisible(std::size_t Item)
{
    if (!FItems || Item >= FItems->Count())
        return;
    const int Row = static_cast<int>(Item);
    QScrollBar* V = verticalScrollBar();
    if (Row < V->value())
        V->setValue(Row);
    else if (Row >= V->value() + VisibleRows())
        V->setValue(Row - VisibleRows() + 1);
}

void TListView::UpdateGeometries()
{
    const int HeaderHeight = FHeader->sizeHint().height();
    setViewportMargins(0, HeaderHeight, 0, 0);
    const QRect V = viewport()->geometry();
    FHeader->setGeometry(V.left(), V.top() - HeaderHeight, V.width(), HeaderHeight);

    const int N = FItems ? static_cast<int>(std::min<std::size_t>(FItems->Count(), INT32_MAX)) : 0;
    QScrollBar* VBar = verticalScrollBar();
    VBar->setRange(0, std::max(0, N - VisibleRows()));
    VBar->setPageStep(VisibleRows());
    VBar->setSingleStep(1);
    QScrollBar* HBar = horizontalScrollBar();
    HBar->setRange(0, std::max(0, ContentWidth() - V.width()));
    HBar->setPageStep(V.width());
    FHeader->setOffset(HBar->value());
}

void TListView::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateGeometries();
}

void TListView::scrollContentsBy(int, int)
{
    FHeader->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void TListView::paintEvent(QPaintEvent* Event)
{
    QPainter P(viewport());
    const int H = RowHeight();
    const int XOffset = -horizontalScrollBar()->value();
    const int Width = ContentWidth();
    const QRect Clip = Event->rect();
    const bool Active = hasFocus();
    const QPalette::ColorGroup Group = Active ? QPalette::Active : QPalette::Inactive;
    const std::size_t N = FItems ? FItems->Count() : 0;
    const std::size_t Top = static_cast<std::size_t>(TopItem());
    const qreal Ratio = devicePixelRatioF();
    QPixmap Pictures[2];
    if (FSmallImages)
        for (int I = 0; I < 2 && I < FSmallImages->Count(); ++I)
            Pictures[I] = FSmallImages->Picture(I, Ratio);
    const int Pad = 4;
    for (int Y = 0; Top + static_cast<std::size_t>(Y / H) < N && Y < viewport()->height(); Y += H) {
        if (Y + H <= Clip.top() || Y > Clip.bottom())
            continue;
        const std::size_t Item = Top + static_cast<std::size_t>(Y / H);
        const bool Selected = FItems->Selected(Item);
        const QRect RowRect(XOffset, Y, Width, H);
        if (Selected)
            P.fillRect(RowRect, palette().brush(Group, QPalette::Highlight));
        P.setPen(palette().color(Group, Selected ? QPalette::HighlightedText : QPalette::Text));
        for (int C = 0; C < ColumnCount(); ++C) {
            const int X = XOffset + FHeader->sectionPosition(C);
            const int W = FHeader->sectionSize(C);
            if (W <= 0)
                continue;
            int TextX = X + Pad;
            if (C == 0 && FSmallImages) {
                const int Index = FItems->ImageIndex(Item);
                if (Index >= 0 && Index < 2 && !Pictures[Index].isNull())
                    P.drawPixmap(X + 2, Y + (H - FSmallImages->Height()) / 2, Pictures[Index]);
                TextX = X + 2 + FSmallImages->Width() + Pad;
            }
            const int TextW = X + W - Pad - TextX;
            if (TextW <= 0)
                continue;
            const QString Text = ToQString(FItems->Cell(Item, FColumns[static_cast<std::size_t>(C)].Field));
            const QString Shown = fontMetrics().elidedText(Text, Qt::ElideRight, TextW);
            P.drawText(
                QRect(TextX, Y, TextW, H), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Shown);
        }
        if (Active && Item == FItems->ItemFocused()) {
            QStyleOptionFocusRect Focus;
            Focus.initFrom(this);
            Focus.rect = RowRect.adjusted(0, 0, -1, -1);
            Focus.backgroundColor = palette().color(Group, Selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &P, this);
        }
    }
    if (FGridLines) {
        P.setPen(palette().color(QPalette::Mid));
        const int Bottom = viewport()->height();
        for (int Y = H - 1; Y < Bottom; Y += H)
            P.drawLine(XOffset, Y, XOffset + Width - 1, Y);
        for (int C = 0; C < ColumnCount(); ++C) {
            const int X = XOffset + FHeader->sectionPosition(C) + FHeader->sectionSize(C) - 1;
            P.drawLine(X, 0, X, Bottom);
        }
    }
}

void TListView::MoveFocus(std::size_t Item, TShiftState Shift)
{
    if (!FItems || Item >= FItems->Count())
        return;
    FItems->SetItemFocused(Item);
    if (Shift & ssShift)
        SelectRangeTo(Item, Shift & ssCtrl);
    else if (!(Shift & ssCtrl)) {
        FItems->SelectOnly(Item, Item);
        FAnchor = Item;
    }
    MakeVisible(Item);
    viewport()->update();
    SelectionChanged();
    // A screen reader follows the focused cell.
    if (QAccessible::isActive() && ColumnCount() > 0 && Item < static_cast<std::size_t>(INT32_MAX / 4)) {
        QAccessibleEvent Focus(this, QAccessible::Focus);
        Focus.setChild((static_cast<int>(Item) + 1) * ColumnCount());
        QAccessible::updateAccessibility(&Focus);
    }
}

void TListView::SelectRangeTo(std::size_t Item, bool Add)
{
    if (FAnchor == TListItems::npos)
        FAnchor = Item;
    if (!Add) {
        FItems->SelectOnly(FAnchor, Item);
        return;
    }
    for (std::size_t I = std::min(FAnchor, Item); I <= std::max(FAnchor, Item); ++I)
        FItems->SetSelected(I, true);
}

void TListView::keyPressEvent(QKeyEvent* Event)
{
    std::uint16_t Key = VirtualKeyOf(Event->key());
    const TShiftState Shift = ShiftStateOf(Event->modifiers());
    if (Key && OnKeyDown) {
        Guarded([&] { OnKeyDown(this, Key, Shift); });
        if (Key == 0) {
            Event->accept();
            return;
        }
    }
    const std::size_t N = FItems ? FItems->Count() : 0;
    const std::size_t Focused = FItems ? FItems->ItemFocused() : TListItems::npos;
    const std::size_t Current = Focused == TListItems::npos ? 0 : Focused;
    const std::size_t Page = static_cast<std::size_t>(std::max(1, VisibleRows() - 1));
    std::size_t Target = TListItems::npos;
    switch (Event->key()) {
    case Qt::Key_Up:
        Target = Focused == TListItems::npos ? 0 : Current - std::min<std::size_t>(Current, 1);
        break;
    case Qt::Key_Down:
        Target = Focused == TListItems::npos ? 0 : std::min(Current + 1, N ? N - 1 : 0);
        break;
    case Qt::Key_PageUp:
        Target = Current - std::min(Current, Page);
        break;
    case Qt::Key_PageDown:
        Target = std::min(Current + Page, N ? N - 1 : 0);
        break;
    case Qt::Key_Home:
        Target = 0;
        break;
    case Qt::Key_End:
        Target = N ? N - 1 : 0;
        break;
    case Qt::Key_Space:
        if (N && Focused != TListItems::npos) {
            if (Shift & ssCtrl)
                FItems->SetSelected(Focused, !FItems->Selected(Focused));
            else
                FItems->SetSelected(Focused, true);
            FAnchor = Focused;
            viewport()->update();
            SelectionChanged();
        }
        Event->accept();
        return;
    default:
        Event->ignore();
        return;
    }
    Event->accept();
    if (N)
        MoveFocus(Target, Shift);
}

void TListView::mousePressEvent(QMouseEvent* Event)
{
    if (!FItems)
        return;
    const std::size_t Item = ItemAt(Event->position().toPoint());
    const TShiftState Shift = ShiftStateOf(Event->modifiers());
    if (Event->button() == Qt::LeftButton) {
        if (Item == TListItems::npos) {
            if (!(Shift & (ssShift | ssCtrl)))
                FItems->SelectOnly(TListItems::npos, TListItems::npos);
        } else if (Shift & ssShift) {
            FItems->SetItemFocused(Item);
            SelectRangeTo(Item, Shift & ssCtrl);
        } else if (Shift & ssCtrl) {
            FItems->SetSelected(Item, !FItems->Selected(Item));
            FItems->SetItemFocused(Item);
            FAnchor = Item;
        } else {
            FItems->SelectOnly(Item, Item);
            FItems->SetItemFocused(Item);
            FAnchor = Item;
            FDragging = true;
        }
    } else if (Event->button() == Qt::RightButton && Item != TListItems::npos && !FItems->Selected(Item)) {
        FItems->SelectOnly(Item, Item);
        FItems->SetItemFocused(Item);
        FAnchor = Item;
    }
    viewport()->update();
    SelectionChanged();
    Event->accept();
}

void TListView::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FDragging || !(Event->buttons() & Qt::LeftButton) || !FItems || FItems->Count() == 0)
        return;
    const int Y = std::clamp(static_cast<int>(Event->position().y()), 0, viewport()->height() - 1);
    const std::size_t Item = std::min(
        static_cast<std::size_t>(TopItem()) + static_cast<std::size_t>(Y / RowHeight()), FItems->Count() - 1);
    FItems->SelectOnly(FAnchor, Item);
    FItems->SetItemFocused(Item);
    MakeVisible(Item);
    viewport()->update();
    SelectionChanged();
}

void TListView::mouseReleaseEvent(QMouseEvent* Event)
{
    FDragging = false;
    Event->accept();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    Event->accept();
    if (OnDblClick)
        Guarded([&] { OnDblClick(this); });
}

void TListView::contextMenuEvent(QContextMenuEvent* Event)
{
    QPoint Global = Event->globalPos();
    if (Event->reason() == QContextMenuEvent::Keyboard && FItems) {
        const std::size_t Focused = FItems->ItemFocused();
        const QRect R = Focused != TListItems::npos ? ItemRect(Focused) : QRect();
        Global = viewport()->mapToGlobal(
            R.isValid() && viewport()->rect().intersects(R) ? R.center() : QPoint(8, 8));
    }
    Event->accept();
    if (OnContextPopup)
        Guarded([&] { OnContextPopup(this, Global); });
}

bool TListView::viewportEvent(QEvent* Event)
{
    if (Event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(Event);
    const auto* Help = static_cast<QHelpEvent*>(Event);
    const std::size_t Item = ItemAt(Help->pos());
    const std::string Hint = Item != TListItems::npos && OnItemHint ? OnItemHint(Item) : std::string();
    if (Hint.empty()) {
        QToolTip::hideText();
        Event->ignore();
    } else {
        QToolTip::showText(Help->globalPos(), ToQString(Hint), viewport(), ItemRect(Item));
    }
    return true;
}

void TListView::focusInEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusInEvent(Event);
    viewport()->update();
}

void TListView::focusOutEvent(QFocusEvent* Event)
{
    QAbstractScrollArea::focusOutEvent(Event);
    viewport()->update();
}

} // namespace lf
