// Qt part of the platform layer: a single-line edit for a file name with a browse
// button beside it that opens a file-open dialog on the current name.
#pragma once

#include "Dialogs.h"

#include <QKeySequence>
#include <QWidget>

#include <functional>
#include <string>

class QLineEdit;
class QToolButton;
class QShortcut;

namespace lf {

class TFilenameEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Filter READ QFilter WRITE SetQFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString DialogTitle READ QDialogTitle WRITE SetQDialogTitle)
    Q_PROPERTY(unsigned DialogOptions READ DialogOptions WRITE SetDialogOptions)
    Q_PROPERTY(QKeySequence ClickKey READ ClickKey WRITE SetClickKey)
public:
    explicit TFilenameEdit(QWidget* Parent = nullptr);

    // The text as the user sees it; a path chosen with the browse button that holds a
    // blank stands in double quotes.
    std::string Text() const;
    void SetText(const std::string& Value);
    // The text itself when a file of that name exists; otherwise the first item of the
    // text read as a command line, a double-quoted item counting as one. Empty for an
    // empty or blank text.
    std::string FileName() const;
    void SetFileName(const std::string& Value);

    const std::string& Filter() const noexcept { return FFilter; }
    void SetFilter(const std::string& Value) { FFilter = Value; }
    int FilterIndex() const noexcept { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    const std::string& DialogTitle() const noexcept { return FDialogTitle; }
    void SetDialogTitle(const std::string& Value) { FDialogTitle = Value; }
    unsigned DialogOptions() const noexcept { return FDialogOptions; }
    void SetDialogOptions(unsigned Value) { FDialogOptions = Value; }
    // The folder the browse dialog shows first when the text names no file.
    const std::string& InitialDir() const noexcept { return FInitialDir; }
    void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
    QKeySequence ClickKey() const;
    void SetClickKey(const QKeySequence& Key);

    // Opens the browse dialog; the chosen file replaces the text.
    void DoClick();

    QLineEdit* Edit() const noexcept { return FEdit; }
    QToolButton* Button() const noexcept { return FButton; }

    // Runs on every change of the text, through the guard.
    std::function<void(QObject* Sender)> OnChange;

private:
    QString QFilter() const;
    void SetQFilter(const QString& Value);
    QString QDialogTitle() const;
    void SetQDialogTitle(const QString& Value);

    QLineEdit* FEdit;
    QToolButton* FButton;
    QShortcut* FClickKey;
    std::string FFilter;
    int FFilterIndex = 0;
    std::string FDialogTitle;
    std::string FInitialDir;
    unsigned FDialogOptions = ofHideReadOnly;
};

// The first item of a command line: up to the first blank, or a double-quoted item
// without its quotes; leading blanks are skipped.
std::string FirstCommandLineItem(const std::string& Text);

} // namespace lf
