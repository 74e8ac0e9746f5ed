// Plain part of the platform layer: INI files with the private-profile rules.
#pragma once

#include "Classes.h"

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// "Unable to write to %s"
class EIniFileException : public Exception {
    using Exception::Exception;
};

// An INI file, read afresh on every call and changed one key at a time.
//
// The text is split into lines at CR LF, CR or LF; every other byte, NUL among them,
// is part of a line. A line, trimmed of blanks and tabs, is one of:
//   "[name]"       a section header; the name between the brackets is trimmed too;
//   ";..."         a comment;
//   "name=value"   a key: the name is the trimmed text before the first "=", the
//                  value the trimmed rest, less one pair of matching double or single
//                  quotes around it;
//   anything else  ignored (a blank line, say).
// Section and key names compare trimmed and without ASCII case; the first matching
// section and, within it, the first matching key are the ones read and written. Keys
// before the first section belong to no section and cannot be reached.
class TIniFile : public TObject {
public:
    explicit TIniFile(std::string FileName)
        : FFileName(std::move(FileName))
    {
    }
    const std::string& FileName() const noexcept { return FFileName; }

    // The value of Ident in Section; Default when the file, the section or the key is
    // missing, or when the file cannot be read.
    std::string ReadString(
        const std::string& Section, const std::string& Ident, const std::string& Default) const;

    // Sets Ident in Section to Value (written as it is, without quotes), changing only
    // that key's line (see UpdatedText) and creating the section or the file when
    // missing. The file is replaced whole with WriteFileAtomic, so a failed write leaves
    // it as it was. Raises EIniFileException when the entry is refused (see
    // UpdatedText), the file exists but cannot be read, or the write fails.
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);

    // The rules over a file's bytes in memory; the two calls above are these plus the
    // file reading and writing.

    // The value of Ident in Section of Text, or nothing when the section or key is missing.
    static std::optional<std::string> FindValue(
        std::string_view Text, std::string_view Section, std::string_view Ident);

    // Text with Ident in Section set to Value. Every other line stays as it was, byte
    // for byte, its line ending included:
    //   - a key that exists has its line replaced by "Name=Value" CR LF, Name being the
    //     key's spelling in the file;
    //   - a key missing from an existing section gets "Ident=Value" CR LF after the
    //     section's last non-blank line;
    //   - a missing section is added at the end as "[Section]" CR LF "Ident=Value" CR LF.
    // A line without an ending that is followed by new text first gets CR LF.
    // Nothing when the entry is refused because it would change the file's structure:
    // CR, LF or NUL in Section, Ident or Value; "]" in Section; "=" in Ident, or Ident
    // beginning (once trimmed) with "[" or ";".
    static std::optional<std::string> UpdatedText(
        std::string_view Text, std::string_view Section, std::string_view Ident, std::string_view Value);

private:
    std::string FFileName;
};

} // namespace lf
