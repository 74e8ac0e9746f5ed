// The one pair of conversions between the system's byte strings and Qt's strings.
// The bytes are taken as UTF-8, the encoding of this platform's file names and of
// nearly every page; bytes that are not UTF-8 show as replacement characters, while
// the rows themselves keep them unchanged.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace lf {

inline QString ToQString(std::string_view S)
{
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

inline std::string FromQString(const QString& S)
{
    const QByteArray Bytes = S.toUtf8();
    return std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
}

} // namespace lf
