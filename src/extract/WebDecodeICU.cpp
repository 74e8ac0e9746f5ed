// The legacy encodings that have no decoder of our own (all but UTF-8, UTF-16BE/LE, replacement,
// x-user-defined, windows-1252 and ISO-8859-16), decoded through ICU's converters. Only this
// file knows ICU, so that the Encoding Standard's own decoders can take its place.
#include "WebDecodeDetail.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace lf::detail {

namespace {

// ICU's converter for an encoding of the table, where the names differ or ICU's own entry
// for the name is not the variant that browsers use.
const char* ICUName(std::string_view Encoding)
{
    static const std::pair<std::string_view, const char*> Names[] = {
        {"Big5", "ibm-1375_P100-2008"}, // Big5 with the HKSCS extension
        {"EUC-KR", "windows-949-2000"},
        {"GBK", "gb18030"}, // GBK is decoded as gb18030
        {"ISO-8859-8-I", "ISO-8859-8"},
        {"Shift_JIS", "windows-31j"},
        {"windows-874", "windows-874-2000"},
    };
    for (const auto& [Name, Icu] : Names)
        if (Name == Encoding)
            return Icu;
    return nullptr;
}

// Bytes that do not decode become U+FFFD (ICU's own substitute is U+001A for some converters).
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
    UConverterCallbackReason Reason, UErrorCode* Error)
{
    if (Reason > UCNV_IRREGULAR)
        return;
    *Error = U_ZERO_ERROR;
    const UChar Replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(Args, &Replacement, 1, 0, Error);
}

struct TConverterCloser {
    void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

} // namespace

bool DecodeLegacy(std::string_view Encoding, std::string_view In, std::string& Out)
{
    const char* Name = ICUName(Encoding);
    const std::string EncodingName(Encoding);
    UErrorCode Error = U_ZERO_ERROR;
    TConverter Source(ucnv_open(Name ? Name : EncodingName.c_str(), &Error));
    if (U_FAILURE(Error) || !Source)
        return false;
    ucnv_setToUCallBack(Source.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &Error);
    TConverter Target(ucnv_open("UTF-8", &Error));
    if (U_FAILURE(Error) || !Target)
        return false;
    Out.resize(std::max<std::size_t>(In.size() + In.size() / 2, 64));
    char* To = Out.data();
    const char* From = In.data();
    UChar Pivot[4096];
    UChar* PivotSource = Pivot;
    UChar* PivotTarget = Pivot;
    bool Reset = true;
    for (;;) {
        Error = U_ZERO_ERROR;
        ucnv_convertEx(Target.get(), Source.get(), &To, Out.data() + Out.size(), &From, In.data() + In.size(),
            Pivot, &PivotSource, &PivotTarget, Pivot + std::size(Pivot), static_cast<UBool>(Reset), 1,
            &Error);
        Reset = false;
        if (Error != U_BUFFER_OVERFLOW_ERROR)
            break;
        const std::size_t Used = static_cast<std::size_t>(To - Out.data());
        Out.resize(Out.size() * 2);
        To = Out.data() + Used;
    }
    if (U_FAILURE(Error))
        return false;
    Out.resize(static_cast<std::size_t>(To - Out.data()));
    return true;
}

} // namespace lf::detail
