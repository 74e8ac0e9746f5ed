// A reader of comma-separated values as RFC 4180 defines them, strict, for reading back
// what the program writes: a record is fields separated by ',' and ended by CR LF; a
// field is either quoted ('"' doubled inside, any byte else) or holds no '"', ',', CR
// or LF. A text that breaks a rule throws.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lf::test {

inline std::vector<std::vector<std::string>> ReadCSV(std::string_view Text)
{
    std::vector<std::vector<std::string>> Records;
    std::size_t I = 0;
    while (I < Text.size()) {
        std::vector<std::string> Record;
        for (;;) {
            std::string Field;
            if (I < Text.size() && Text[I] == '"') {
                for (++I;; ++I) {
                    if (I >= Text.size())
                        throw std::runtime_error("unterminated quoted field");
                    if (Text[I] == '"') {
                        if (I + 1 < Text.size() && Text[I + 1] == '"')
                            ++I;
                        else
                            break;
                    }
                    Field += Text[I];
                }
                ++I;
            } else {
                while (I < Text.size() && Text[I] != ',' && Text[I] != '\r') {
                    if (Text[I] == '"' || Text[I] == '\n')
                        throw std::runtime_error("quote or line break in an unquoted field");
                    Field += Text[I++];
                }
            }
            Record.push_back(Field);
            if (I < Text.size() && Text[I] == ',') {
                ++I;
                continue;
            }
            if (Text.substr(I, 2) != "\r\n")
                throw std::runtime_error("record not ended by CR LF at " + std::to_string(I));
            I += 2;
            break;
        }
        Records.push_back(Record);
    }
    return Records;
}

} // namespace lf::test
