// The generator of pages of inline SVG icons (GenerateSvgHTML in GenerateHTML.h).
#include "GenerateHTML.h"

#include <algorithm>

namespace lf::bench {

namespace {

// Sprite writes one symbol for each name and UseIcon draws from the same table, so a reference
// such as "#i-cart" always finds its symbol in the page.
constexpr std::array<std::string_view, 16> Icons = {"menu", "search", "close", "cart", "user", "home", "star",
    "heart", "share", "mail", "phone", "arrow-left", "arrow-right", "download", "play", "settings"};
// Outlines are drawn independently of the icon names, so several symbols of a page can share a
// shape and a name says nothing about its drawing.
constexpr std::array<std::string_view, 6> Paths = {"M3 6h18v2H3zm0 5h18v2H3zm0 5h18v2H3z",
    "M10 2a8 8 0 1 0 4.9 14.3l5.4 5.4 1.4-1.4-5.4-5.4A8 8 0 0 0 10 2zm0 2a6 6 0 1 1 0 12 6 6 0 0 1 0-12z",
    "M6.4 5 5 6.4 10.6 12 5 17.6 6.4 19l5.6-5.6 5.6 5.6 1.4-1.4-5.6-5.6L19 6.4 17.6 5 12 10.6z",
    "M12 2l3.1 6.3 6.9 1-5 4.9 1.2 6.8L12 17.8 5.8 21l1.2-6.8-5-4.9 6.9-1z", "M8 5v14l11-7z",
    "M12 21.4l-1.5-1.3C5.4 15.4 2 12.3 2 8.5 2 5.4 4.4 3 7.5 3c1.7 0 3.4.8 4.5 2.1C13.1 3.8 14.8 3 16.5 3"};
constexpr std::array<std::string_view, 8> Sections
    = {"products", "news", "blog", "docs", "shop", "support", "about", "downloads"};
// Absolute, root-relative and relative forms side by side.
constexpr std::array<std::string_view, 6> Images = {"/img/avatar.png", "/img/chart.svg",
    "https://cdn.example.net/t/thumb.jpg", "media/badge.png", "../shared/flag.gif", "/img/photo_0123.webp"};

// Writes pages of a head, a sprite and then blocks until the size is reached. Unlike the plain
// HTML generator it has no wrapping and no link balance: each call of Line is one complete line,
// and the number of links follows from the blocks drawn.
class TSvgDocument {
public:
    TSvgDocument(const TGenerateOptions& Options, std::string& Out)
        : FOptions(Options)
        , FOut(Out)
        , FRandom(Options.Seed)
    {
    }

    void Run()
    {
        // Started pages are finished, so even a request for 1 byte gives a full head and all
        // sixteen symbols.
        while (FOut.size() < FOptions.Bytes)
            Page();
    }

    TGenerateStats Stats() const
    {
        TGenerateStats S;
        S.Bytes = FOut.size();
        S.Lines = FLines;
        S.Links = FLinks;
        S.LongestLine = FLongest;
        return S;
    }

private:
    void Line(const std::string& Text)
    {
        // Start is taken before the indentation, so the longest line includes both the indentation
        // and the line end.
        const std::size_t Start = FOut.size();
        FOut.append(FDepth * 2, ' ');
        FOut += Text;
        FOut += FCRLF ? "\r\n" : "\n";
        FLongest = std::max(FLongest, FOut.size() - Start);
        ++FLines;
    }
    // Counts a URL and hands it back unchanged, so it can stand inside the expression that builds
    // a line. A URL written without it is missing from the statistics.
    std::string Link(std::string URL)
    {
        ++FLinks;
        return URL;
    }
    std::string Icon() { return std::string(FRandom.Pick(Icons)); }
    std::string PageURL()
    {
        return "/" + std::string(FRandom.Pick(Sections)) + "/" + std::to_string(FRandom.Below(100000))
            + ".html";
    }
    // An icon: a use of the page's sprite (nothing to fetch) or of an icons file.
    std::string UseIcon()
    {
        // Only the chosen branch runs, so a sprite reference adds nothing to the link count and an
        // icons file reference adds one.
        const std::string Ref = FRandom.Chance(50) ? "#i-" + Icon() : Link("/static/icons.svg#" + Icon());
        const std::string_view Attr = FRandom.Chance(20) ? "xlink:href" : "href";
        return "<svg class=\"icon\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><use " + std::string(Attr)
            + "=\"" + Ref + "\"/></svg>";
    }

