// Qt part of the platform layer: the application object, its top-level error handler,
// the guard at every entry from Qt into the system's handlers, and the form class.
#pragma once

#include <QApplication>
#include <QMainWindow>

#include <exception>
#include <functional>
#include <string>
#include <utility>

class QAction;
class QAbstractButton;

namespace lf {

// The application object. It holds the title that error boxes carry and shows the
// errors that reach the top: an error box with that title, the error icon and one
// OK button.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const std::string& Title() const noexcept { return FTitle; }
    void SetTitle(std::string Value);

    // Shows the error that stopped an operation.
    void ShowException(const std::exception_ptr& Error);

    // The backstop for an error thrown straight out of an event handler.
    bool notify(QObject* Receiver, QEvent* Event) override;

private:
    std::string FTitle;
};

// The application object, or null before it is made.
TApplication* Application() noexcept;

// The text an error box shows for a message: a full stop is added when the message
// ends in a byte that sorts after ".".
std::string ErrorBoxText(std::string Message);

// Shows Error in the error box of the application, or on standard error when there
// is none.
void HandleException(const std::exception_ptr& Error) noexcept;

// Runs Fn; an error it raises goes to the top-level handler and stops only Fn.
template <class F> void Guarded(F&& Fn) noexcept
{
    try {
        std::forward<F>(Fn)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// A command handler of a form, with the sender first.
template <class TReceiver> using TClickHandler = void (TReceiver::*)(QObject* Sender);

// Binds a menu item's click to a handler, through the guard. A checkable item keeps
// its check mark as it was: the handler decides about it, as the system's menu items
// never check themselves.
void BindClick(QAction* Item, QObject* Context, std::function<void(QObject*)> Handler);
// Binds a button's click to a handler, through the guard.
void BindClick(QAbstractButton* Button, QObject* Context, std::function<void(QObject*)> Handler);

template <class TReceiver>
void BindClick(QAction* Item, TReceiver* Receiver, TClickHandler<TReceiver> Handler)
{
    BindClick(Item, Receiver, [Receiver, Handler](QObject* Sender) { (Receiver->*Handler)(Sender); });
}
template <class TReceiver>
void BindClick(QAbstractButton* Button, TReceiver* Receiver, TClickHandler<TReceiver> Handler)
{
    BindClick(Button, Receiver, [Receiver, Handler](QObject* Sender) { (Receiver->*Handler)(Sender); });
}

// Widens the check boxes, radio buttons and labels of a stored form whose captions
// need more room in this platform's fonts than the form gives them, a label no
// further than the next control on its right; nothing moves or shrinks.
void FitCaptions(QWidget* Form);

// Gives Control the name that a screen reader reads for it: the caption of Label,
// without its markup, "&" and closing colon. The system's labels name no focus
// control, so Qt cannot take the name from a buddy.
void NameFromLabel(QWidget* Control, const QWidget* Label);

// A top-level window built from a stored form. It is centred on the screen the first
// time it is shown, unless its place was set (poDesigned): a remembered place, say.
class TForm : public QMainWindow {
public:
    enum TPosition { poDesigned, poScreenCenter };

    explicit TForm(QWidget* Parent = nullptr);

    TPosition Position() const noexcept { return FPosition; }
    void SetPosition(TPosition Value) noexcept { FPosition = Value; }

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // Closes the form; the main form's closing ends the program.
    void Close() { close(); }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool FShown = false;
    TPosition FPosition = poScreenCenter;
};

} // namespace lf
