// Vantrel-Quen: the container application of the workflow extension.

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/UIProbe.hpp"
#include "Vantrel_Quen/Vantrel_QuenApp.hpp"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The dark appearance goes on before makeWindow runs, so the window is built with it; main's
    // unique_ptr owns the window until exec has returned.
    vantrel::Palette::applyDarkAppearance(application);
    vantrel::UIProbe::answerIfAsked(application);
    const auto window = vantrel::Vantrel_QuenApp::makeWindow();
    window->show();
    application.exec();
    return 0;
}
