#include "Graphics.h"

#include "QtStrings.h"
#include "platform/SysUtils.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace lf {

QColor GrayTextColor()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

// ---- canvas and device contexts

const QPaintDevice* TCanvas::MetricsDevice() const noexcept
{
    return FPainter ? FPainter->device() : nullptr;
}

void TCanvas::FillRect(const TRect& R)
{
    if (!FPainter)
        throw Exception("Canvas does not allow drawing");
    if (BrushStyle == TBrushStyle::bsSolid)
        FPainter->fillRect(QRect(R.Left, R.Top, R.Width(), R.Height()), BrushColor);
}

TPaintDC::TPaintDC(TCanvas& Canvas, QPainter& Painter) noexcept
    : FCanvas(Canvas)
    , FOldAttached(Canvas.FAttached)
    , FOldPainter(Canvas.FPainter)
{
    FCanvas.FAttached = true;
    FCanvas.FPainter = &Painter;
}

TPaintDC::~TPaintDC()
{
    FCanvas.FAttached = FOldAttached;
    FCanvas.FPainter = FOldPainter;
}

TScreenDC::TScreenDC(TCanvas& Canvas) noexcept
    : FCanvas(Canvas)
    , FOldAttached(Canvas.FAttached)
    , FOldPainter(Canvas.FPainter)
{
    FCanvas.FAttached = true;
    FCanvas.FPainter = nullptr;
}

TScreenDC::~TScreenDC()
{
    FCanvas.FAttached = FOldAttached;
    FCanvas.FPainter = FOldPainter;
}

// ---- DrawText

namespace {

// The text with its prefix characters taken out, and where the underlined character
// stands in it (-1 for none).
struct TPrefixedText {
    QString Text;
    qsizetype Accel = -1;
};

TPrefixedText StripPrefixes(const QString& S, bool NoPrefix)
{
    TPrefixedText Result;
    Result.Text.reserve(S.size());
    for (qsizetype I = 0; I < S.size(); ++I) {
        if (!NoPrefix && S[I] == QLatin1Char('&')) {
            if (I + 1 == S.size())
                break;
            ++I;
            if (S[I] != QLatin1Char('&') && Result.Accel < 0)
                Result.Accel = Result.Text.size();
        }
        Result.Text += S[I];
    }
    return Result;
}

// Measures a line of text the way DrawText lays it out.
class TLineMeasure {
public:
    TLineMeasure(const QFontMetrics& Metrics, bool ExpandTabs)
        : FMetrics(Metrics)
        , FExpandTabs(ExpandTabs)
        , FTabWidth(std::max(1, 8 * Metrics.averageCharWidth()))
    {
    }

    int Width(QStringView Line) const
    {
        if (!FExpandTabs)
            return FMetrics.horizontalAdvance(Line.toString());
        int X = 0;
        qsizetype Start = 0;
        for (;;) {
            const qsizetype Tab = Line.indexOf(QLatin1Char('\t'), Start);
            const qsizetype End = Tab < 0 ? Line.size() : Tab;
            X += FMetrics.horizontalAdvance(Line.mid(Start, End - Start).toString());
            if (Tab < 0)
                return X;
            X = NextTabStop(X);
            Start = Tab + 1;
        }
    }

    // Draws the line with its baseline at (X, Baseline).
    void Draw(QPainter& P, int X, int Baseline, QStringView Line) const
    {
        if (!FExpandTabs) {
            P.drawText(X, Baseline, Line.toString());
            return;
        }
        int Pos = 0;
        qsizetype Start = 0;
        for (;;) {
            const qsizetype Tab = Line.indexOf(QLatin1Char('\t'), Start);
            const qsizetype End = Tab < 0 ? Line.size() : Tab;
            const QString Segment = Line.mid(Start, End - Start).toString();
            if (!Segment.isEmpty())
                P.drawText(X + Pos, Baseline, Segment);
            if (Tab < 0)
                return;
            Pos = NextTabStop(Pos + FMetrics.horizontalAdvance(Segment));
            Start = Tab + 1;
        }
    }

private:
    int NextTabStop(int X) const { return (X / FTabWidth + 1) * FTabWidth; }

