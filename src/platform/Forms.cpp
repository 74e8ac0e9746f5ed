#include "Forms.h"

#include "Dialogs.h"
#include "QtStrings.h"
#include "SysUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QScreen>
#include <QSignalBlocker>

#include <cstdio>
#include <new>

namespace lf {

namespace {
TApplication* TheApplication = nullptr;

std::string MessageOf(const std::exception_ptr& Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& E) {
        return E.what();
    } catch (...) {
        return "Unknown error";
    }
}
} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    TheApplication = this;
}

TApplication::~TApplication()
{
    if (TheApplication == this)
        TheApplication = nullptr;
}

void TApplication::SetTitle(std::string Value)
{
    FTitle = std::move(Value);
}

void TApplication::ShowException(const std::exception_ptr& Error)
{
    TMessageBox Box;
    Box.Caption = FTitle;
    Box.Text = ErrorBoxText(MessageOf(Error));
    Box.Type = TMsgDlgType::mtError;
    Box.Buttons = mbOK;
    Box.DefaultResult = mrOk;
    Box.EscapeResult = mrOk;
    ShowMessageBox(Box);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ShowException(std::current_exception());
        return true;
    }
}

TApplication* Application() noexcept
{
    return TheApplication;
}

std::string ErrorBoxText(std::string Message)
{
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > static_cast<unsigned char>('.'))
        Message.push_back('.');
    return Message;
}

void HandleException(const std::exception_ptr& Error) noexcept
{
    try {
        if (TheApplication) {
            TheApplication->ShowException(Error);
            return;
        }
        const std::string Text = ErrorBoxText(MessageOf(Error));
        std::fprintf(stderr, "%s\n", Text.c_str());
    } catch (...) {
        // Showing the error failed as well (no memory left): nothing more to do.
    }
}

void BindClick(QAction* Item, QObject* Context, std::function<void(QObject*)> Handler)
{
    QObject::connect(Item, &QAction::triggered, Context, [Item, Handler = std::move(Handler)](bool Checked) {
        if (Item->isCheckable()) {
            const QSignalBlocker Quiet(Item);
            Item->setChecked(!Checked);
        }
        Guarded([&] { Handler(Item); });
    });
}

void BindClick(QAbstractButton* Button, QObject* Context, std::function<void(QObject*)> Handler)
{
    QObject::connect(Button, &QAbstractButton::clicked, Context,
        [Button, Handler = std::move(Handler)] { Guarded([&] { Handler(Button); }); });
}

TForm::TForm(QWidget* Parent)
    : QMainWindow(Parent)
{
}

std::string TForm::Caption() const
{
    return FromQString(windowTitle());
}

void TForm::SetCaption(const std::string& Value)
{
    setWindowTitle(ToQString(Value));
}

void TForm::showEvent(QShowEvent* Event)
{
    if (!FShown) {
        FShown = true;
        if (const QScreen* S = screen()) {
            QRect Frame = frameGeometry();
            Frame.moveCenter(S->availableGeometry().center());
            move(Frame.topLeft());
        }
    }
    QMainWindow::showEvent(Event);
}

} // namespace lf
