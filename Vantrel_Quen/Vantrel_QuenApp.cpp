#include "Vantrel_Quen/Vantrel_QuenApp.hpp"

#include <QVBoxLayout>

namespace vantrel {

std::unique_ptr<QWidget> Vantrel_QuenApp::makeWindow() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());  // the style's default margins are the padding
    layout->addWidget(new QLabel(QObject::tr(kMessage)));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return window;
}

}  // namespace vantrel
