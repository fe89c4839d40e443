#pragma once

#include "Vantrel_Quen_FCP/Model/TemplatePickerModel.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vantrel {

class AudioModel;
class HttpClient;
class ScrollShadowView;
class TemplateParamsPanel;
class TemplateSection;

// The panel in which the user chooses the caption title template: a toolbar (search, favourites,
// per-word and community toggles, refresh, and the notices), the maker's section (installed and
// community templates by name) and the custom section (favourites first, then the import tile),
// and beside them the selected template's parameters. Title files dropped anywhere on the picker
// are imported. The rules are TemplatePickerModel's; the lists are rebuilt whenever what they show
// changes. Main thread.
class CaptionTemplatePicker : public QWidget {
public:
    CaptionTemplatePicker(std::shared_ptr<AudioModel> model, TemplatePickerModel::Environment environment,
                          bool hidePerWord, std::function<void(const CaptionTemplate&)> onRemoveCustom,
                          std::shared_ptr<const HttpClient> http, QWidget* parent = nullptr);
    ~CaptionTemplatePicker() override;

    TemplatePickerModel& rules() { return rules_; }
    void setHidePerWord(bool hidePerWord);

    // The title file to import; the window's open panel unless replaced (tests).
    std::function<std::optional<std::filesystem::path>()> chooseTemplateFile;

    TemplateSection* makerSection() const { return maker_; }
    TemplateSection* customSection() const { return custom_; }
    QWidget* toolbar() const { return toolbar_; }
    QAbstractButton* favoritesToggle() const { return favoritesToggle_; }
    QAbstractButton* perWordToggle() const { return perWordToggle_; }
    QAbstractButton* communityToggle() const { return communityToggle_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QAbstractButton* resetButton() const { return reset_; }
    QLabel* errorLabel() const { return error_; }
    QWidget* restartNotice() const { return restart_; }
    QWidget* srtHint() const { return srtHint_; }
    QWidget* loadingRow() const { return loadingRow_; }
    // The failed community listing's message under the maker's cards; null while there is none.
    QWidget* communityErrorRow() const { return communityErrorRow_; }
    QLabel* communityErrorMessage() const { return communityErrorRow_ ? communityErrorMessage_ : nullptr; }
    // The chosen template's parameter values beside the lists.
    TemplateParamsPanel* parametersPanel() const { return parameters_; }

    // The picker's own import tile action.
    void pickTemplateFile();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeToolbar();
    void rebuildLists();
    void refreshToolbar();

    std::shared_ptr<AudioModel> model_;
    TemplatePickerModel rules_;
    std::function<void(const CaptionTemplate&)> onRemoveCustom_;
    std::shared_ptr<const HttpClient> http_;
    TemplateFolders folders_;
    // Previews fetched by community cards, by community id; removed with the picker.
    std::map<std::string, std::filesystem::path> previews_;
    bool isDropTargeted_ = false;
    bool rebuildQueued_ = false;
    QWidget* toolbar_;
    QAbstractButton* favoritesToggle_;
    QAbstractButton* perWordToggle_;
    QAbstractButton* communityToggle_;
    QAbstractButton* refresh_;
    QWidget* srtHint_;
    QLabel* error_;
    QWidget* restart_;
    QAbstractButton* reset_;
    ScrollShadowView* scroll_;
    QVBoxLayout* sections_;
    TemplateParamsPanel* parameters_;
    TemplateSection* maker_ = nullptr;
    TemplateSection* custom_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QWidget* communityErrorRow_ = nullptr;
    QLabel* communityErrorMessage_ = nullptr;
};

}  // namespace vantrel
