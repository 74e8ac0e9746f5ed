#include "GenerateHTML.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace lf::bench {

namespace {

constexpr std::array<std::string_view, 14> Hosts = {
    "www.example.com",
    "example.com",
    "cdn.example.net",
    "images.example.org",
    "static.site-a.co.uk",
    "ads.tracker.example",
    "www.fetchwell.example",
    "download.vendor.example",
    "members.isp.example",
    "ftp.mirror.example",
    "www.news-site.example",
    "shop.example.com",
    "web.archive.example",
    "localhost:8080",
};
constexpr std::array<std::string_view, 4> Schemes = {"http://", "http://", "https://", "ftp://"};
constexpr std::array<std::string_view, 20> Dirs = {
    "images",
    "img",
    "css",
    "js",
    "docs",
    "products",
    "2001",
    "archive",
    "news",
    "en",
    "pages",
    "media",
    "download",
    "files",
    "cgi-bin",
    "~user",
    "icons",
    "gfx",
    "shared",
    "v2",
};
constexpr std::array<std::string_view, 24> Stems = {
    "index",
    "logo",
    "banner",
    "photo_0123",
    "spacer",
    "bg_tile",
    "main",
    "style",
    "menu",
    "default",
    "contact",
    "about-us",
    "news",
    "item",
    "thumb",
    "DSC00417",
    "header",
    "footer",
    "arrow",
    "button_go",
    "search",
    "print",
    "setup-1.2",
    "readme",
};
constexpr std::array<std::string_view, 7> PageExts = {"html", "htm", "html", "asp", "php", "shtml", "cgi"};
constexpr std::array<std::string_view, 5> ImageExts = {"gif", "jpg", "gif", "png", "jpeg"};
constexpr std::array<std::string_view, 4> SoundExts = {"mid", "wav", "au", "mid"};
constexpr std::array<std::string_view, 48> Words = {
    "the",
    "of",
    "and",
    "a",
    "to",
    "in",
    "is",
    "you",
    "that",
    "it",
    "for",
    "on",
    "with",
    "as",
    "download",
    "page",
    "link",
    "file",
    "manager",
    "archive",
    "version",
    "release",
    "new",
    "free",
    "software",
    "update",
    "click",
    "here",
    "more",
    "about",
    "site",
    "list",
    "images",
    "document",
    "server",
    "internet",
    "access",
    "support",
    "help",
    "home",
    "contact",
    "news",
    "Linkfold",
    "Windows",
    "browser",
    "available",
    "now",
    "today",
};
constexpr std::array<std::string_view, 10> Entities = {
    "&amp;",
    "&nbsp;",
    "&lt;",
    "&gt;",
    "&quot;",
    "&copy;",
    "&#169;",
    "&#x263A;",
    "&eacute;",
    "&reg;",
};
constexpr std::array<std::string_view, 8> Classes = {
    "nav",
    "content",
    "small",
    "box",
    "title",
    "footer",
    "highlight",
    "col-left",
};
constexpr std::array<std::string_view, 6> Styles = {
    "margin:0;padding:4px",
    "color:#333333;font-size:11px",
    "border:1px solid #cccccc",
    "float:left;width:180px",
    "background:#ffffff url(img/bg.gif) repeat-x",
    "text-align:center",
};

class TDocument {
public:
    TDocument(const TGenerateOptions& Options, std::string& Out)
        : FOptions(Options)
        , FOut(Out)
        , FRandom(Options.Seed)
    {
        if (Options.MaxLineBytes < 1000)
            throw std::invalid_argument("GenerateHTML: MaxLineBytes must be at least 1000");
        if (Options.BytesPerLink == 0)
            throw std::invalid_argument("GenerateHTML: BytesPerLink must not be 0");
        FMaxLine = Options.MaxLineBytes - 2; // room for the line end
    }

    void Run()
    {
        while (FOut.size() < FOptions.Bytes)
            Page();
    }

    std::size_t Lines() const noexcept { return FLines; }
    std::size_t Links() const noexcept { return FLinks; }
    std::size_t LongestLine() const noexcept { return FLongest; }

private:
    // ---- lines

