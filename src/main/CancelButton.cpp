/*
 * Builds a status bar button that starts hidden, and has an event filter on the bar rerun its
 * placement at each resize or show.
 */
#include "CancelButton.h"

#include "qtplatform/ComCtrls.h"

#include <QEvent>
#include <QToolButton>

#include <algorithm>

namespace lf {

namespace {

// Keeps the button in its place as the bar changes its size.
class TPlaceCancel : public QObject {
public:
    TPlaceCancel(TStatusBar* Bar, QToolButton* Button)
        : QObject(Button)
        , FBar(Bar)
        , FButton(Button)
    {
        Bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show)
            PlaceCancelButton(FBar, FButton);
        // The event is only watched: false lets the bar handle it too.
        return false;
    }

private:
    TStatusBar* FBar;
    QToolButton* FButton;
};

} // namespace

void PlaceCancelButton(TStatusBar* Bar, QToolButton* Button)
{
    const QRect Panel = Bar->PanelRect(0);
    // Two pixels less than the panel but at least 12: a panel 20 high gives 18, one 10 high gives
    // 12, a pixel over at top and bottom.
    const QSize Size(Button->sizeHint().width(), std::max(12, Panel.height() - 2));
    Button->setGeometry(Panel.right() - Size.width(), Panel.top() + (Panel.height() - Size.height()) / 2,
        Size.width(), Size.height());
}

QToolButton* MakeCancelButton(TStatusBar* Bar, const char* Name, const char* ToolTip)
{
    auto* Button = new QToolButton(Bar);
    Button->setObjectName(QString::fromLatin1(Name));
    Button->setText(QStringLiteral("Cancel"));
    Button->setToolTip(QString::fromLatin1(ToolTip));
    Button->setAutoRaise(false);
    Button->setFocusPolicy(Qt::NoFocus);
    Button->hide();
    // The button, as its parent, deletes the filter, which then drops off the bar by itself.
    new TPlaceCancel(Bar, Button);
    return Button;
}

} // namespace lf
