#include "BMPForm.h"

#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPainter>

namespace lf {

namespace {
QWidget* FormOf(QObject* Owner)
{
    if (auto* Dialog = qobject_cast<QDialog*>(Owner))
        return Dialog;
    if (auto* Window = qobject_cast<QMainWindow*>(Owner))
        return Window;
    throw EInvalidCast(Owner ? "Invalid class typecast: the owner of a TBitmapForm must be a form"
                             : "Invalid class typecast: a TBitmapForm needs a form as its owner");
}
} // namespace

TBitmapForm::TBitmapForm(QObject* Owner)
    : QObject(FormOf(Owner))
    , FOwnerForm(static_cast<QWidget*>(parent()))
{
    FOwnerForm->installEventFilter(this);
}

void TBitmapForm::SetActive(bool Value)
{
    if (FActive == Value)
        return;
    FActive = Value;
    FOwnerForm->update();
}

void TBitmapForm::SetPicture(const QPixmap& Value)
{
    FPicture = Value;
    PictureChanged(this);
}

void TBitmapForm::PictureChanged(QObject*)
{
    FOwnerForm->update();
}

void TBitmapForm::OwnerPaint(QObject*)
{
    // In the form's own units: a picture made for a high-resolution screen is larger.
    const int TileW = qRound(FPicture.width() / FPicture.devicePixelRatio());
    const int TileH = qRound(FPicture.height() / FPicture.devicePixelRatio());
    if (!FActive || FPicture.isNull() || TileW <= 0 || TileH <= 0)
        return;
    // Over the form's outer size: what lies past the client area is clipped away.
    const QSize Outer = FOwnerForm->frameGeometry().size();
    QPainter P(FOwnerForm);
    for (int Y = 0; Y < Outer.height(); Y += TileH)
        for (int X = 0; X < Outer.width(); X += TileW)
            P.drawPixmap(X, Y, FPicture);
}

bool TBitmapForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The tiles go first; the paint event then goes on to the form itself.
    if (Watched == FOwnerForm && Event->type() == QEvent::Paint)
        OwnerPaint(Watched);
    return QObject::eventFilter(Watched, Event);
}

} // namespace lf
