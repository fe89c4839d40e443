#pragma once

#include <QWidget>

#include <memory>

namespace vantrel {

class AudioModel;
class FontFavorites;
class FontPickerRow;
class LabeledSlider;

// The caption text settings beside the title preview: the font and text colour, then sliders for
// the size (10 to 200 pt), the text width (10 to 100 %) and the vertical position (0 to 100 %).
// Every change goes straight into the model's text style. Main thread.
class TextSettingsPanel : public QWidget {
public:
    TextSettingsPanel(std::shared_ptr<AudioModel> model, FontFavorites& favorites, QWidget* parent = nullptr);

    FontPickerRow* fontRow() const { return fontRow_; }
    LabeledSlider* sizeSlider() const { return size_; }
    LabeledSlider* widthSlider() const { return width_; }
    LabeledSlider* positionSlider() const { return position_; }

private:
    void refresh();

    std::shared_ptr<AudioModel> model_;
    FontPickerRow* fontRow_;
    LabeledSlider* size_;
    LabeledSlider* width_;
    LabeledSlider* position_;
};

}  // namespace vantrel
