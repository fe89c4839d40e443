#include "Vantrel_Quen_FCP/Views/Vantrel_Quen_FCPViewController.hpp"

#include "Platform/ProApps/ProExtensionHost.hpp"
#include "VantrelKit/QVHostInfo.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/TempJanitor.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"

#include <QVBoxLayout>

namespace vantrel {

Vantrel_Quen_FCPViewController::Vantrel_Quen_FCPViewController(QWidget* parent)
    : Vantrel_Quen_FCPViewController(AudioModel::create(AudioModel::Environment::standard()), parent) {}

Vantrel_Quen_FCPViewController::Vantrel_Quen_FCPViewController(std::shared_ptr<AudioModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName("Vantrel_Quen_FCPViewController");
}

Vantrel_Quen_FCPViewController::~Vantrel_Quen_FCPViewController() = default;

AppShell* Vantrel_Quen_FCPViewController::rootView() {
    if (rootView_ == nullptr) {
        loadView();
    }
    return rootView_;
}

QString Vantrel_Quen_FCPViewController::hostInfoString() {
    const auto host = ProExtensionHostSingleton();
    if (!host) {
        return {};
    }
    return QString::fromStdString(host->name() + " " + host->versionString());
}

void Vantrel_Quen_FCPViewController::loadView() {
    QVHostInfo::shared().setIsWorkflowExtension(true);
    TempJanitor::sweep();  // at most once per process, in the background
    rootView_ = new AppShell(model_, AppShell::updateDismissedForProcess);
    // The root view always fills the controller's area, whatever size the host gives it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rootView_);
}

void Vantrel_Quen_FCPViewController::showEvent(QShowEvent* event) {
    rootView();
    QWidget::showEvent(event);
    window()->setWindowTitle("");
}

}  // namespace vantrel
