#pragma once

#include <QWidget>

class QFormLayout;
class QLabel;

namespace vantrel {

class ViewerSession;

// The inspector beside the viewer: the plug-in's custom view for parameter 200, placed at the size
// the plug-in asks for (or a placeholder naming the view that is missing), and below it the values
// of the plug-in's other parameters as the host holds them at the playhead. Main thread.
class ViewerInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultViewWidth = 320;
    static constexpr int kPlaceholderHeight = 160;

    ViewerInspector(ViewerSession& session, QWidget* parent = nullptr);

    // The plug-in's view, or the placeholder when it has none.
    QWidget* customView() const { return customView_; }
    bool hasPluginView() const { return hasPluginView_; }
    // Shows the values at the playhead again.
    void refreshValues();
    // The text shown for a parameter's value.
    QString valueText(unsigned parameterID) const;

private:
    ViewerSession& session_;
    QWidget* customView_ = nullptr;
    bool hasPluginView_ = false;
    QFormLayout* values_ = nullptr;
    std::vector<std::pair<unsigned, QLabel*>> valueLabels_;
};

}  // namespace vantrel
