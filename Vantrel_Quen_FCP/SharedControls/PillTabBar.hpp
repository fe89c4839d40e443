#pragma once

#include "Vantrel_Quen_FCP/Model/AppTab.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillRow.hpp"

namespace vantrel {

// The tool switcher in the extension's header: one pill per tool with its symbol and title, the
// current tool filled with the accent colour, all on one faint capsule. A click on a pill (its
// padding included) makes that tool the current one, also when it already is. Main thread.
class PillTabBar : public PillRow {
    Q_OBJECT
public:
    explicit PillTabBar(AppTab selected, QWidget* parent = nullptr);

    // The owner's tool flows in.
    void setSelected(AppTab tab);

signals:
    void selectedChanged(vantrel::AppTab tab);
};

}  // namespace vantrel