    // Ends the current line; a line holds pieces joined by blanks.
    void EndLine()
    {
        if (FLineStart == FOut.size() && !FAllowEmpty)
            return;
        FOut += FCRLF ? "\r\n" : "\n";
        FLongest = std::max(FLongest, FOut.size() - FLineStart);
        FLineStart = FOut.size();
        ++FLines;
    }
    void BlankLine()
    {
        EndLine();
        FAllowEmpty = true;
        EndLine();
        FAllowEmpty = false;
    }
    // Appends Piece, first breaking the line when it would pass the wrap width. A piece
    // is never longer than a few hundred bytes, so no line passes FMaxLine.
    void Put(std::string_view Piece, bool Blank = true)
    {
        const std::size_t Len = FOut.size() - FLineStart;
        if (Len > 0 && Len + 1 + Piece.size() > FWrap)
            EndLine();
        else if (Len > 0 && Blank)
            FOut += ' ';
        FOut += Piece;
    }
    void Line(std::string_view Text)
    {
        EndLine();
        Indent();
        FOut += Text;
        EndLine();
    }
    void Indent()
    {
        for (unsigned I = 0; I < FDepth; ++I)
            FOut += FTabs ? "\t" : "  ";
    }
    // A wrap width: mostly editor-like, now and then one long generated line.
    void PickWrap()
    {
        const std::size_t R = FRandom.Below(100);
        FWrap = R < 70 ? FRandom.Between(72, 160)
            : R < 95   ? FRandom.Between(160, 600)
                       : FRandom.Between(1500, 3000);
        FWrap = std::min(FWrap, FMaxLine - 600);
    }

    // ---- names, values, URLs

    // A tag or attribute name in the page's case style, or now and then another.
    std::string Name(std::string_view N)
    {
        int Style = FCase;
        if (FRandom.Chance(5))
            Style = static_cast<int>(FRandom.Below(3));
        std::string S(N);
        for (std::size_t I = 0; I < S.size(); ++I) {
            const char C = S[I];
            const bool Upper = Style == 0 || (Style == 2 && I == 0);
            if (Upper && C >= 'a' && C <= 'z')
                S[I] = static_cast<char>(C - 'a' + 'A');
        }
        return S;
    }
    // name=value with the value quoted, unquoted or in single quotes.
    std::string Attr(std::string_view N, std::string_view Value, bool Link = false)
    {
        if (Link)
            ++FLinks;
        std::string S = Name(N);
        S += FRandom.Chance(3) ? " = " : "=";
        const bool Plain = std::all_of(Value.begin(), Value.end(), [](char C) {
            return (C >= '-' && C <= ':') || (C >= '?' && C <= 'Z') || C == '_' || (C >= 'a' && C <= 'z');
        });
        const std::size_t R = FRandom.Below(100);
        if (Plain && !Value.empty() && R < 30)
            S += Value;
        else if (R < 33) {
            S += '\'';
            S += Value;
            S += '\'';
        } else {
            S += '"';
            S += Value;
            S += '"';
        }
        return S;
    }
    std::string Host() { return "http://" + std::string(FRandom.Pick(Hosts)); }
    std::string DirPath(std::size_t Min, std::size_t Max)
    {
        std::string S;
        for (std::size_t I = FRandom.Between(Min, Max); I > 0; --I) {
            S += FRandom.Pick(Dirs);
            S += '/';
        }
        return S;
    }
    // A URL of a file with one of the given extensions, in one of the usual forms.
    template <std::size_t N> std::string URL(const std::array<std::string_view, N>& Exts, bool Page = false)
    {
        std::string File(FRandom.Pick(Stems));
        if (FRandom.Chance(20))
            File += std::to_string(FRandom.Below(1000));
        File += '.';
        File += FRandom.Pick(Exts);
        std::string S;
        const std::size_t R = FRandom.Below(100);
        if (R < 35) {
            S = std::string(FRandom.Pick(Schemes)) + std::string(FRandom.Pick(Hosts)) + "/" + DirPath(0, 3)
                + File;
        } else if (R < 55)
            S = "/" + DirPath(0, 3) + File;
        else if (R < 65)
            S = "../" + DirPath(0, 2) + File;
        else if (R < 68)
            S = "./" + File;
        else if (R < 85)
            S = DirPath(1, 2) + File;
        else if (R < 95 || !Page)
            S = File;
        else if (R < 97)
            S = std::string(FRandom.Pick(Schemes)) + std::string(FRandom.Pick(Hosts)) + "/";
        else
            S = DirPath(1, 2);
        if (Page) {
            const std::size_t Q = FRandom.Below(100);
            if (Q < 8)
                S += "?id=" + std::to_string(FRandom.Below(100000)) + "&amp;lang=en";
            else if (Q < 12)
                S += "?q=linkfold&page=" + std::to_string(FRandom.Below(20));
            else if (Q < 16)
                S += "#sec" + std::to_string(FRandom.Below(10));
        }
        return S;
    }
    std::string PageURL()
    {
        const std::size_t R = FRandom.Below(100);
        if (R < 2)
            return "mailto:webmaster@" + std::string(FRandom.Pick(Hosts));
        if (R < 3)
            return "javascript:void(0)";
        if (R < 5)
            return "#top";
        if (R < 6)
            return "news:comp.infosystems.www";
        return URL(PageExts, true);
    }
    std::string ImageURL() { return URL(ImageExts); }
    std::string Number(std::size_t Lo, std::size_t Hi) { return std::to_string(FRandom.Between(Lo, Hi)); }
    std::string TextWords(std::size_t Lo, std::size_t Hi)
    {
        std::string S;
        for (std::size_t I = FRandom.Between(Lo, Hi); I > 0; --I) {
            if (!S.empty())
                S += ' ';
            S += FRandom.Pick(Words);
        }
        return S;
    }
    // Some common attributes of a non-link tag.
    std::string Common()
    {
        std::string S;
        if (FRandom.Chance(50))
            S += " " + Attr("class", FRandom.Pick(Classes));
        if (FRandom.Chance(25))
            S += " " + Attr("id", std::string(FRandom.Pick(Classes)) + Number(1, 999));
        if (FRandom.Chance(20))
            S += " " + Attr("style", FRandom.Pick(Styles));
        return S;
    }
    std::string Open(std::string_view Tag, const std::string& Rest = std::string())
    {
        return "<" + Name(Tag) + Rest + ">";
    }
    std::string Close(std::string_view Tag) { return "</" + Name(Tag) + ">"; }

