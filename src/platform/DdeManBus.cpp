#include "DdeManBus.h"

#include "SysUtils.h"

namespace lf {

std::string DdeNameElement(std::string_view Name)
{
    static constexpr char Hex[] = "0123456789abcdef";
    if (Name.empty())
        return "_";
    std::string Out;
    for (std::size_t I = 0; I < Name.size(); ++I) {
        const char C = AsciiLower(Name[I]);
        if ((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9' && I > 0)) {
            Out += C;
        } else {
            const auto B = static_cast<unsigned char>(C);
            Out += '_';
            Out += Hex[B >> 4];
            Out += Hex[B & 15];
        }
    }
    return Out;
}

std::string DdeBusName(std::string_view Service)
{
    std::string Name = "org.linkfold.dde." + DdeNameElement(Service);
    if (Name.size() > 255)
        Name.clear();
    return Name;
}

std::string DdeObjectPath(std::string_view Topic)
{
    return "/org/linkfold/dde/" + DdeNameElement(Topic);
}

} // namespace lf
