// A windowless label that draws its caption up to three times at small offsets, in a
// light and a dark colour, so that the text looks raised, inset or shadowed. Apart from
// that it behaves like the standard label: accelerator character and focus control,
// alignment, auto-size, word wrap, transparency.
#pragma once

#include "qtplatform/Graphics.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lf {

// While one lives, a stored form is being built: its controls take their settings as
// they are read, and an auto-sized label keeps the bounds the form gives it. There is
// no fit afterwards.
class TReadingStoredForm {
public:
    TReadingStoredForm() noexcept;
    ~TReadingStoredForm();
    TReadingStoredForm(const TReadingStoredForm&) = delete;
    TReadingStoredForm& operator=(const TReadingStoredForm&) = delete;
    static bool Reading() noexcept;
};

// All the behaviour of the label; TExtLabel makes its properties public and stored.
class TCustomExtLabel : public QWidget {
    Q_OBJECT
public:
    enum TDrawType : std::uint8_t {
        dtNone,
        dtShadow,
        dtLightRaised,
        dtHeavyRaised,
        dtLightInsert,
        dtHeavyInsert
    };
    Q_ENUM(TDrawType)
    enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    // The longest caption drawn or measured, in bytes; the rest is left out.
    static constexpr std::size_t MaxCaptionLength = 255;

    // The values after construction.
    static constexpr TAlignment DefaultAlignment = taLeftJustify;
    static constexpr bool DefaultAutoSize = true;
    static constexpr bool DefaultShowAccelChar = true;
    static constexpr bool DefaultTransparent = false;
    static constexpr bool DefaultWordWrap = false;
    static constexpr int DefaultShadowIndent = 2;

    explicit TCustomExtLabel(QWidget* Parent = nullptr);

    // What a screen reader reads for the label: its caption without the accelerator mark.
    QString AccessibleCaption() const;

protected:
    std::string Caption() const { return FCaption; }
    void SetCaption(std::string_view Value);
    int ShadowIndent() const noexcept { return FShadowIndent; }
    void SetShadowIndent(int Value);
    TDrawType DrawType() const noexcept { return FDrawType; }
    void SetDrawType(TDrawType Value);
    QColor LightColor() const { return FLightColor; }
    void SetLightColor(const QColor& Value);
    QColor DarkColor() const { return FDarkColor; }
    void SetDarkColor(const QColor& Value);
    QWidget* FocusControl() const noexcept { return FFocusControl.data(); }
    void SetFocusControl(QWidget* Value);
    TAlignment Alignment() const noexcept { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool AutoSize() const noexcept { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const noexcept { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool ShowAccelChar() const noexcept { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    bool Transparent() const noexcept;
    void SetTransparent(bool Value);

    // Events, raised through the guard with the label as sender.
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender)> OnDblClick;
    std::function<void(QObject* Sender)> OnMouseEnter;
    std::function<void(QObject* Sender)> OnMouseLeave;

    TCanvas& Canvas() noexcept { return FCanvas; }
    // Draws the label on its canvas.
    virtual void Paint();
    // Draws the caption into R with the system's DrawText flags, one pass for each
    // colour of the draw type; with DT_CALCRECT it measures instead and leaves the
    // extent in R.Right and R.Bottom.
    void DrawCaptionText(TRect& R, unsigned Flags);
    // Fits the label to its caption when AutoSize is on.
    void FitBounds();
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();

    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    // The accelerator reaches the focus control through a shortcut of the window,
    // held while there is a focus control to reach and an accelerator to show.
    void UpdateAccelerator();
    void DialogChar();

    TCanvas FCanvas;
    std::string FCaption;
    int FShadowIndent = DefaultShadowIndent;
    TDrawType FDrawType = dtLightRaised;
    QColor FLightColor = Qt::white;
    QColor FDarkColor = Qt::black;
    QPointer<QWidget> FFocusControl;
    QMetaObject::Connection FFocusControlGone;
    TAlignment FAlignment = DefaultAlignment;
    bool FAutoSize = DefaultAutoSize;
    bool FWordWrap = DefaultWordWrap;
    bool FShowAccelChar = DefaultShowAccelChar;
    int FShortcutId = 0;
    bool FPressed = false;
};

using TDrawType = TCustomExtLabel::TDrawType;
constexpr TDrawType dtNone = TCustomExtLabel::dtNone;
constexpr TDrawType dtShadow = TCustomExtLabel::dtShadow;
constexpr TDrawType dtLightRaised = TCustomExtLabel::dtLightRaised;
constexpr TDrawType dtHeavyRaised = TCustomExtLabel::dtHeavyRaised;
constexpr TDrawType dtLightInsert = TCustomExtLabel::dtLightInsert;
constexpr TDrawType dtHeavyInsert = TCustomExtLabel::dtHeavyInsert;
using TAlignment = TCustomExtLabel::TAlignment;
constexpr TAlignment taLeftJustify = TCustomExtLabel::taLeftJustify;
constexpr TAlignment taRightJustify = TCustomExtLabel::taRightJustify;
constexpr TAlignment taCenter = TCustomExtLabel::taCenter;

// The label as forms use it. A stored form (a .ui file, with stdset="0") holds the
// properties that StoredProperties names: LightColor, DarkColor and DrawType always,
// the others only where they differ from their defaults (Alignment taLeftJustify,
// AutoSize true, ShowAccelChar true, Transparent false, WordWrap false, ShadowIndent 2,
// Caption empty); RESET gives Designer those defaults. The label's colour and font are
// the widget's palette (Window, WindowText) and font, taken from the parent unless
// set; the form's "FontHeight" gives font heights in pixels.
class TExtLabel : public TCustomExtLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ CaptionText WRITE SetCaptionText)
    Q_PROPERTY(
        lf::TCustomExtLabel::TAlignment Alignment READ Alignment WRITE SetAlignment RESET ResetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize RESET ResetAutoSize)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar RESET ResetShowAccelChar)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent RESET ResetTransparent)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap RESET ResetWordWrap)
    Q_PROPERTY(QColor LightColor READ LightColor WRITE SetLightColor)
    Q_PROPERTY(QColor DarkColor READ DarkColor WRITE SetDarkColor)
    Q_PROPERTY(lf::TCustomExtLabel::TDrawType DrawType READ DrawType WRITE SetDrawType)
    Q_PROPERTY(int ShadowIndent READ ShadowIndent WRITE SetShadowIndent RESET ResetShadowIndent)
