/*
 * Asks how a template's parameters should be offered and hands the answers to its owner on Save.
 * The constructor seeds working copies of the kinds, font modes and word timing, then builds the
 * rows from them. Picks change those copies, keyed by parameter id, and nothing leaves the modal
 * until save() combines them with the original parameters. Cancel goes through dismiss() and never
 * calls onSave_.
 */
#include "Vantrel_Quen_FCP/Views/Templates/PublishedParamsModal.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormParts.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int kWidth = 360;

using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;

}  // namespace

// The seeds read params_, the member, since `params` has been moved from by then. Members are
// initialised in the order of their declaration, so params_ must be declared ahead of paramKinds_
// and fontModes_.
PublishedParamsModal::PublishedParamsModal(const QString& templateName, std::vector<PublishedParameter> params,
                                           bool hasPerWordAnimation, const TemplateParameterRules::Kinds& storedKinds,
                                           bool perWordStartsAtZero, OnSave onSave, std::function<void()> onDismiss,
                                           QWidget* parent)
    : ModalContainer(kWidth, std::move(onDismiss), parent),
      params_(std::move(params)),
      onSave_(std::move(onSave)),
      paramKinds_(TemplateParameterRules::seedKinds(params_, storedKinds)),
      fontModes_(TemplateParameterRules::seedFontModes(params_, storedKinds)),
      perWordStartsAtZero_(perWordStartsAtZero) {
    // 1. Title, the per-word badge and what the modal asks.
    const QString quoted = "\"" + templateName + "\"";
    QString text;
    // Parameters take precedence: a template with both parameters and a per-word animation gets
    // the first text, and the badge in the header tells of the animation.
    if (!params_.empty()) {
        text = tr("Detected the following published parameters in %1. Choose a type for each parameter.").arg(quoted);
    } else if (hasPerWordAnimation) {
        text = tr("Configure per-word animation for %1.").arg(quoted);
    } else {
        text = tr("No published parameters detected in %1.").arg(quoted);
    }
    description_ = addHeader(tr("Customize Available Parameters"),
                             hasPerWordAnimation ? TemplateFormParts::perWordBadge() : nullptr, text);

    // 2. When the word animation starts.
    if (hasPerWordAnimation) {
        auto* timing = new QHBoxLayout;
        timing->setSpacing(4);
        timing->addWidget(makeTextLabel(tr("Word Timing"), Palette::systemFont(Palette::kCaptionFontSize),
                                        Palette::primary(), nullptr));
        timing->addStretch(1);
        // The bool is perWordStartsAtZero_ itself: true starts the animation straight away, false
        // late.
        std::vector<std::pair<QString, bool>> choices{{tr("Straight Away"), true}, {tr("Late Start"), false}};
        wordTiming_ = PillToggle::make<bool>(std::move(choices), perWordStartsAtZero_,
                                             [this](const bool& startsAtZero) { perWordStartsAtZero_ = startsAtZero; });
        timing->addWidget(wordTiming_);
        addContent(timing);
    }

    // 3. A Base / Custom row per font parameter.
    for (const auto& param : TemplateParameterRules::fontModeParams(params_)) {
        // Copied into the closure below, because `param` ends with its loop turn while the row
        // lives on.
        const std::string id = param.id();
        const auto seeded = fontModes_.find(id);
        auto* row = new FontModeRow(QString::fromStdString(param.name),
                                    seeded == fontModes_.end() ? FontMode::base : seeded->second,
                                    [this, id](FontMode mode) { fontModes_[id] = mode; });
        fontModeRows_.push_back(row);
        addContent(row);
    }

    // 4. A kind row per ordinary parameter, in a list that grows up to its limit, then scrolls.
    const auto kindParams = TemplateParameterRules::kindRowParams(params_);
    if (!kindParams.empty()) {
        kindStack_ = new QWidget;
        auto* stack = new QVBoxLayout(kindStack_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        for (const auto& param : kindParams) {
            const std::string id = param.id();
            const auto seeded = paramKinds_.find(id);
            // As with fonts, a missing seed is shown as Off without being entered in paramKinds_.
            // Dropdown is offered only for a list with at least one option, so a present but empty
            // list does not count; point depends on defaultX.
            auto* row = new ParamKindRow(QString::fromStdString(param.name),
                                         seeded == paramKinds_.end() ? Kind::off : seeded->second,
                                         param.options && !param.options->empty(), param.defaultX.has_value(),
                                         [this, id](Kind kind) { paramKinds_[id] = kind; });
            kindRows_.push_back(row);
            stack->addWidget(row);
        }
        kindList_ = new ScrollShadowView(kindStack_, 20, 0);
        // The smaller of the two heights wins: a short list fits its rows exactly, a long one
        // stops at kMaxListHeight and scrolls.
        kindList_->setFixedHeight(std::min(kindStack_->sizeHint().height(), kMaxListHeight));
        // Installed after kindList_ is set, because eventFilter() uses that pointer as soon as an
        // event for the stack arrives.
        kindStack_->installEventFilter(this);
        addContent(kindList_);
    }

    // 5. Buttons.
    auto* buttons = new QHBoxLayout;
    // A per-word animation alone is enough for Save, since the timing is an answer too. With
    // neither there is nothing to store, so one OK button closes the modal; it is kept in cancel_,
    // and save_ is not assigned.
    if (!params_.empty() || hasPerWordAnimation) {
        cancel_ = ModalContainer::plainButton(tr("Cancel"), Palette::secondary());
        connect(cancel_, &QAbstractButton::clicked, this, [this] { dismiss(); });
        buttons->addWidget(cancel_);
        buttons->addStretch(1);
        save_ = ModalContainer::plainButton(tr("Save"), Palette::accent());
        connect(save_, &QAbstractButton::clicked, this, [this] { save(); });
        buttons->addWidget(save_);
    } else {
        buttons->addStretch(1);
        cancel_ = ModalContainer::plainButton(tr("OK"), Palette::accent());
        connect(cancel_, &QAbstractButton::clicked, this, [this] { dismiss(); });
        buttons->addWidget(cancel_);
    }
    addContent(buttons);
}

// Row heights can change after construction, as when a long parameter name wraps to a second line
// at the final width. A resize or a layout request of the stack is the cue to measure again. The
// event is passed on to the base class, so the stack still gets its normal handling.
bool PublishedParamsModal::eventFilter(QObject* watched, QEvent* event) {
    // The list is as tall as its rows, up to the limit.
    if (watched == kindStack_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        const int rowsHeight = kindStack_->sizeHint().height();
        kindList_->setFixedHeight(std::min(rowsHeight, kMaxListHeight));
    }
    return ModalContainer::eventFilter(watched, event);
}

// Does not dismiss the modal itself; what follows a save is up to onSave_. For a template with
// only a per-word animation, the saved parameters are built from an empty list and the timing flag
// carries the answer.
void PublishedParamsModal::save() {
    if (onSave_) {
        onSave_(TemplateParameterRules::savedParams(params_, paramKinds_, fontModes_), perWordStartsAtZero_);
    }
}

}  // namespace vantrel
