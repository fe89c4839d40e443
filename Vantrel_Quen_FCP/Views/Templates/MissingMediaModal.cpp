/*
 * Assembles a warning dialog from the ModalContainer parts: a header naming the template, a tinted
 * list of missing paths, and a row with two buttons. Cancel goes through the container's
 * dismiss(), while the import button calls its own callback. The list keeps the full paths and
 * derives the visible text from them whenever its width changes.
 */
#include "Vantrel_Quen_FCP/Views/Templates/MissingMediaModal.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int kWidth = 360;

// The missing paths on the error colour at 8 %.
class MissingList : public QWidget {
public:
    // The labels start out empty because their width is not known yet; resizeEvent fills them in.
    explicit MissingList(const std::vector<std::string>& paths) {
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(6, 6, 6, 6);
        rows->setSpacing(2);
        for (const auto& path : paths) {
            auto* row = new QHBoxLayout;
            row->setSpacing(4);
            row->addWidget(new SymbolTextLabel(SymbolText{"photo.badge.exclamationmark", 11, {}, Palette::systemFont(11),
                                                          QVStatusColors::error(), 0}));
            auto* text = makeTextLabel({}, Palette::systemFont(11), Palette::primary(), this);
            // The label takes the width the row leaves it, so a long path cannot push the list
            // wider than the dialog.
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The whole path is kept beside its label, since shortening text that was already
            // shortened would lose characters for good when the list widens again.
            full_.push_back({text, QString::fromStdString(path)});
            row->addWidget(text, 1);
            rows->addLayout(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(QVStatusColors::error(), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
    void resizeEvent(QResizeEvent*) override {
        // One line each, shortened in the middle so both ends of a path stay readable.
        for (auto& [label, path] : full_) {
            // The layout handles the resize before this handler runs, so the label widths are
            // already the new ones. The lower bound of 0 keeps a negative width out of the
            // elision.
            label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(0, label->width())));
        }
    }

private:
    std::vector<std::pair<QLabel*, QString>> full_;
};

}  // namespace

MissingMediaModal::MissingMediaModal(MissingMediaInfo info, std::function<void()> onImportWithoutImage,
                                     std::function<void()> onDismiss, QWidget* parent)
    : ModalContainer(kWidth, std::move(onDismiss), parent) {
    addHeader(tr("Incomplete Template"),
              new InfoBadge(tr("Missing media"), "exclamationmark.triangle.fill", QVStatusColors::error()),
              "\"" + QString::fromStdString(info.templateName) + "\"" +
                  tr(" references media that wasn't included, so it can't be used as-is. Ask the author to "
                     "re-export it as a self-contained template, or import it without the missing image."));

    // With no paths the box is left out altogether and list_ stays null, which missingList()
    // passes on to its callers.
    if (!info.missing.empty()) {
        list_ = new MissingList(info.missing);
        addContent(list_);
    }

    auto* buttons = new QHBoxLayout;
    cancel_ = ModalContainer::plainButton(tr("Cancel"), Palette::secondary());
    connect(cancel_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    buttons->addWidget(cancel_);
    // The stretch pushes Cancel to the left edge and the import button to the right.
    buttons->addStretch(1);
    import_ = ModalContainer::plainButton(tr("Import Without Image"), Palette::accent());
    // This does not call dismiss(), so onDismiss does not run on this path; whatever should happen
    // to the dialog after an import is up to the callback. An empty callback makes the click do
    // nothing.
    connect(import_, &QAbstractButton::clicked, this, [onImportWithoutImage] {
        if (onImportWithoutImage) {
            onImportWithoutImage();
        }
    });
    buttons->addWidget(import_);
    addContent(buttons);
}

}  // namespace vantrel