public:
    using TCustomExtLabel::TCustomExtLabel;

    // The names of the properties that a stored form holds for this label, as it is now.
    QStringList StoredProperties() const;

    using TCustomExtLabel::Alignment;
    using TCustomExtLabel::AutoSize;
    using TCustomExtLabel::Caption;
    using TCustomExtLabel::DarkColor;
    using TCustomExtLabel::DrawType;
    using TCustomExtLabel::FocusControl;
    using TCustomExtLabel::LightColor;
    using TCustomExtLabel::SetAlignment;
    using TCustomExtLabel::SetAutoSize;
    using TCustomExtLabel::SetCaption;
    using TCustomExtLabel::SetDarkColor;
    using TCustomExtLabel::SetDrawType;
    using TCustomExtLabel::SetFocusControl;
    using TCustomExtLabel::SetLightColor;
    using TCustomExtLabel::SetShadowIndent;
    using TCustomExtLabel::SetShowAccelChar;
    using TCustomExtLabel::SetTransparent;
    using TCustomExtLabel::SetWordWrap;
    using TCustomExtLabel::ShadowIndent;
    using TCustomExtLabel::ShowAccelChar;
    using TCustomExtLabel::Transparent;
    using TCustomExtLabel::WordWrap;

    using TCustomExtLabel::OnClick;
    using TCustomExtLabel::OnDblClick;
    using TCustomExtLabel::OnMouseEnter;
    using TCustomExtLabel::OnMouseLeave;

private:
    QString CaptionText() const;
    void SetCaptionText(const QString& Value);
    void ResetAlignment() { SetAlignment(DefaultAlignment); }
    void ResetAutoSize() { SetAutoSize(DefaultAutoSize); }
    void ResetShowAccelChar() { SetShowAccelChar(DefaultShowAccelChar); }
    void ResetTransparent() { SetTransparent(DefaultTransparent); }
    void ResetWordWrap() { SetWordWrap(DefaultWordWrap); }
    void ResetShadowIndent() { SetShadowIndent(DefaultShadowIndent); }
};

} // namespace lf