    // ---- blocks

    void Page()
    {
        FCRLF = FOptions.LineEnd == TLineEnd::leCRLF
            || (FOptions.LineEnd == TLineEnd::leMixed && FRandom.Chance(50));
        FCase = static_cast<int>(FRandom.Below(3));
        FTabs = FRandom.Chance(40);
        FDepth = 0;
        PickWrap();
        Line(FRandom.Chance(50) ? "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">"
                                : "<!DOCTYPE html>");
        Line(Open("html"));
        Head();
        std::string Body;
        if (FRandom.Chance(40))
            Body += " " + Attr("background", ImageURL(), true);
        Body += " " + Attr("bgcolor", "#FFFFFF") + " " + Attr("text", "#000000");
        Line(Open("body", Body));
        ++FDepth;
        if (FRandom.Chance(10))
            Line(Open("bgsound", " " + Attr("src", URL(SoundExts), true) + " " + Attr("loop", "1")));
        // A page of 4 to 80 kB, ended early where the document is long enough.
        const std::size_t End = FOut.size() + FRandom.Between(4000, 80000);
        while (FOut.size() < End && FOut.size() < FOptions.Bytes)
            Block();
        --FDepth;
        Line(Close("body"));
        Line(Close("html"));
    }

    void Head()
    {
        ++FDepth;
        Line(Open("head"));
        ++FDepth;
        Line(Open("title") + TextWords(2, 6) + Close("title"));
        Line(Open("meta",
            " " + Attr("http-equiv", "Content-Type") + " "
                + Attr("content", "text/html; charset=iso-8859-1")));
        if (FRandom.Chance(15))
            Line(Open("meta",
                " " + Attr("http-equiv", "Refresh") + " "
                    + Attr("content", Number(0, 30) + "; URL=" + PageURL(), true)));
        if (FRandom.Chance(20))
            Line(Open("base", " " + Attr("href", Host() + "/" + DirPath(0, 2), true)));
        for (std::size_t I = FRandom.Between(0, 3); I > 0; --I)
            Line(Open("link",
                " " + Attr("rel", "stylesheet") + " " + Attr("type", "text/css") + " "
                    + Attr("href", URL(std::array<std::string_view, 1> {"css"}), true)));
        for (std::size_t I = FRandom.Between(0, 3); I > 0; --I)
            Line(Open("script",
                     " " + Attr("language", "JavaScript") + " "
                         + Attr("src", URL(std::array<std::string_view, 1> {"js"}), true))
                + Close("script"));
        if (FRandom.Chance(30))
            InlineScript();
        --FDepth;
        Line(Close("head"));
        --FDepth;
    }

