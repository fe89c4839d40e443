// The extension's shared controls, each in the states a reviewer should see.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TemplateSearchField.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vantrel {

namespace {

QWidget* sized(QWidget* widget, int width) {
    widget->setFixedWidth(width);
    return widget;
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 8) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    return holder;
}

// The look a caller draws around a bare text field: the panel, padded 8 by 2.
QWidget* fieldInPanel(QWidget* field, int width) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(field);
    return sized(qvPanel(holder, 8), width);
}

QLabel* colouredText(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setFont(Palette::systemFont(12, QFont::Medium));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

// A flat colour block, to show how a panel cuts the corners of what it holds.
class ColourBlock : public QWidget {
public:
    ColourBlock(QColor colour, QSize size) : colour_(colour) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

enum class Alignment { left, centre, right };

std::vector<QVDropdownItem<Alignment>> alignments() {
    return {{Alignment::left, "Left", "text.alignleft"},
            {Alignment::centre, "Centre", "text.aligncenter", QVStatusColors::warning()},
            {Alignment::right, "Right aligned captions with a long name", "text.alignright"}};
}

std::unique_ptr<QWidget> dropdownWindow() {
    auto noIcons = std::vector<QVDropdownItem<int>>{{1, "Word"}, {2, "Line"}};
    return stateGallery(
        {{"Selected item with a coloured icon",
          sized(QVDropdown::make<Alignment>(alignments(), Alignment::centre, [](const Alignment&) {}), 180)},
         {"Long label cut to one line",
          sized(QVDropdown::make<Alignment>(alignments(), Alignment::right, [](const Alignment&) {}), 180)},
         {"Selection matches no item", sized(QVDropdown::make<int>(noIcons, 9, [](const int&) {}), 180)},
         {"No items", sized(QVDropdown::make<int>({}, 0, [](const int&) {}), 180)}},
        240);
}

LabeledSlider* slider(const QString& label, SliderRange range, std::optional<double> step, const QString& suffix,
                      double value) {
    auto* made = new LabeledSlider({label, 64, range, step, suffix, Palette::primary(), 36}, value);
    made->setFixedWidth(260);
    return made;
}

}  // namespace

std::vector<ScreenshotScene> sharedControlScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"IntegerField", [] {
                          auto* filled = new IntegerField("Size", {1, 100});
                          filled->setText("48");
                          return stateGallery({{"Empty, with its placeholder", sized(new IntegerField("Size", {}), 80)},
                                               {"A number", sized(filled, 80)}},
                                              200);
                      }});
    scenes.push_back({"TemplateSearchField", [] {
                          auto* typed = new TemplateSearchField;
                          typed->setSearchText("lower third");
                          return stateGallery({{"Empty", fieldInPanel(new TemplateSearchField, 180)},
                                               {"With a search text", fieldInPanel(typed, 180)}},
                                              240);
                      }});
    scenes.push_back({"AccentTextField",
                      [] {
                          auto* field = new AccentTextField;
                          field->setText("Selected words");
                          return stateGallery({{"Editing, with its text selected", fieldInPanel(field, 160)}}, 220);
                      },
                      [](QWidget& shown) {
                          auto* field = shown.findChild<AccentTextField*>();
                          shown.activateWindow();
                          field->setFocus();
                          field->selectAll();
                          return &shown;
                      }});
    scenes.push_back({"QVPanel", [] {
                          auto* plain = new QLabel("Panel content");
                          plain->setContentsMargins(12, 8, 12, 8);
                          return stateGallery({{"Radius 8 around text", qvPanel(plain, 8)},
                                               {"Radius 12 around a coloured view",
                                                qvPanel(new ColourBlock(QColor(0x3a, 0x6e, 0xa5), {160, 60}), 12)}},
                                              220);
                      }});
    scenes.push_back({"QVStatusColors", [] {
                          return stateGallery({{"Warning, error, success, compound accent",
                                                row({colouredText("Warning", QVStatusColors::warning()),
                                                     colouredText("Error", QVStatusColors::error()),
                                                     colouredText("Success", QVStatusColors::success()),
                                                     colouredText("Compound", QVStatusColors::compoundAccent())},
                                                    12)}},
                                              300);
                      }});
    scenes.push_back({"QVDropdown", dropdownWindow});
    scenes.push_back({"QVDropdownList", dropdownWindow, [](QWidget& shown) -> QWidget* {
                          auto* dropdown = shown.findChild<QVDropdown*>();
                          clickWidget(*dropdown, {10, 10});
                          return dropdown->popover();
                      }});
    scenes.push_back(
        {"PillIconToggle", [] {
             const std::vector<PillIconOption<int>> options{
                 {"Word", "textformat", 1}, {"Line", "text.alignleft", 2}, {"Page", "square.and.arrow.up", 3}};
             return stateGallery(
                 {{"First selected, third disabled", PillIconToggle::make<int>(options, 1, [](const int&) {}, {3})},
                  {"Disabled option selected by its owner",
                   PillIconToggle::make<int>(options, 3, [](const int&) {}, {3})},
                  {"Selection matches no option", PillIconToggle::make<int>(options, 0, [](const int&) {})}},
                 300);
         }});
    scenes.push_back(
        {"PillToggle", [] {
             const std::vector<PillOption<int>> options{
                 {"Off", 0, "xmark"}, {"Red", 1, "circle.fill", QColor(Qt::red)}, {"Accent", 2, "checkmark"}};
             return stateGallery(
                 {{"Red option selected", PillToggle::make<int>(options, 1, [](const int&) {})},
                  {"Accent option selected", PillToggle::make<int>(options, 2, [](const int&) {})},
                  {"Labels only", PillToggle::make<int>(std::vector<std::pair<QString, int>>{{"SRT", 0}, {"FCPXML", 1}},
                                                        0, [](const int&) {})},
                  {"No options", PillToggle::make<int>(std::vector<PillOption<int>>{}, 0, [](const int&) {})}},
                 260);
         }});
    scenes.push_back({"LabeledSlider",
                      [] {
                          return stateGallery({{"Continuous", slider("Opacity", {0, 100}, std::nullopt, "%", 37.9)},
                                               {"Ten steps, with tick dots", slider("Size", {0, 100}, 10, "pt", 40)},
                                               {"Negative value", slider("Offset", {-10, 10}, std::nullopt, "", -2.7)},
                                               {"Editing the value", slider("Tracking", {0, 100}, 5, "%", 55)}},
                                              300);
                      },
                      [](QWidget& shown) {
                          auto sliders = shown.findChildren<LabeledSlider*>();
                          LabeledSlider* editing = sliders.last();
                          clickWidget(*editing->readout(), {10, 5});
                          return &shown;
                      }});
    scenes.push_back(
        {"CircularSlider", [] {
             auto dial = [](double degrees) {
                 auto* made = new CircularSlider(degrees);
                 made->setFixedSize(24, 24);
                 return made;
             };
             return stateGallery(
                 {{"0, 45, 90, 180 and 270 degrees", row({dial(0), dial(45), dial(90), dial(180), dial(270)})}}, 220);
         }});
    scenes.push_back({"ColorSwatch", [] {
                          return stateGallery(
                              {{"Opaque colours, white, and red at half opacity",
                                row({new ColorSwatch({0.95, 0.3, 0.2, 1}), new ColorSwatch({0.2, 0.6, 1, 1}),
                                     new ColorSwatch({1, 1, 1, 1}), new ColorSwatch({1, 0, 0, 0.5})})}},
                              260);
                      }});
    return scenes;
}

}  // namespace vantrel
