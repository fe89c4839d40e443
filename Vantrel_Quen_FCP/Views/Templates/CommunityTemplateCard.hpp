#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QAbstractButton;

namespace vantrel {

class HttpClient;
class TemplateThumbnailBlock;

// One template of the community catalogue in the picker: its preview (downloaded when the card
// comes on screen, shown as its middle frame and played while the pointer rests on the card), its
// name and author and a per-word badge; a download button when it is not installed here (a busy
// mark while its install runs), and for an installed one an update button under the pointer.
//
// The preview is fetched off the main thread into the preview cache; a card that leaves the screen
// or goes away before it arrives drops it. A preview nobody took over is removed with the card.
// Main thread.
class CommunityTemplateCard : public QWidget {
public:
    // The picker keeps the previews its cards fetched (`onPreviewLoaded` takes the file over) and
    // hands a known one to the next card of that template, so rebuilding the list fetches nothing.
    struct Preview {
        std::optional<std::filesystem::path> known;
        std::function<void(const std::filesystem::path&)> onPreviewLoaded;
    };

    CommunityTemplateCard(CommunityTemplate entry, bool isInstalled, bool isInstalling, std::function<void()> onDownload,
                          std::function<void()> onUpdate, std::shared_ptr<const HttpClient> http, Preview preview = {},
                          QWidget* parent = nullptr);
    ~CommunityTemplateCard() override;

    const CommunityTemplate& templateShown() const { return template_; }
    TemplateThumbnailBlock* thumbnail() const { return block_; }
    QAbstractButton* downloadButton() const { return download_; }
    QAbstractButton* updateButton() const { return update_; }
    QWidget* installingMark() const { return installingMark_; }
    // The downloaded preview, once it arrived.
    const std::optional<std::filesystem::path>& previewFile() const { return previewFile_; }

    void setHovered(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadPreview();
    void previewArrived(std::optional<std::filesystem::path> file);
    void refreshButtons();

    CommunityTemplate template_;
    bool isInstalled_;
    std::shared_ptr<const HttpClient> http_;
    bool hovered_ = false;
    TemplateThumbnailBlock* block_;
    QAbstractButton* download_ = nullptr;
    QAbstractButton* update_ = nullptr;
    QWidget* installingMark_ = nullptr;
    std::optional<std::filesystem::path> previewFile_;
    Preview preview_;
    bool ownsPreview_ = false;
    // The running load's stop flag, shared with its thread.
    std::shared_ptr<std::stop_source> loading_;
};

}  // namespace vantrel
