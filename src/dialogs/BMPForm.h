// A non-visual component that covers its owner form with copies of a picture, laid
// side by side under every control of the form.
#pragma once

#include "platform/SysUtils.h"

#include <QObject>
#include <QPixmap>

class QWidget;

namespace lf {

// A cast to a class that the object is not of.
class EInvalidCast : public Exception {
    using Exception::Exception;
};

// Owned by its form and destroyed with it. On its construction it takes over the
// form's painting, once and for good: each time the form is painted, the tiles come
// first, then the form's own paint handler (its paintEvent) runs, then its controls
// are drawn over both.
class TBitmapForm : public QObject {
    Q_OBJECT
    // A stored form holds Active only when it is false.
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
public:
    // Raises EInvalidCast when Owner is not a form (a dialog or a main window).
    explicit TBitmapForm(QObject* Owner);

    QWidget* OwnerForm() const noexcept { return FOwnerForm; }
    bool Active() const noexcept { return FActive; }
    // A change repaints the form; the same value does nothing.
    void SetActive(bool Value);
    // The tile. The component keeps its own copy; setting it repaints the form.
    const QPixmap& Picture() const noexcept { return FPicture; }
    void SetPicture(const QPixmap& Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PictureChanged(QObject* Sender);
    void OwnerPaint(QObject* Sender);

    QWidget* FOwnerForm;
    QPixmap FPicture;
    bool FActive = true;
};

} // namespace lf
