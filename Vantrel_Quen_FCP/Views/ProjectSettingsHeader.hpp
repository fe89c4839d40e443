#pragma once

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;

namespace vantrel {

class AudioModel;
class FrameratePickerButton;
class IntegerField;

// The first row of the export options: "Project Settings", a reset button while the export frame
// differs from the loaded project's, the width and height fields (not for native captions) and
// the frame-rate picker. The values live in the model; its rules are ExportOptions'. Main thread.
class ProjectSettingsHeader : public QWidget {
public:
    explicit ProjectSettingsHeader(std::shared_ptr<AudioModel> model, QWidget* parent = nullptr);

    QAbstractButton* resetButton() const { return reset_; }
    IntegerField* widthField() const { return width_; }
    IntegerField* heightField() const { return height_; }
    FrameratePickerButton* frameratePicker() const { return picker_; }

private:
    void refresh();

    std::shared_ptr<AudioModel> model_;
    QAbstractButton* reset_;
    IntegerField* width_;
    QLabel* times_;
    IntegerField* height_;
    FrameratePickerButton* picker_;
};

}  // namespace vantrel
