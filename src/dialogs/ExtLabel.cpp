#include "ExtLabel.h"

#include "qtplatform/Forms.h"
#include "qtplatform/QtStrings.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QShortcutEvent>

#include <cstdlib>

namespace lf {

namespace {
int StoredFormsBeingRead = 0;

// One pass of a draw type: the colour's role and the top-left offset from R.
enum class TPassColor { Light, Dark, Font };
struct TPass {
    TPassColor Color;
    int Offset;
};

// The first bytes of S, at most Limit, without the piece of a character that the
// limit would cut off.
std::string LeadingBytes(const std::string& S, std::size_t Limit)
{
    if (S.size() <= Limit)
        return S;
    std::size_t Start = Limit; // where the last character begins
    while (Start > 0 && (static_cast<unsigned char>(S[Start - 1]) & 0xC0) == 0x80)
        --Start;
    if (Start == 0)
        return S.substr(0, Limit);
    const auto Lead = static_cast<unsigned char>(S[Start - 1]);
    const std::size_t Need = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    return S.substr(0, Limit - (Start - 1) < Need ? Start - 1 : Limit);
}
} // namespace

TReadingStoredForm::TReadingStoredForm() noexcept
{
    ++StoredFormsBeingRead;
}

TReadingStoredForm::~TReadingStoredForm()
{
    --StoredFormsBeingRead;
}

bool TReadingStoredForm::Reading() noexcept
{
    return StoredFormsBeingRead > 0;
}

namespace {

// A screen reader reads the label as a static text that says its caption, without the
// accelerator's "&", as it reads the standard label.
class TExtLabelAccessible : public QAccessibleWidget {
public:
    explicit TExtLabelAccessible(TCustomExtLabel* Label)
        : QAccessibleWidget(Label, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text T) const override
    {
        QString S = QAccessibleWidget::text(T);
        if (T == QAccessible::Name && S.isEmpty())
            S = static_cast<const TCustomExtLabel*>(object())->AccessibleCaption();
        return S;
    }
};

QAccessibleInterface* ExtLabelFactory(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("lf::TCustomExtLabel") && Object && Object->isWidgetType())
        return new TExtLabelAccessible(static_cast<TCustomExtLabel*>(Object));
    return nullptr;
}

} // namespace

QString TCustomExtLabel::AccessibleCaption() const
{
    QString Text = QString::fromUtf8(FCaption.data(), static_cast<qsizetype>(FCaption.size()));
    if (FShowAccelChar)
        Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return Text;
}

TCustomExtLabel::TCustomExtLabel(QWidget* Parent)
    : QWidget(Parent)
{
    static const bool Installed = (QAccessible::installFactory(ExtLabelFactory), true);
    (void)Installed;
    // Opaque until Transparent is set: the label fills its own background.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    resize(66, 18);
}

// ---- properties

void TCustomExtLabel::SetCaption(std::string_view Value)
{
    if (FCaption == Value)
        return;
    FCaption = std::string(Value);
    update();
    FitBounds();
    UpdateAccelerator();
}

void TCustomExtLabel::SetShadowIndent(int Value)
{
    if (Value >= -50 && Value <= 50)
        FShadowIndent = Value;
    if (FDrawType == dtShadow) {
        FitBounds();
        update();
    }
}

void TCustomExtLabel::SetDrawType(TDrawType Value)
{
    FDrawType = Value;
    FitBounds();
    update();
}

void TCustomExtLabel::SetLightColor(const QColor& Value)
{
    FLightColor = Value;
    update();
}

void TCustomExtLabel::SetDarkColor(const QColor& Value)
{
    FDarkColor = Value;
    update();
}

void TCustomExtLabel::SetFocusControl(QWidget* Value)
{
    disconnect(FFocusControlGone);
    FFocusControl = Value;
    if (Value)
        FFocusControlGone = connect(Value, &QObject::destroyed, this, [this] {
            FFocusControl = nullptr;
            UpdateAccelerator();
        });
    UpdateAccelerator();
}

void TCustomExtLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    update();
}

void TCustomExtLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    FitBounds();
}

void TCustomExtLabel::SetWordWrap(bool Value)
{
    if (FWordWrap == Value)
        return;
    FWordWrap = Value;
    FitBounds();
}

void TCustomExtLabel::SetShowAccelChar(bool Value)
{
    if (FShowAccelChar == Value)
        return;
    FShowAccelChar = Value;
    update();
    UpdateAccelerator();
}

bool TCustomExtLabel::Transparent() const noexcept
{
    return !testAttribute(Qt::WA_OpaquePaintEvent);
}

void TCustomExtLabel::SetTransparent(bool Value)
{
    if (Transparent() == Value)
        return;
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    update();
}

// ---- drawing

void TCustomExtLabel::Paint()
{
    TRect R {0, 0, width(), height()};
    if (!Transparent()) {
        FCanvas.BrushColor = palette().color(QPalette::Window);
        FCanvas.BrushStyle = TBrushStyle::bsSolid;
        FCanvas.FillRect(R);
    }
    FCanvas.BrushStyle = TBrushStyle::bsClear;
    const unsigned AlignFlag = FAlignment == taRightJustify ? DT_RIGHT
        : FAlignment == taCenter                            ? DT_CENTER
                                                            : DT_LEFT;
    // Painting always breaks at word boundaries; WordWrap only decides how the label fits.
    DrawCaptionText(R, AlignFlag | DT_EXPANDTABS | DT_WORDBREAK);
}

void TCustomExtLabel::DrawCaptionText(TRect& R, unsigned Flags)
{
    std::string Text = LeadingBytes(FCaption, MaxCaptionLength);
    // An empty label still measures one line.
    if ((Flags & DT_CALCRECT) && (Text.empty() || (FShowAccelChar && Text == "&")))
        Text = " ";
    if (!FShowAccelChar)
        Flags |= DT_NOPREFIX;
    FCanvas.Font = font();

    if (!isEnabled()) {
        FCanvas.FontColor = GrayTextColor();
        DrawText(FCanvas, Text, R, Flags);
        return;
    }

    using C = TPassColor;
    TPass Passes[3];
    int Count = 0;
    const auto Add = [&](TPassColor Colour, int Offset) { Passes[Count++] = {Colour, Offset}; };
    switch (FDrawType) {
    case dtNone:
        Add(C::Font, 0);
        break;
    case dtShadow:
        Add(C::Dark, FShadowIndent > 0 ? FShadowIndent : 0);
        Add(C::Font, FShadowIndent > 0 ? 0 : -FShadowIndent);
        break;
    case dtLightRaised:
        Add(C::Light, -1);
        Add(C::Font, 0);
        break;
    case dtHeavyRaised:
        Add(C::Light, -1);
        Add(C::Dark, 1);
        Add(C::Font, 0);
        break;
    case dtLightInsert:
        Add(C::Light, 1);
        Add(C::Font, 0);
        break;
    case dtHeavyInsert:
        Add(C::Light, 1);
        Add(C::Dark, -1);
        Add(C::Font, 0);
        break;
    }

    // Each pass moves only the top-left corner of R. When measuring, each pass starts
    // from the Right and Bottom it was given (not from those the pass before it
    // measured), so that lines break as they will when painted; R ends with the extent
    // that the last pass measured.
    const TRect Given = R;
    for (int I = 0; I < Count; ++I) {
        const TPass& Pass = Passes[I];
        FCanvas.FontColor = Pass.Color == C::Light ? FLightColor
            : Pass.Color == C::Dark                ? FDarkColor
                                                   : palette().color(QPalette::WindowText);
        TRect P {Given.Left + Pass.Offset, Given.Top + Pass.Offset, Given.Right, Given.Bottom};
        DrawText(FCanvas, Text, P, Flags);
        R = P;
    }
}

