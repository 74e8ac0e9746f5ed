// The program block: the application object, the main window, the About box and the
// send dialog, then the message loop until the main window closes.
#include "dialogs/AboutU.h"
#include "host/Send.h"
#include "main/main.h"

#include <memory>

int main(int argc, char** argv)
{
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    auto MainForm = std::make_unique<lf::TFetchwellAddonForm>();
    lf::FetchwellAddonForm = MainForm.get();
    auto About = std::make_unique<lf::TAboutForm>();
    lf::AboutForm = About.get();
    auto Send = std::make_unique<lf::TSendForm>();
    lf::SendForm = Send.get();
    MainForm->show();
    return App.exec();
}
