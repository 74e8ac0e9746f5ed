// The font and the measures the text-drawing tests lay their expectations out in.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <string>

namespace lf::test {

// A bitmap-exact font: the same pixels on every run.
inline QFont TestFont()
{
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(16);
    F.setStyleStrategy(QFont::NoAntialias);
    return F;
}

inline int Adv(const std::string& S)
{
    return QFontMetrics(TestFont()).horizontalAdvance(QString::fromStdString(S));
}

inline int LineHeight()
{
    return QFontMetrics(TestFont()).height();
}

} // namespace lf::test
