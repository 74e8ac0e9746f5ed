#include "FileEdit.h"

#include "Forms.h"
#include "QtStrings.h"
#include "platform/FileUtils.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>

namespace lf {

namespace {
// The browse button's picture: a small open folder, drawn here so that it follows
// the palette.
QIcon BrowseIcon(const QPalette& Palette)
{
    QIcon Icon;
    // Drawn for ordinary and high-resolution screens alike.
    for (const qreal Ratio : {1.0, 2.0}) {
        QPixmap Pixmap(QSize(16, 16) * Ratio);
        Pixmap.setDevicePixelRatio(Ratio);
        Pixmap.fill(Qt::transparent);
        QPainter P(&Pixmap);
        P.setRenderHint(QPainter::Antialiasing, Ratio > 1.0);
        P.setPen(QPen(Palette.color(QPalette::WindowText), 1.0 / Ratio * (Ratio > 1.0 ? 1.5 : 1.0)));
        P.setBrush(QColor(0xF2, 0xC7, 0x4A));
        P.drawRect(QRectF(1.5, 4.5, 12, 9));
        P.drawRect(QRectF(1.5, 3.5, 5, 1));
        P.setBrush(QColor(0xFF, 0xE0, 0x80));
        const QPointF Flap[]
            = {QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)};
        P.drawPolygon(Flap, 4);
        P.end();
        Icon.addPixmap(Pixmap);
    }
    return Icon;
}
} // namespace

std::string FirstCommandLineItem(const std::string& Text)
{
    std::size_t I = 0;
    while (I < Text.size() && (Text[I] == ' ' || Text[I] == '\t'))
        ++I;
    if (I < Text.size() && Text[I] == '"') {
        const std::size_t End = Text.find('"', I + 1);
        return Text.substr(I + 1, End == std::string::npos ? std::string::npos : End - I - 1);
    }
    const std::size_t End = Text.find_first_of(" \t", I);
    return Text.substr(I, End == std::string::npos ? std::string::npos : End - I);
}

TFilenameEdit::TFilenameEdit(QWidget* Parent)
    : QWidget(Parent)
    , FEdit(new QLineEdit(this))
    , FButton(new QToolButton(this))
    , FClickKey(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this))
{
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(FEdit);
    Layout->addWidget(FButton);
    FButton->setIcon(BrowseIcon(palette()));
    // Reached by Tab after the edit, so that the keyboard finds it as the mouse does.
    FButton->setFocusPolicy(Qt::TabFocus);
    FButton->setToolTip(QStringLiteral("Browse"));
    FButton->setAccessibleName(QStringLiteral("Browse"));
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    FClickKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(FButton, &QToolButton::clicked, this, [this] { Guarded([this] { DoClick(); }); });
    connect(FClickKey, &QShortcut::activated, this, [this] { Guarded([this] { DoClick(); }); });
    connect(FEdit, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            Guarded([this] { OnChange(this); });
    });
}

std::string TFilenameEdit::Text() const
{
    return FromQString(FEdit->text());
}

void TFilenameEdit::SetText(const std::string& Value)
{
    FEdit->setText(ToQString(Value));
}

std::string TFilenameEdit::FileName() const
{
    std::string T = Text();
    if (!T.empty() && FileExists(T))
        return T;
    return FirstCommandLineItem(T);
}

void TFilenameEdit::SetFileName(const std::string& Value)
{
    SetText(Value.find(' ') != std::string::npos ? "\"" + Value + "\"" : Value);
}

QKeySequence TFilenameEdit::ClickKey() const
{
    return FClickKey->key();
}

void TFilenameEdit::SetClickKey(const QKeySequence& Key)
{
    FClickKey->setKey(Key);
}

void TFilenameEdit::DoClick()
{
    TOpenDialog Dialog;
    Dialog.FileName = FileName();
    Dialog.Filter = FFilter;
    Dialog.FilterIndex = FFilterIndex;
    Dialog.Title = FDialogTitle;
    Dialog.InitialDir = FInitialDir;
    Dialog.Options = FDialogOptions;
    if (Dialog.Execute()) {
        SetFileName(Dialog.FileName);
        FEdit->setFocus();
    }
}

QString TFilenameEdit::QFilter() const
{
    return ToQString(FFilter);
}
void TFilenameEdit::SetQFilter(const QString& Value)
{
    FFilter = FromQString(Value);
}
QString TFilenameEdit::QDialogTitle() const
{
    return ToQString(FDialogTitle);
}
void TFilenameEdit::SetQDialogTitle(const QString& Value)
{
    FDialogTitle = FromQString(Value);
}

} // namespace lf