    const QFontMetrics& FMetrics;
    bool FExpandTabs;
    int FTabWidth;
};

struct TLineRange {
    qsizetype Start;
    qsizetype Length;
};

bool IsLineBreak(QChar C)
{
    return C == QLatin1Char('\r') || C == QLatin1Char('\n');
}

// Breaks the text [B, E) of one line between words so that each piece fits in Avail.
void BreakWords(const QString& T, qsizetype B, qsizetype E, int Avail, const TLineMeasure& Measure,
    std::vector<TLineRange>& Lines)
{
    const QChar Space = QLatin1Char(' ');
    qsizetype S = B;
    for (;;) {
        qsizetype LineEnd = S;
        qsizetype I = S;
        bool AnyWord = false;
        while (I < E) {
            qsizetype WordStart = I;
            while (WordStart < E && T[WordStart] == Space)
                ++WordStart;
            if (WordStart == E) { // only spaces are left: they end this line
                LineEnd = I = E;
                break;
            }
            qsizetype WordEnd = WordStart;
            while (WordEnd < E && T[WordEnd] != Space)
                ++WordEnd;
            if (AnyWord && Measure.Width(QStringView(T).mid(S, WordEnd - S)) > Avail)
                break;
            AnyWord = true;
            LineEnd = I = WordEnd;
        }
        Lines.push_back({S, LineEnd - S});
        if (I >= E)
            return;
        S = I;
        while (S < E && T[S] == Space)
            ++S;
        if (S == E)
            return;
    }
}

std::vector<TLineRange> LayoutLines(const QString& T, unsigned Format, int Avail, const TLineMeasure& Measure)
{
    std::vector<TLineRange> Lines;
    qsizetype B = 0;
    while (B < T.size()) {
        qsizetype E = B;
        while (E < T.size() && !IsLineBreak(T[E]))
            ++E;
        if (Format & DT_WORDBREAK)
            BreakWords(T, B, E, Avail, Measure, Lines);
        else
            Lines.push_back({B, E - B});
        if (E < T.size() && T[E] == QLatin1Char('\r') && E + 1 < T.size() && T[E + 1] == QLatin1Char('\n'))
            ++E;
        B = E + 1;
    }
    return Lines;
}

} // namespace

int DrawText(TCanvas& Canvas, std::string_view Text, TRect& R, unsigned Format)
{
    if (!Canvas.HandleAllocated())
        throw Exception("Canvas does not allow drawing");
    const bool Measuring = (Format & DT_CALCRECT) != 0;
    QPainter* P = Canvas.Painter();
    if (!Measuring && !P)
        throw Exception("Canvas does not allow drawing");

    const QFontMetrics Metrics = Canvas.MetricsDevice() ? QFontMetrics(Canvas.Font, Canvas.MetricsDevice())
                                                        : QFontMetrics(Canvas.Font);
    const TLineMeasure Measure(Metrics, (Format & DT_EXPANDTABS) != 0);
    const TPrefixedText Prefixed = StripPrefixes(ToQString(Text), (Format & DT_NOPREFIX) != 0);
    const QString& T = Prefixed.Text;
    const std::vector<TLineRange> Lines = LayoutLines(T, Format, R.Width(), Measure);
    const int LineHeight = Metrics.height();
    const int TextHeight = static_cast<int>(Lines.size()) * LineHeight;

    if (Measuring) {
        int Widest = 0;
        for (const TLineRange& L : Lines)
            Widest = std::max(Widest, Measure.Width(QStringView(T).mid(L.Start, L.Length)));
        R.Right = R.Left + Widest;
        R.Bottom = R.Top + TextHeight;
        return TextHeight;
    }

    P->save();
    P->setClipRect(QRect(R.Left, R.Top, R.Width(), R.Height()), Qt::IntersectClip);
    P->setFont(Canvas.Font);
    P->setPen(Canvas.FontColor);
    if (Canvas.BrushStyle == TBrushStyle::bsSolid) {
        P->setBackgroundMode(Qt::OpaqueMode);
        P->setBackground(Canvas.BrushColor);
    } else {
        P->setBackgroundMode(Qt::TransparentMode);
    }
    int Y = R.Top;
    for (const TLineRange& L : Lines) {
        const QStringView Line = QStringView(T).mid(L.Start, L.Length);
        const int W = Measure.Width(Line);
        int X = R.Left;
        if (Format & DT_CENTER)
            X = (R.Left + R.Right - W) / 2;
        else if (Format & DT_RIGHT)
            X = R.Right - W;
        const int Baseline = Y + Metrics.ascent();
        Measure.Draw(*P, X, Baseline, Line);
        const qsizetype A = Prefixed.Accel - L.Start;
        if (Prefixed.Accel >= 0 && A >= 0 && A < L.Length) {
            const qsizetype Length = (Line[A].isHighSurrogate() && A + 1 < L.Length) ? 2 : 1;
            const int From = Measure.Width(Line.left(A));
            const int To = Measure.Width(Line.left(A + Length));
            P->fillRect(X + From, Baseline + Metrics.underlinePos(), To - From,
                std::max(1, Metrics.lineWidth()), Canvas.FontColor);
        }
        Y += LineHeight;
    }
    P->restore();
    return TextHeight;
}