    // A script with comparisons in it: every "<" there opens a tag for the importer.
    void InlineScript()
    {
        Line(Open("script", " " + Attr("type", "text/javascript")));
        Line("<!--");
        Line("var n = " + Number(2, 12) + ", imgs = new Array(n);");
        Line("for (var i = 0; i < n; i++) { imgs[i] = new Image(); imgs[i].src = \"img/roll\" + i + "
             "\".gif\"; }");
        Line("if (document.images && n > 0) document.write('<img src=\"img/count.gif?n=' + n + '\">');");
        Line("// -->");
        Line(Close("script"));
    }

    bool NeedLinks() const noexcept { return FLinks * FOptions.BytesPerLink < FOut.size(); }

    void Block()
    {
        if (FRandom.Chance(3)) {
            Line(Open("base", " " + Attr("href", Host() + "/" + DirPath(0, 2), true)));
            return;
        }
        if (!NeedLinks()) {
            const std::size_t R = FRandom.Below(100);
            if (R < 70)
                Paragraph(0);
            else if (R < 85)
                Soup();
            else
                Comment();
            return;
        }
        switch (FRandom.Below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
            Nav();
            break;
        case 4:
        case 5:
        case 6:
            Paragraph(FRandom.Between(2, 6));
            break;
        case 7:
        case 8:
        case 9:
            Images();
            break;
        case 10:
        case 11:
            Table();
            break;
        case 12:
            ImageMap();
            break;
        case 13:
            Object();
            break;
        case 14:
            Form();
            break;
        case 15:
            Frames();
            break;
        case 16:
            Comment();
            break;
        case 17:
            if (FRandom.Chance(20))
                Line(Open("meta",
                    " " + Attr("http-equiv", "refresh") + " "
                        + Attr("content", Number(0, 9) + ";URL=" + PageURL(), true)));
            else
                Soup();
            break;
        default:
            Paragraph(FRandom.Between(2, 4));
            break;
        }
    }

    // Text with Links anchors, entities and now and then a byte of Latin-1.
    void Paragraph(std::size_t Links)
    {
        EndLine();
        PickWrap();
        Indent();
        Put(Open("p", Common()), false);
        std::size_t Pieces = Links > 0 ? FRandom.Between(10, 50) : FRandom.Between(20, 200);
        if (FWrap >= 1500)
            Pieces = FRandom.Between(200, 500); // one long generated line, or a few

        std::size_t AnchorsLeft = Links;
        for (std::size_t I = 0; I < Pieces; ++I) {
            const std::size_t R = FRandom.Below(100);
            if (AnchorsLeft > 0 && R < 12) {
                --AnchorsLeft;
                Put(Open("a",
                        " " + Attr("href", PageURL(), true)
                            + (FRandom.Chance(20) ? " " + Attr("target", "_blank") : ""))
                    + TextWords(1, 3) + Close("a"));
            } else if (R < 12)
                Put(FRandom.Pick(Entities));
            else if (R < 14)
                Put(Open("b") + TextWords(1, 2) + Close("b"));
            else if (R < 15)
                Put(std::string("caf\xE9"));
            else if (R < 16)
                Put("<br>");
            else
                Put(FRandom.Pick(Words));
        }
        Put(Close("p"), false);
        EndLine();
    }