    void Page()
    {
        // Chosen once for each page; only leMixed spends a random draw on it.
        FCRLF = FOptions.LineEnd == TLineEnd::leCRLF
            || (FOptions.LineEnd == TLineEnd::leMixed && FRandom.Chance(50));
        FDepth = 0;
        Line("<!DOCTYPE html>");
        Line("<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Icons</title>");
        Line("<link rel=\"stylesheet\" href=\"" + Link("/css/site.css") + "\">");
        Line("<style>.icon{width:24px;height:24px;fill:currentColor}.hero{background:url("
            + Link("/img/hero.jpg") + ")}</style>");
        Line("</head><body>");
        // Comes before the blocks whose icons refer to it, and before End is computed, so its size
        // is not part of the page's 8000 to 60000 bytes.
        Sprite();
        const std::size_t End = FOut.size() + FRandom.Between(8000, 60000);
        while (FOut.size() < End && FOut.size() < FOptions.Bytes)
            Block();
        Line("</body></html>");
    }

    void Sprite()
    {
        Line("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
             "style=\"display:none\">");
        ++FDepth;
        // Both paint references are counted, including "#grad", which points to the gradient
        // defined on the next line.
        Line("<defs><style>.a{fill:url(" + Link("#grad") + ")}.tex{fill:url(" + Link("/img/paint.svg#dots")
            + ")}</style>");
        Line("<linearGradient id=\"grad\"><stop offset=\"0\" stop-color=\"#09f\"/><stop offset=\"1\"/>"
             "</linearGradient></defs>");
        for (const std::string_view Name : Icons)
            Line("<symbol id=\"i-" + std::string(Name) + "\" viewBox=\"0 0 24 24\"><path d=\""
                + std::string(FRandom.Pick(Paths)) + "\"/></symbol>");
        --FDepth;
        Line("</svg>");
    }

    void Block()
    {
        // Lists take two of the five values and the other three kinds one each. A list adds one or
        // two links per item, so 3 to 16; a card adds one or two, the chart three and the
        // foreignObject block two.
        switch (FRandom.Below(5)) {
        case 0:
        case 1: {
            Line("<ul class=\"nav\">");
            ++FDepth;
            for (std::size_t I = FRandom.Between(3, 8); I > 0; --I)
                Line("<li><a href=\"" + Link(PageURL()) + "\">" + UseIcon() + "<span>" + Icon()
                    + "</span></a></li>");
            --FDepth;
            Line("</ul>");
            break;
        }
        case 2:
            Line("<div class=\"card\">");
            ++FDepth;
            Line("<svg width=\"48\" height=\"48\" viewBox=\"0 0 48 48\"><image href=\""
                + Link(std::string(FRandom.Pick(Images))) + "\" width=\"48\" height=\"48\"/></svg>");
            Line("<p>Item " + std::to_string(FRandom.Below(1000)) + " &amp; more " + UseIcon() + "</p>");
            --FDepth;
            Line("</div>");
            break;
        case 3:
            Line("<svg viewBox=\"0 0 120 40\" role=\"img\">");
            ++FDepth;
            Line("<title>Chart</title><path class=\"a\" style=\"fill:url(" + Link("/img/paint.svg#g")
                + ")\" d=\"" + std::string(FRandom.Pick(Paths)) + "\"/>");
            Line("<a href=\"" + Link(PageURL()) + "\"><text x=\"4\" y=\"30\">more</text></a>");
            Line("<filter id=\"f\"><feImage href=\"" + Link("/img/texture.png") + "\"/></filter>");
            --FDepth;
            Line("</svg>");
            break;
        default:
            Line("<svg width=\"200\" height=\"40\"><foreignObject width=\"200\" height=\"40\">");
            ++FDepth;
            Line("<div><a href=\"" + Link(PageURL()) + "\">Read " + Icon() + "</a> <img src=\""
                + Link(std::string(FRandom.Pick(Images))) + "\" alt=\"\"></div>");
            --FDepth;
            Line("</foreignObject></svg>");
        }
    }

    // Both refer to objects of the caller and must outlive this one.
    const TGenerateOptions& FOptions;
    std::string& FOut;
    TRandom FRandom;
    std::size_t FLines = 0;
    std::size_t FLinks = 0;
    std::size_t FLongest = 0;
    // Levels of two blanks each; Page resets it, and each block returns it to where it was.
    std::size_t FDepth = 0;
    bool FCRLF = true;
};

} // namespace

std::string GenerateSvgHTML(const TGenerateOptions& Options, TGenerateStats* Stats)
{
    std::string Out;
    Out.reserve(Options.Bytes + 100000);
    TSvgDocument Doc(Options, Out);
    Doc.Run();
    // Read after Run, when the counters are final; a null Stats skips it.
    if (Stats)
        *Stats = Doc.Stats();
    return Out;
}

} // namespace lf::bench