// ---- font heights

void ApplyFontHeights(QWidget* Root)
{
    if (!Root)
        return;
    QList<QWidget*> Widgets = Root->findChildren<QWidget*>();
    Widgets.prepend(Root);
    for (QWidget* W : Widgets) {
        const QVariant Height = W->property("FontHeight");
        if (!Height.isValid())
            continue;
        const int H = Height.toInt();
        if (H == 0)
            continue;
        QFont F = W->font();
        F.setPixelSize(H < 0 ? -H : H);
        W->setFont(F);
    }
}

// ---- palette pictures

namespace {

int Distance(QRgb A, QRgb B)
{
    const int R = qRed(A) - qRed(B);
    const int G = qGreen(A) - qGreen(B);
    const int Bl = qBlue(A) - qBlue(B);
    return R * R + G * G + Bl * Bl;
}

// The colour table: every colour when there are few enough, else the average colour
// of each of the most frequent cells of a 32-level cube.
QVector<QRgb> PaletteOf(const QImage& Image)
{
    std::unordered_map<QRgb, int> Exact;
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            ++Exact[Line[X] | 0xff000000u];
    }
    QVector<QRgb> Table;
    if (Exact.size() <= 256) {
        for (const auto& [Colour, Count] : Exact) {
            (void)Count;
            Table.push_back(Colour);
        }
        std::sort(Table.begin(), Table.end());
        return Table;
    }
    struct TCell {
        long long R = 0, G = 0, B = 0;
        int Count = 0;
    };
    std::vector<TCell> Cells(std::size_t {32} * 32 * 32);
    for (const auto& [Colour, Count] : Exact) {
        TCell& C = Cells[static_cast<std::size_t>(
            (qRed(Colour) >> 3) << 10 | (qGreen(Colour) >> 3) << 5 | (qBlue(Colour) >> 3))];
        C.R += static_cast<long long>(qRed(Colour)) * Count;
        C.G += static_cast<long long>(qGreen(Colour)) * Count;
        C.B += static_cast<long long>(qBlue(Colour)) * Count;
        C.Count += Count;
    }
    std::vector<const TCell*> Used;
    for (const TCell& C : Cells)
        if (C.Count > 0)
            Used.push_back(&C);
    const std::size_t Keep = std::min<std::size_t>(256, Used.size());
    std::partial_sort(Used.begin(), Used.begin() + static_cast<std::ptrdiff_t>(Keep), Used.end(),
        [](const TCell* A, const TCell* B) { return A->Count > B->Count; });
    for (std::size_t I = 0; I < Keep; ++I) {
        const TCell& C = *Used[I];
        Table.push_back(qRgb(static_cast<int>(C.R / C.Count), static_cast<int>(C.G / C.Count),
            static_cast<int>(C.B / C.Count)));
    }
    return Table;
}

} // namespace

QImage RenderPaletteImage(const QByteArray& Svg, QSize Size)
{
    QImage Full(Size, QImage::Format_RGB32);
    Full.fill(Qt::white);
    {
        QSvgRenderer Renderer(Svg);
        QPainter P(&Full);
        Renderer.render(&P);
    }
    const QVector<QRgb> Table = PaletteOf(Full);
    QImage Result(Size, QImage::Format_Indexed8);
    Result.setColorTable(Table);
    std::unordered_map<QRgb, uchar> Nearest;
    for (int Y = 0; Y < Full.height(); ++Y) {
        const auto* In = reinterpret_cast<const QRgb*>(Full.constScanLine(Y));
        uchar* Out = Result.scanLine(Y);
        for (int X = 0; X < Full.width(); ++X) {
            const QRgb C = In[X] | 0xff000000u;
            auto It = Nearest.find(C);
            if (It == Nearest.end()) {
                int Best = 0;
                for (int I = 1; I < Table.size(); ++I)
                    if (Distance(Table[I], C) < Distance(Table[Best], C))
                        Best = I;
                It = Nearest.emplace(C, static_cast<uchar>(Best)).first;
            }
            Out[X] = It->second;
        }
    }
    return Result;
}

void SetFontColor(QWidget* Control, const QColor& Color)
{
    QPalette P = Control->palette();
    P.setColor(QPalette::Text, Color);
    P.setColor(QPalette::WindowText, Color);
    Control->setPalette(P);
}

} // namespace lf
