// The program block: the application object, the main window, the message loop.
#include "main/main.h"

#include <memory>

int main(int argc, char** argv)
{
    lf::TApplication App(argc, argv);
    App.SetTitle("Linkfold");
    auto MainForm = std::make_unique<lf::TFetchwellAddonForm>();
    lf::FetchwellAddonForm = MainForm.get();
    MainForm->show();
    return App.exec();
}
