// Qt part of the platform layer: the section toolbar. Its buttons are flat, stand at
// fixed places, belong to named sections, show the text of their hint before "|" as
// a tooltip and a greyed copy of their picture while disabled.
#pragma once

#include <QStringList>
#include <QToolButton>
#include <QWidget>

namespace lf {

class TSpeedBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList Sections READ Sections WRITE SetSections)
public:
    explicit TSpeedBar(QWidget* Parent = nullptr);

    const QStringList& Sections() const noexcept { return FSections; }
    void SetSections(const QStringList& Value) { FSections = Value; }

    QSize sizeHint() const override { return QSize(240, 29); }
    QSize minimumSizeHint() const override { return QSize(0, 29); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QStringList FSections;
};

class TSpeedItem : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString Glyph READ Glyph WRITE SetGlyph)
public:
    explicit TSpeedItem(QWidget* Parent = nullptr);

    const QString& Section() const noexcept { return FSection; }
    void SetSection(const QString& Value) { FSection = Value; }
    // "Short|Long": the short part is the tooltip.
    const QString& Hint() const noexcept { return FHint; }
    void SetHint(const QString& Value);
    // An SVG picture; its size is the picture's own.
    const QString& Glyph() const noexcept { return FGlyph; }
    void SetGlyph(const QString& Value);

private:
    void MakeIcon();

    QString FSection;
    QString FHint;
    QString FGlyph;
};

} // namespace lf
