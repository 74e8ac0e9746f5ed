#include "AboutU.h"

#include "BMPForm.h"
#include "ExtLabel.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/Forms.h"
#include "qtplatform/Graphics.h"
#include "qtplatform/QtStrings.h"
#include "ui_AboutU.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>

static void InitAboutQrc()
{
    Q_INIT_RESOURCE(about);
}

namespace lf {

TAboutForm* AboutForm = nullptr;

void InitAboutResources()
{
    static const bool Done = (InitAboutQrc(), true);
    (void)Done;
}

namespace {
// The desktop decides how the mail program or browser shows itself.
void DesktopOpen(const std::string& URL, int)
{
    QDesktopServices::openUrl(QUrl(ToQString(URL)));
}

TShellOpenHandler& ShellOpenHandler()
{
    static TShellOpenHandler Handler = DesktopOpen;
    return Handler;
}

// The picture at Size, drawn for the screen's pixel ratio so that it stays sharp on
// a high-resolution screen.
QImage PictureOf(const QString& SvgFile, QSize Size, qreal Ratio)
{
    QFile F(SvgFile);
    if (!F.open(QIODevice::ReadOnly))
        throw Exception("Cannot open file " + FromQString(SvgFile));
    QImage Image = RenderPaletteImage(F.readAll(), Size * Ratio);
    Image.setDevicePixelRatio(Ratio);
    return Image;
}
// The two links are plain labels; a screen reader reads them as links that can be
// pressed, and pressing one is a Space key to it, as from the keyboard.
const char* const LinkProperty = "lfAboutLink";

class TLinkAccessible : public QAccessibleWidget {
public:
    explicit TLinkAccessible(QLabel* Label)
        : QAccessibleWidget(Label, QAccessible::Link)
    {
        addControllingSignal(QStringLiteral("linkActivated(QString)"));
    }
    QString text(QAccessible::Text T) const override
    {
        QString S = QAccessibleWidget::text(T);
        if (T == QAccessible::Name && S.isEmpty())
            S = static_cast<QLabel*>(object())->text();
        return S;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& Action) override
    {
        if (Action != pressAction())
            return;
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(object(), &Press);
    }
};

QAccessibleInterface* LinkFactory(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("QLabel") && Object && Object->property(LinkProperty).toBool())
        return new TLinkAccessible(static_cast<QLabel*>(Object));
    return nullptr;
}

} // namespace

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler Handler)
{
    TShellOpenHandler Old = std::move(ShellOpenHandler());
    ShellOpenHandler() = Handler ? std::move(Handler) : TShellOpenHandler(DesktopOpen);
    return Old;
}

void ShellOpen(const std::string& URL, int ShowCmd)
{
    ShellOpenHandler()(URL, ShowCmd);
}

TAboutForm::TAboutForm(QWidget* Parent)
    : QDialog(Parent)
    , FUi(std::make_unique<Ui::TAboutForm>())
{
    InitAboutResources();
    const TReadingStoredForm Reading;
    FUi->setupUi(this);
    ApplyFontHeights(this);
    Image1 = FUi->Image1;
    Image1->setAccessibleName(QStringLiteral("Linkfold logo"));
    ExtLabel1 = FUi->ExtLabel1;
    ExtLabel2 = FUi->ExtLabel2;
    ExtLabel3 = FUi->ExtLabel3;
    ExtLabel4 = FUi->ExtLabel4;
    ExtLabel5 = FUi->ExtLabel5;
    ExtLabel6 = FUi->ExtLabel6;
    Label1 = FUi->Label1;
    Label2 = FUi->Label2;
    Button1 = FUi->Button1;

    // What the stored description cannot hold: the window's border, the pictures, the
    // tiling component and the settings.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    Image1->setPixmap(QPixmap::fromImage(
        PictureOf(QStringLiteral(":/about/logo.svg"), QSize(115, 88), devicePixelRatioF())));
    BitmapForm1 = new TBitmapForm(this);
    BitmapForm1->setObjectName(QStringLiteral("BitmapForm1"));
    BitmapForm1->SetPicture(QPixmap::fromImage(
        PictureOf(QStringLiteral(":/about/tile.svg"), QSize(89, 89), devicePixelRatioF())));
    ExtLabel2->SetCaption(AboutSettings::Copyright);
    Label1->setText(ToQString(AboutSettings::AuthorEMail));

    connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });
    // The links are reached by Tab after the Ok button, which keeps the focus first.
    static const bool Installed = (QAccessible::installFactory(LinkFactory), true);
    (void)Installed;
    for (QLabel* Link : {Label1, Label2}) {
        Link->setProperty(LinkProperty, true);
        // Building the form may have made the label's plain interface already; the
        // next question makes the link's.
        if (QAccessibleInterface* Made = QAccessible::queryAccessibleInterface(Link);
            Made && Made->role() != QAccessible::Link)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(Made));
        Link->setFocusPolicy(Qt::TabFocus);
        Link->installEventFilter(this);
    }
    Label2->setAccessibleDescription(ToQString(AboutSettings::HomePage));
    Label1->setAccessibleDescription(QStringLiteral("Write a mail"));
    setTabOrder(Button1, Label1);
    setTabOrder(Label1, Label2);
    Button1->setFocus();
}

TAboutForm::~TAboutForm()
{
    if (AboutForm == this)
        AboutForm = nullptr;
}

void TAboutForm::ExtLabel5Click(QObject*)
{
    ShellOpen(std::string("mailto:") + AboutSettings::AuthorEMail, SW_SHOWNORMAL);
    Close();
}

void TAboutForm::Label2Click(QObject*)
{
    ShellOpen(AboutSettings::HomePage, SW_SHOWMAXIMIZED);
    Close();
}

void TAboutForm::reject()
{
    done(mrCancel);
}

void TAboutForm::keyPressEvent(QKeyEvent* Event)
{
    // Esc presses the Ok button, the form's cancel button; Enter presses it as the
    // button with the focus.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Button1->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TAboutForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Label1 || Watched == Label2) {
        auto* Link = static_cast<QLabel*>(Watched);
        // A link with the focus shows a frame, in its own colour.
        if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)
            Link->setFrameStyle(
                Event->type() == QEvent::FocusIn ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
        // Enter or Space on the focused link runs it, as a click does.
        if (Event->type() == QEvent::KeyPress) {
            const auto* Key = static_cast<QKeyEvent*>(Event);
            if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter || Key->key() == Qt::Key_Space)
                && (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (Watched == Label1)
                    Guarded([this] { ExtLabel5Click(Label1); });
                else
                    Guarded([this] { Label2Click(Label2); });
                return true;
            }
        }
    }
    // The two links are plain labels: a left click on one runs its handler.
    if ((Watched == Label1 || Watched == Label2) && Event->type() == QEvent::MouseButtonRelease) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        auto* Link = static_cast<QLabel*>(Watched);
        if (Mouse->button() == Qt::LeftButton && Link->rect().contains(Mouse->position().toPoint())) {
            if (Watched == Label1)
                Guarded([this] { ExtLabel5Click(Label1); });
            else
                Guarded([this] { Label2Click(Label2); });
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

int ShowAboutBox()
{
    if (!AboutForm)
        throw Exception("The About box has not been made");
    return AboutForm->exec();
}

} // namespace lf
