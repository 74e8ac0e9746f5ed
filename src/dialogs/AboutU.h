// The About box: the program's name and version, the download manager it serves, a
// copyright line and two links, on a tiled background.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace Ui {
class TAboutForm;
}

namespace lf {

class TBitmapForm;
class TExtLabel;

// What the About box says about the program's makers, kept in one place.
namespace AboutSettings {
inline constexpr const char* AuthorEMail = "linkfold@example.net";
inline constexpr const char* HomePage = "https://example.net/linkfold/";
inline constexpr const char* Copyright = "(c) The Linkfold authors";
} // namespace AboutSettings

// How a link asks the desktop to show a window: normal, or maximised.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;

// Hands a URL to the program the desktop has for it (the mail program for "mailto:",
// the browser for a web page) and returns at once; whether that worked is not told.
// Tests put their own handler in its place; the handler that was set is returned.
using TShellOpenHandler = std::function<void(const std::string& URL, int ShowCmd)>;
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler Handler);
void ShellOpen(const std::string& URL, int ShowCmd);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* Parent = nullptr);
    ~TAboutForm() override;

    // The components of the stored form.
    QLabel* Image1;
    TExtLabel* ExtLabel1;
    TExtLabel* ExtLabel2;
    TExtLabel* ExtLabel3;
    TExtLabel* ExtLabel4;
    TExtLabel* ExtLabel5;
    TExtLabel* ExtLabel6;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;
    TBitmapForm* BitmapForm1;

    // Starts a mail to the author (a click on the address), then closes the box.
    void ExtLabel5Click(QObject* Sender);
    // Opens the home page in a maximised browser window, then closes the box.
    void Label2Click(QObject* Sender);
    // Closes the box; a modal run of it then answers mrCancel.
    void Close() { close(); }

    // The window's close box and Close answer mrCancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::unique_ptr<Ui::TAboutForm> FUi;
};

// The About box, made once at start-up and kept to the end of the program.
extern TAboutForm* AboutForm;

// Shows AboutForm modally and returns its modal result.
int ShowAboutBox();

// Makes the About box's pictures available; its constructor calls it.
void InitAboutResources();

} // namespace lf
