#include "TableText.h"

#include "SysUtils.h"

namespace lf {

bool TableFormatOfName(std::string_view FileName, TTableFormat& Format)
{
    const std::string Ext = LowerCase(ExtractFileExt(FileName));
    if (Ext == ".csv")
        Format = TTableFormat::CSV;
    else if (Ext == ".tsv" || Ext == ".tab")
        Format = TTableFormat::TSV;
    else
        return false;
    return true;
}

namespace {

void AppendCSVField(std::string& Out, std::string_view Field)
{
    if (Field.find_first_of("\",\r\n") == std::string_view::npos) {
        Out += Field;
        return;
    }
    Out += '"';
    for (const char C : Field) {
        if (C == '"')
            Out += '"';
        Out += C;
    }
    Out += '"';
}

void AppendTSVField(std::string& Out, std::string_view Field)
{
    for (std::size_t I = 0; I < Field.size(); ++I) {
        const char C = Field[I];
        if (C == '\r' && I + 1 < Field.size() && Field[I + 1] == '\n')
            ++I;
        Out += C == '\t' || C == '\r' || C == '\n' ? ' ' : C;
    }
}

} // namespace

void AppendTableRecord(std::string& Out, TTableFormat Format, const std::vector<std::string_view>& Fields)
{
    const bool CSV = Format == TTableFormat::CSV;
    // A record of one empty field would be an empty line, which readers skip.
    if (CSV && Fields.size() == 1 && Fields[0].empty()) {
        Out += "\"\"\r\n";
        return;
    }
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0)
            Out += CSV ? ',' : '\t';
        if (CSV)
            AppendCSVField(Out, Fields[I]);
        else
            AppendTSVField(Out, Fields[I]);
    }
    Out += CSV ? "\r\n" : "\n";
}

} // namespace lf
