// The program block: the application object, the main window, the About box and the
// send dialog, then the message loop until the main window closes. Files named as
// arguments are imported into the list, web addresses fetched and imported.
#include "dialogs/AboutU.h"
#include "dialogs/OpenAddress.h"
#include "host/Send.h"
#include "main/main.h"
#include "platform/FileUtils.h"

#include <QFile>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Started under a file-size limit, a save past it fails with its error box and
    // leaves no temporary file, instead of ending the program half-way.
    lf::IgnoreFileSizeSignal();
    // The settings file: $XDG_CONFIG_HOME/Linkfold/Linkfold.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("Linkfold"));
    QCoreApplication::setApplicationName(QStringLiteral("Linkfold"));
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    // The desktop entry, so that the desktop shows this window with its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("net.example.linkfold"));
    auto MainForm = std::make_unique<lf::TFetchwellAddonForm>();
    lf::FetchwellAddonForm = MainForm.get();
    auto About = std::make_unique<lf::TAboutForm>();
    lf::AboutForm = About.get();
    auto Send = std::make_unique<lf::TSendForm>();
    lf::SendForm = Send.get();
    MainForm->show();
    // Files named on the command line (a file manager's "Open with") are imported
    // once the window is up; http and https addresses are fetched and imported.
    std::vector<std::string> Files;
    std::vector<std::string> Addresses;
    const QStringList Args = QCoreApplication::arguments();
    for (int I = 1; I < Args.size(); ++I) {
        const std::string Arg = QFile::encodeName(Args[I]).toStdString();
        if (lf::IsAddressArgument(Arg))
            Addresses.push_back(Args[I].toStdString());
        else
            Files.push_back(Arg);
    }
    if (!Files.empty())
        QTimer::singleShot(0, MainForm.get(), [&MainForm, Files] { MainForm->OpenFiles(Files); });
    if (!Addresses.empty())
        QTimer::singleShot(0, MainForm.get(), [&MainForm, Addresses] { MainForm->OpenAddresses(Addresses); });
    return App.exec();
}
