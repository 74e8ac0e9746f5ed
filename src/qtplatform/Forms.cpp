#include "Forms.h"

#include "Dialogs.h"
#include "QtStrings.h"
#include "platform/SysUtils.h"

#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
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
    // The stored forms name the fonts of the platform they were made for. Here the
    // fonts of the same metrics stand in, so that captions fit their controls.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
            QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
            QStringLiteral("DejaVu Serif Condensed")});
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

void FitCaptions(QWidget* Form)
{
    for (QAbstractButton* B : Form->findChildren<QAbstractButton*>()) {
        if (!B->inherits("QCheckBox") && !B->inherits("QRadioButton"))
            continue;
        const int Needed = B->sizeHint().width();
        if (Needed > B->width())
            B->resize(Needed, B->height());
    }
    // A label grows up to the next control on its right.
    for (QLabel* L : Form->findChildren<QLabel*>()) {
        const int Needed = L->sizeHint().width();
        if (Needed <= L->width() || !L->parentWidget())
            continue;
        int Room = Needed;
        const QRect G = L->geometry();
        for (QWidget* W : L->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect O = W->geometry();
            if (W != L && O.left() >= G.right() && O.top() <= G.bottom() && O.bottom() >= G.top())
                Room = std::min(Room, O.left() - G.left() - 2);
        }
        if (Room > L->width())
            L->resize(Room, L->height());
    }
}

void NameFromLabel(QWidget* Control, const QWidget* Label)
{
    QString Text;
    if (const auto* L = qobject_cast<const QLabel*>(Label))
        Text = L->text();
    else if (const auto* B = qobject_cast<const QAbstractButton*>(Label))
        Text = B->text();
    Text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    Text = Text.trimmed();
    if (Text.endsWith(QLatin1Char(':')))
        Text.chop(1);
    Control->setAccessibleName(Text);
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
        if (const QScreen* S = FPosition == poScreenCenter ? screen() : nullptr) {
            QRect Frame = frameGeometry();
            Frame.moveCenter(S->availableGeometry().center());
            move(Frame.topLeft());
        }
    }
    QMainWindow::showEvent(Event);
}

} // namespace lf
