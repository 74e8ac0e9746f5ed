#include "SpeedBar.h"

#include "ComCtrls.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace lf {

TSpeedBar::TSpeedBar(QWidget* Parent)
    : QWidget(Parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(29);
}

void TSpeedBar::paintEvent(QPaintEvent*)
{
    // The bound line along the top edge: an etched line, dark over light.
    QPainter P(this);
    P.setPen(palette().color(QPalette::Mid));
    P.drawLine(0, 0, width() - 1, 0);
    P.setPen(palette().color(QPalette::Light));
    P.drawLine(0, 1, width() - 1, 1);
}

TSpeedItem::TSpeedItem(QWidget* Parent)
    : QToolButton(Parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedSize(24, 23);
}

void TSpeedItem::SetHint(const QString& Value)
{
    FHint = Value;
    // The short hint is the tooltip, and the name a screen reader gives the button.
    setToolTip(Value.section(QLatin1Char('|'), 0, 0));
    setAccessibleName(toolTip());
}

void TSpeedItem::SetGlyph(const QString& Value)
{
    FGlyph = Value;
    MakeIcon();
}

void TSpeedItem::MakeIcon()
{
    QFile F(FGlyph);
    if (FGlyph.isEmpty() || !F.open(QIODevice::ReadOnly)) {
        setIcon(QIcon());
        return;
    }
    const QByteArray Svg = F.readAll();
    const QSize Size = QSvgRenderer(Svg).defaultSize();
    QIcon Icon;
    for (qreal Ratio : {1.0, 2.0}) {
        const QPixmap Normal = RenderSvg(Svg, Size, Ratio);
        Icon.addPixmap(Normal, QIcon::Normal);
        Icon.addPixmap(GrayedPicture(Normal), QIcon::Disabled);
    }
    setIcon(Icon);
    setIconSize(Size);
}

} // namespace lf