    void Nav()
    {
        if (FRandom.Chance(50)) {
            // A bar of anchors between "|" on wrapped lines.
            EndLine();
            PickWrap();
            Indent();
            for (std::size_t I = FRandom.Between(3, 12); I > 0; --I) {
                Put(Open("a", " " + Attr("href", PageURL(), true)) + TextWords(1, 2) + Close("a"));
                if (I > 1)
                    Put("|");
            }
            EndLine();
            return;
        }
        Line(Open("ul", " " + Attr("class", "nav")));
        ++FDepth;
        for (std::size_t I = FRandom.Between(3, 12); I > 0; --I)
            Line(Open("li") + Open("a", " " + Attr("href", PageURL(), true)) + TextWords(1, 3) + Close("a")
                + Close("li"));
        --FDepth;
        Line(Close("ul"));
    }

    void Images()
    {
        for (std::size_t I = FRandom.Between(1, 4); I > 0; --I) {
            std::string Rest = " " + Attr("src", ImageURL(), true) + " " + Attr("width", Number(1, 640)) + " "
                + Attr("height", Number(1, 480));
            if (FRandom.Chance(60))
                Rest += " " + Attr("alt", TextWords(1, 4));
            if (FRandom.Chance(40))
                Rest += " " + Attr("border", "0");
            std::string Img = Open("img", Rest);
            if (FRandom.Chance(60))
                Img = Open("a", " " + Attr("href", PageURL(), true)) + Img + Close("a");
            Line(Img);
        }
    }

    void Table()
    {
        Line(Open("table",
            " " + Attr("width", "100%") + " " + Attr("cellpadding", Number(0, 4)) + " "
                + Attr("border", "0")));
        ++FDepth;
        for (std::size_t Row = FRandom.Between(1, 5); Row > 0; --Row) {
            Line(Open("tr"));
            ++FDepth;
            for (std::size_t Col = FRandom.Between(1, 4); Col > 0; --Col) {
                const bool Head = FRandom.Chance(15);
                std::string Rest = Common();
                if (FRandom.Chance(60))
                    Rest += " " + Attr("background", ImageURL(), true);
                if (FRandom.Chance(30))
                    Rest += " " + Attr("valign", "top");
                std::string Content = FRandom.Chance(50)
                    ? Open("a", " " + Attr("href", PageURL(), true)) + TextWords(1, 3) + Close("a")
                    : TextWords(1, 6) + " " + std::string(FRandom.Pick(Entities));
                Line(Open(Head ? "th" : "td", Rest) + Content + Close(Head ? "th" : "td"));
            }
            --FDepth;
            Line(Close("tr"));
        }
        --FDepth;
        Line(Close("table"));
    }

    void ImageMap()
    {
        const std::string Map = "map" + Number(1, 99);
        Line(Open("map", " " + Attr("name", Map)));
        ++FDepth;
        for (std::size_t I = FRandom.Between(2, 6); I > 0; --I) {
            const std::string Coords
                = Number(0, 300) + "," + Number(0, 200) + "," + Number(300, 600) + "," + Number(200, 400);
            Line(Open("area",
                " " + Attr("shape", "rect") + " " + Attr("coords", Coords) + " "
                    + Attr("href", PageURL(), true) + " " + Attr("alt", TextWords(1, 2))));
        }
        --FDepth;
        Line(Close("map"));
        Line(Open("img",
            " " + Attr("src", ImageURL(), true) + " " + Attr("usemap", "#" + Map) + " "
                + Attr("border", "0")));
    }

    void Object()
    {
        std::string Rest = " "
            + Attr("classid",
                FRandom.Chance(70) ? "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000"
                                   : "java:Applet" + Number(1, 9) + ".class",
                true)
            + " "
            + Attr("codebase",
                "http://download.macromedia.example/pub/shockwave/cabs/flash/swflash.cab#version="
                    + Number(3, 9) + ",0,0,0",
                true);
        const std::string Movie = URL(std::array<std::string_view, 1> {"swf"});
        if (FRandom.Chance(60))
            Rest += " " + Attr("data", Movie, true);
        Rest += " " + Attr("width", Number(100, 800)) + " " + Attr("height", Number(50, 600));
        if (FRandom.Chance(50))
            Rest += " " + Attr("name", "movie" + Number(1, 99), true);
        if (FRandom.Chance(20))
            Rest += " " + Attr("usemap", "#map" + Number(1, 99), true);
        Line(Open("object", Rest));
        ++FDepth;
        Line(Open("param", " " + Attr("name", "movie") + " " + Attr("value", Movie)));
        Line(Open("param", " " + Attr("name", "quality") + " " + Attr("value", "high")));
        Line(Open("embed",
            " " + Attr("src", Movie, true) + " " + Attr("quality", "high") + " "
                + Attr("type", "application/x-shockwave-flash")));
        --FDepth;
        Line(Close("object"));
    }

