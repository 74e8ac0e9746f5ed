// Qt part of the platform layer: rectangles as the system gives them, the canvas that
// controls draw on, the system's text drawing call, and palette pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

#include <string_view>

class QPainter;
class QPaintDevice;
class QWidget;

namespace lf {

// A rectangle as the system gives it: Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const noexcept { return Right - Left; }
    int Height() const noexcept { return Bottom - Top; }
    bool operator==(const TRect& O) const noexcept
    {
        return Left == O.Left && Top == O.Top && Right == O.Right && Bottom == O.Bottom;
    }
    bool operator!=(const TRect& O) const noexcept { return !(*this == O); }
};

// The system's text drawing flags, by their numbers.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

// The system colour of text on disabled controls (clGrayText).
QColor GrayTextColor();

// The system's named colours that the forms use.
inline const QColor clMaroon {128, 0, 0};
inline const QColor clBlack {0, 0, 0};

// Sets the colour of a control's text (an edit's, a label's), as the font colour does.
void SetFontColor(QWidget* Control, const QColor& Color);

enum class TBrushStyle { bsSolid, bsClear };

// What a control draws with: font, font colour and brush, over a device context that
// is attached for a while: a painter during a paint event (TPaintDC) or the screen for
// one measuring call (TScreenDC). Without one, the canvas can neither draw nor measure.
class TCanvas {
public:
    QFont Font;
    QColor FontColor = Qt::black;
    QColor BrushColor = Qt::white;
    TBrushStyle BrushStyle = TBrushStyle::bsSolid;

    bool HandleAllocated() const noexcept { return FAttached; }
    // The painter of the attached context; null for the screen's, which only measures.
    QPainter* Painter() const noexcept { return FPainter; }
    // The device whose resolution text is measured at: the painter's, or null for the
    // screen's.
    const QPaintDevice* MetricsDevice() const noexcept;

    // Fills R with the brush colour, unless the brush is clear.
    void FillRect(const TRect& R);

private:
    friend class TPaintDC;
    friend class TScreenDC;
    bool FAttached = false;
    QPainter* FPainter = nullptr;
};

// Attaches a painter to a canvas for its lifetime; the canvas's earlier context comes
// back afterwards.
class TPaintDC {
public:
    TPaintDC(TCanvas& Canvas, QPainter& Painter) noexcept;
    ~TPaintDC();
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;

private:
    TCanvas& FCanvas;
    bool FOldAttached;
    QPainter* FOldPainter;
};

// The screen's device context, attached to a canvas for its lifetime, as the system's
// GetDC(0) and ReleaseDC do: text is measured at the screen's resolution, and nothing
// can be drawn.
class TScreenDC {
public:
    explicit TScreenDC(TCanvas& Canvas) noexcept;
    ~TScreenDC();
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;

private:
    TCanvas& FCanvas;
    bool FOldAttached;
    QPainter* FOldPainter;
};

// The system's DrawText on a canvas: draws Text (bytes, UTF-8 here) into R in the
// canvas's font and font colour, top-aligned, clipped to R, and returns the height of
// the text. Lines end at CR LF, CR or LF; a line break at the very end adds no line.
//  - DT_LEFT, DT_CENTER, DT_RIGHT: where each line stands between R.Left and R.Right.
//  - DT_WORDBREAK: lines also break between words (at spaces) where the next word would
//    pass R.Right; the spaces at such a break are dropped; a word wider than R stays
//    whole.
//  - DT_EXPANDTABS: a tab moves on to the next multiple of eight average character
//    widths from the line's start.
//  - unless DT_NOPREFIX: "&&" is a literal "&"; any other "&" is dropped and the
//    character after the first one is underlined; a final "&" marks nothing.
//  - DT_CALCRECT: draws nothing; sets R.Right and R.Bottom to the text's extent from
//    R.Left and R.Top (no text, no extent).
// Raises Exception when the canvas has no context, or has the screen's and is asked
// to draw.
int DrawText(TCanvas& Canvas, std::string_view Text, TRect& R, unsigned Format);

// Font heights as stored forms give them: a widget with the dynamic property
// "FontHeight" set to -N gets a font with a character height of N pixels. Applies it to
// Root and every widget inside it. (The system takes a positive height as the cell
// height, internal leading included; our forms store none, and one would be taken
// as a character height here.)
void ApplyFontHeights(QWidget* Root);

// An SVG picture drawn at Size into an image of at most 256 colours, 8 bits a pixel
// with a colour table, as the system's palette bitmaps are. A picture of more colours
// keeps its most frequent ones and maps every pixel to the nearest of them.
QImage RenderPaletteImage(const QByteArray& Svg, QSize Size);

} // namespace lf
