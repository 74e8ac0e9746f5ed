// The status bar of panels, each of a fixed width with its own text and alignment.
#include "ComCtrls.h"

#include "ListViewAccessible.h"
#include "QtStrings.h"

#include <QAccessible>
#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

#include <algorithm>

namespace lf {

TStatusBar::TStatusBar(QWidget* Parent)
    : QWidget(Parent)
    , FGrip(new QSizeGrip(this))
{
    InstallStatusBarAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusBar::AddPanel(int Width, Qt::Alignment Alignment)
{
    FPanels.push_back({Width, Alignment, QString(), QString()});
    update();
}

std::string TStatusBar::PanelName(int Index) const
{
    return FromQString(FPanels.at(static_cast<std::size_t>(Index)).Name);
}

void TStatusBar::SetPanelName(int Index, const std::string& Name)
{
    FPanels.at(static_cast<std::size_t>(Index)).Name = ToQString(Name);
}

std::string TStatusBar::PanelText(int Index) const
{
    return FromQString(FPanels.at(static_cast<std::size_t>(Index)).Text);
}

void TStatusBar::SetPanelText(int Index, const std::string& Text)
{
    TPanel& Panel = FPanels.at(static_cast<std::size_t>(Index));
    const QString New = ToQString(Text);
    if (Panel.Text == New)
        return;
    Panel.Text = New;
    update();
    // A screen reader hears a status panel's new text.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent Changed(this, New);
        Changed.setChild(Index);
        QAccessible::updateAccessibility(&Changed);
    }
}

QRect TStatusBar::PanelRect(int Index) const
{
    int X = 0;
    const int GripWidth = FGrip->isVisible() ? FGrip->width() : 0;
    for (std::size_t I = 0; I < FPanels.size(); ++I) {
        // The last panel reaches the right edge, as on the platform the system was made for.
        const int Right = I + 1 == FPanels.size() ? width() - GripWidth : X + FPanels[I].Width;
        if (static_cast<int>(I) == Index)
            return QRect(X, 2, std::max(0, Right - X - 2), height() - 2);
        X = Right;
    }
    return QRect();
}

void TStatusBar::SetPanelWidth(int Index, int Width)
{
    FPanels.at(static_cast<std::size_t>(Index)).Width = Width;
    update();
}

void TStatusBar::SetPanelAlignment(int Index, Qt::Alignment Alignment)
{
    FPanels.at(static_cast<std::size_t>(Index)).Alignment = Alignment;
    update();
}

QSize TStatusBar::sizeHint() const
{
    return QSize(200, std::max(19, fontMetrics().height() + 6));
}

void TStatusBar::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    const QSize G = FGrip->sizeHint();
    FGrip->setGeometry(width() - G.width(), height() - G.height(), G.width(), G.height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    for (std::size_t I = 0; I < FPanels.size(); ++I) {
        const TPanel& Panel = FPanels[I];
        const QRect R = PanelRect(static_cast<int>(I));
        qDrawShadePanel(&P, R, palette(), true, 1);
        P.setPen(palette().color(QPalette::WindowText));
        P.drawText(R.adjusted(3, 0, -3, 0),
            static_cast<int>(Panel.Alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
            fontMetrics().elidedText(Panel.Text, Qt::ElideRight, R.width() - 6));
    }
}

} // namespace lf