    void Form()
    {
        Line(Open("form",
            " " + Attr("action", "/cgi-bin/search.cgi") + " " + Attr("method", "get") + " "
                + Attr("target", FRandom.Chance(50) ? "_top" : PageURL(), true)));
        ++FDepth;
        Line(Open("input", " " + Attr("type", "text") + " " + Attr("name", "q") + " " + Attr("size", "20")));
        Line(Open("input",
            " " + Attr("type", "image") + " " + Attr("src", ImageURL(), true) + " " + Attr("alt", "Search")));
        if (FRandom.Chance(10))
            Line(Open("isindex", " " + Attr("action", PageURL(), true) + " " + Attr("prompt", "Search: ")));
        --FDepth;
        Line(Close("form"));
    }

    void Frames()
    {
        if (FRandom.Chance(50)) {
            Line(Open("iframe",
                     " " + Attr("src", PageURL(), true) + " " + Attr("width", Number(100, 600)) + " "
                         + Attr("height", Number(50, 400)) + " " + Attr("frameborder", "0"))
                + Close("iframe"));
            return;
        }
        Line(Open("frameset", " " + Attr("cols", "20%,*")));
        ++FDepth;
        Line(Open("frame", " " + Attr("src", PageURL(), true) + " " + Attr("name", "menu")));
        Line(Open("frame", " " + Attr("src", PageURL(), true) + " " + Attr("name", "main")));
        --FDepth;
        Line(Close("frameset"));
        Line(Open("noframes") + TextWords(3, 8) + Close("noframes"));
    }

    void Comment()
    {
        const std::size_t R = FRandom.Below(100);
        if (R < 30)
            Line("<!-- " + Open("img", " " + Attr("src", ImageURL(), true)) + " -->");
        else if (R < 60)
            Line("<!-- " + TextWords(3, 12) + " -->");
        else {
            Line("<!--");
            for (std::size_t I = FRandom.Between(1, 4); I > 0; --I)
                Line(TextWords(4, 14));
            Line("-->");
        }
        if (FRandom.Chance(20))
            BlankLine();
    }

    void Soup()
    {
        Line(Open("div", Common()));
        ++FDepth;
        for (std::size_t I = FRandom.Between(1, 4); I > 0; --I) {
            if (FRandom.Chance(50))
                Line(Open("span", Common()) + TextWords(1, 8) + Close("span"));
            else
                Line(Open("p", Common()) + TextWords(3, 15) + " " + std::string(FRandom.Pick(Entities))
                    + Close("p"));
        }
        --FDepth;
        Line(Close("div"));
    }

    const TGenerateOptions& FOptions;
    std::string& FOut;
    TRandom FRandom;
    std::size_t FMaxLine = 0;
    std::size_t FWrap = 100;
    std::size_t FLineStart = 0;
    std::size_t FLines = 0;
    std::size_t FLinks = 0;
    std::size_t FLongest = 0;
    unsigned FDepth = 0;
    int FCase = 0; // 0 upper, 1 lower, 2 capitalised
    bool FCRLF = true;
    bool FTabs = false;
    bool FAllowEmpty = false;
};

} // namespace

std::string GenerateHTML(const TGenerateOptions& Options, TGenerateStats* Stats)
{
    std::string Out;
    Out.reserve(Options.Bytes + 100000);
    TDocument Doc(Options, Out);
    Doc.Run();
    if (Stats) {
        Stats->Bytes = Out.size();
        Stats->Lines = Doc.Lines();
        Stats->Links = Doc.Links();
        Stats->LongestLine = Doc.LongestLine();
    }
    return Out;
}

} // namespace lf::bench