void TCustomExtLabel::FitBounds()
{
    if (TReadingStoredForm::Reading() || !FAutoSize)
        return;
    TRect R {0, 0, width(), height()};
    {
        const TScreenDC Screen(FCanvas);
        DrawCaptionText(R, (FWordWrap ? DT_WORDBREAK : 0) | DT_EXPANDTABS | DT_CALCRECT);
    }
    const int Margin = FDrawType == dtShadow ? std::abs(FShadowIndent) : 2;
    const int W = R.Right + Margin;
    const int H = R.Bottom + Margin;
    int X = x();
    if (FAlignment == taRightJustify)
        X = x() + width() - W;
    setGeometry(X, y(), W, H);
}

void TCustomExtLabel::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const TPaintDC DC(FCanvas, Painter);
    Paint();
}

// ---- messages

void TCustomExtLabel::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    switch (Event->type()) {
    case QEvent::FontChange:
        update();
        FitBounds();
        break;
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
}

void TCustomExtLabel::DoMouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TCustomExtLabel::DoMouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TCustomExtLabel::enterEvent(QEnterEvent* Event)
{
    QWidget::enterEvent(Event);
    Guarded([this] { DoMouseEnter(); });
}

void TCustomExtLabel::leaveEvent(QEvent* Event)
{
    QWidget::leaveEvent(Event);
    Guarded([this] { DoMouseLeave(); });
}

void TCustomExtLabel::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        FPressed = true;
    QWidget::mousePressEvent(Event);
}

void TCustomExtLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    const bool Click
        = FPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    FPressed = false;
    if (Click && OnClick)
        Guarded([this] { OnClick(this); });
    QWidget::mouseReleaseEvent(Event);
}

void TCustomExtLabel::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && OnDblClick)
        Guarded([this] { OnDblClick(this); });
    QWidget::mouseDoubleClickEvent(Event);
}

void TCustomExtLabel::UpdateAccelerator()
{
    if (FShortcutId != 0) {
        releaseShortcut(FShortcutId);
        FShortcutId = 0;
    }
    if (!FFocusControl || !FShowAccelChar)
        return;
    // The first "&" that is not part of "&&" marks the accelerator, as it marks the
    // underlined character.
    const QKeySequence Key = QKeySequence::mnemonic(ToQString(FCaption));
    if (!Key.isEmpty())
        FShortcutId = grabShortcut(Key, Qt::WindowShortcut);
}

void TCustomExtLabel::DialogChar()
{
    QWidget* Target = FFocusControl.data();
    if (!Target || !isEnabled() || !FShowAccelChar)
        return;
    if (Target->isEnabled() && Target->isVisible())
        Target->setFocus(Qt::ShortcutFocusReason);
}

bool TCustomExtLabel::event(QEvent* Event)
{
    if (Event->type() == QEvent::Shortcut && FShortcutId != 0
        && static_cast<QShortcutEvent*>(Event)->shortcutId() == FShortcutId) {
        DialogChar();
        return true;
    }
    return QWidget::event(Event);
}

// ---- TExtLabel

QString TExtLabel::CaptionText() const
{
    return ToQString(Caption());
}

void TExtLabel::SetCaptionText(const QString& Value)
{
    SetCaption(FromQString(Value));
}

QStringList TExtLabel::StoredProperties() const
{
    QStringList Names;
    if (!Caption().empty())
        Names << QStringLiteral("Caption");
    if (Alignment() != DefaultAlignment)
        Names << QStringLiteral("Alignment");
    if (AutoSize() != DefaultAutoSize)
        Names << QStringLiteral("AutoSize");
    if (ShowAccelChar() != DefaultShowAccelChar)
        Names << QStringLiteral("ShowAccelChar");
    if (Transparent() != DefaultTransparent)
        Names << QStringLiteral("Transparent");
    if (WordWrap() != DefaultWordWrap)
        Names << QStringLiteral("WordWrap");
    Names << QStringLiteral("LightColor") << QStringLiteral("DarkColor") << QStringLiteral("DrawType");
    if (ShadowIndent() != DefaultShadowIndent)
        Names << QStringLiteral("ShadowIndent");
    return Names;
}

} // namespace lf
