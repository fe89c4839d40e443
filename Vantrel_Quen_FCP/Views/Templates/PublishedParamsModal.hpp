#pragma once

#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"

#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vantrel {

class FontModeRow;
class ParamKindRow;
class PillToggle;
class ScrollShadowView;

// "Customize Available Parameters": after a template is imported, asks which of its detected
// parameters to offer and as what (a kind per ordinary parameter, Base or Custom per font), and for
// a per-word template when its word animation starts. The choices start from the stored kinds,
// else the detected ones. Save hands every parameter, in the detected order, with its chosen kind
// and the word-timing choice to onSave and leaves closing to the caller; Cancel, OK and the
// backdrop call onDismiss. It stores nothing itself. Main thread.
class PublishedParamsModal : public ModalContainer {
public:
    using OnSave = std::function<void(const std::vector<PublishedParameter>& params, bool perWordStartsAtZero)>;

    PublishedParamsModal(const QString& templateName, std::vector<PublishedParameter> params, bool hasPerWordAnimation,
                         const TemplateParameterRules::Kinds& storedKinds, bool perWordStartsAtZero, OnSave onSave,
                         std::function<void()> onDismiss, QWidget* parent = nullptr);

    // The kind list scrolls beyond this height.
    static constexpr int kMaxListHeight = 300;

    QLabel* description() const { return description_; }
    const std::vector<ParamKindRow*>& kindRows() const { return kindRows_; }
    const std::vector<FontModeRow*>& fontModeRows() const { return fontModeRows_; }
    // Nothing when there is no ordinary parameter.
    ScrollShadowView* kindList() const { return kindList_; }
    // Nothing without per-word animation.
    PillToggle* wordTiming() const { return wordTiming_; }
    // Cancel and Save, or OK alone (as `cancelButton`, with no save button).
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* saveButton() const { return save_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    std::vector<PublishedParameter> params_;
    OnSave onSave_;
    TemplateParameterRules::Kinds paramKinds_;
    TemplateParameterRules::FontModes fontModes_;
    bool perWordStartsAtZero_;
    QLabel* description_ = nullptr;
    std::vector<ParamKindRow*> kindRows_;
    std::vector<FontModeRow*> fontModeRows_;
    ScrollShadowView* kindList_ = nullptr;
    QWidget* kindStack_ = nullptr;
    PillToggle* wordTiming_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* save_ = nullptr;
};

}  // namespace vantrel
