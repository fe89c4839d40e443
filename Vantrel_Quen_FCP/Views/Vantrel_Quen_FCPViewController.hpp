#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace vantrel {

class AppShell;
class AudioModel;

// Where the workflow extension starts: the editing host creates one per extension process (by the
// class name its bundle's Info.plist gives). It makes the one tool model every view shares, and on
// loading its view starts the once-per-process sweep of stale temporary files and shows the root
// view filling the controller's area. Main thread.
class Vantrel_Quen_FCPViewController : public QWidget {
public:
    // The tool model restores its saved state while the same host run goes on.
    explicit Vantrel_Quen_FCPViewController(QWidget* parent = nullptr);
    // With a given model (tests, or a host that keeps its own).
    Vantrel_Quen_FCPViewController(std::shared_ptr<AudioModel> model, QWidget* parent = nullptr);
    ~Vantrel_Quen_FCPViewController() override;

    const std::shared_ptr<AudioModel>& model() const { return model_; }
    // Made when the view is first shown (or asked for).
    AppShell* rootView();
    // "<host name> <host version>" of the editing host; empty while no host carries the extension.
    static QString hostInfoString();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadView();

    std::shared_ptr<AudioModel> model_;
    AppShell* rootView_ = nullptr;
};

}  // namespace vantrel
