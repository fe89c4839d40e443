// The extension's shared controls, each in the states a reviewer should see.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/FlowLayout.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/BreakLegend.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FCPXMLImportButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFamilyRow.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontPickerRow.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillTabBar.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PlayButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ResetButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TemplateSearchField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarCell.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarDivider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarGroup.hpp"
#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Fixes the width alone, so the height still follows the widget's own hint. It hands its argument
// back so that a call can sit inside a list of states.
QWidget* sized(QWidget* widget, int width) {
    widget->setFixedWidth(width);
    return widget;
}

// Puts widgets side by side so that they count as one state under one caption. The layout makes
// the holder their parent; the holder itself has none until the gallery's layout takes it.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 8) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    // Without margins the first widget starts at the same left edge as a single widget under
    // another caption.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget);
    }
    return holder;
}

// The look a caller draws around a bare text field: the panel, padded 8 by 2.
QWidget* fieldInPanel(QWidget* field, int width) {
    // The width is set on the panel, not on the field, so it includes the padding: a width of 180
    // leaves the field at most 180 - 8 - 8 = 164.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(field);
    return sized(qvPanel(holder, 8), width);
}

// Made without a parent, since the row that receives the text becomes its parent.
QLabel* colouredText(const QString& text, const QColor& colour) {
    return makeTextLabel(text, Palette::systemFont(12, QFont::Medium), colour, nullptr);
}

// A flat colour block, to show how a panel cuts the corners of what it holds.
class ColourBlock : public QWidget {
public:
    // The fixed size is needed because a bare widget with no layout has no size hint, and a
    // gallery could otherwise give it no room.
    ColourBlock(QColor colour, QSize size) : colour_(colour) { setFixedSize(size); }

protected:
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

enum class Alignment { left, centre, right };

// The centre item alone carries a colour for its icon, and the last label is far too long for the
// 180 wide dropdowns below. Each of the two states picks one of these by its value.
std::vector<QVDropdownItem<Alignment>> alignments() {
    return {{Alignment::left, "Left", "text.alignleft"},
            {Alignment::centre, "Centre", "text.aligncenter", QVStatusColors::warning()},
            {Alignment::right, "Right aligned captions with a long name", "text.alignright"}};
}

// Shared by the closed and the opened dropdown scene. The order of the states matters to the
// second of them, which opens the first dropdown it finds, so a state put at the top would change
// that picture too.
std::unique_ptr<QWidget> dropdownWindow() {
    // The values are 1 and 2, while the state built from them below asks for 9, which gives a
    // selection that no item matches.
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

// An empty step stands for a continuous slider, while a step of 10 over 0 to 100 gives ten
// intervals. The value is passed at construction, so the slider needs no further call before it is
// shown.
LabeledSlider* slider(const QString& label, SliderRange range, std::optional<double> step, const QString& suffix,
                      double value) {
    auto* made = new LabeledSlider({label, 64, range, step, suffix, Palette::primary(), 36}, value);
    // One width for the four sliders keeps their tracks comparable, and 260 fits the gallery: 300
    // less its side margins of 16 each leaves 268.
    made->setFixedWidth(260);
    return made;
}

}  // namespace

namespace {

// The margins add 12 to the height of the text, which the scrolling scene relies on to overflow
// its view.
QLabel* listRow(const QString& text) {
    auto* label = new QLabel(text);
    label->setContentsMargins(10, 6, 10, 6);
    return label;
}

// The list popover with a few families, one of them starred, as the user first sees it.
std::unique_ptr<QWidget> fontPickerWindow() {
    // Refreshed on each call, before the rows are created. Two scenes use this builder, and
    // neither depends on the other having run first.
    FontFamily::installedCache() = FontFamily::loadInstalled();
    return stateGallery(
        {{"Installed face", new FontPickerRow("DejaVuSans-Bold", {1, 0.8, 0.2, 1}, FontFavorites::shared())},
         {"A name no installed face has", new FontPickerRow("Missing-Font", {1, 1, 1, 1}, FontFavorites::shared())}},
        300);
}

// Adds to the caller's list instead of returning one, so these scenes follow those already in it,
// in the order written here.
void appendSecondPartScenes(std::vector<ScreenshotScene>& scenes) {
    scenes.push_back({"FontPickerRow", fontPickerWindow});
    // Uses the same window as the scene before, but clicks the font box and returns the list, so
    // the picture shows the popover without the window. findChild yields the first row added, the
    // one with the installed face.
    scenes.push_back({"FontListPopover", fontPickerWindow, [](QWidget& shown) -> QWidget* {
                          auto* picker = shown.findChild<FontPickerRow*>();
                          // The point is in the font box's own coordinates, not the window's. The
                          // click has to come before fontList() is read, since the picture is of
                          // the list as opened.
                          clickWidget(*picker->fontBox(), {20, 10});
                          return picker->fontList();
                      }});
    scenes.push_back({"FontVariantPopover",
                      [] {
                          auto window = std::make_unique<QWidget>();
                          auto* row = new FontFamilyRow({"DejaVu Sans",
                                                         {{"DejaVuSans", "Book"},
                                                          {"DejaVuSans-Oblique", "Oblique"},
                                                          {"DejaVuSans-Bold", "Bold"},
                                                          {"DejaVuSans-BoldOblique", "Bold Oblique"}}},
                                                        "DejaVuSans-Bold", FontFavorites::shared(), window.get());
                          // There is no layout in this window, so the row is placed by hand. It
                          // ends at 10 + 220 = 230 across and 10 + 26 = 36 down, inside the 260 by
                          // 50 window.
                          row->setGeometry(10, 10, 220, 26);
                          window->resize(260, 50);
                          return window;
                      },
                      [](QWidget& shown) -> QWidget* {
                          auto* row = shown.findChild<FontFamilyRow*>();
                          // Measured from the row's corner, so the click lands at 160, 22 in the
                          // window. It has to stay within the row's 220 by 26 if either size
                          // changes.
                          clickWidget(*row, {150, 12});
                          return row->stylePopover();
                      }});
    scenes.push_back({"AnimatedGifView", [] {
                          // A still frame stands for the preview: the view scales it to fit, centred.
                          QImage frame(160, 90, QImage::Format_RGB32);
                          // A new QImage starts with undefined pixels, so without the fill the
                          // picture could differ from run to run.
                          frame.fill(QColor(0x3a, 0x6e, 0xa5));
                          const QString file = QDir::temp().filePath("vantrel-screenshot-preview.png");
                          // The views are given a path, not an image, so the file has to be
                          // written before they are made. The fixed name means that a later run
                          // replaces the file instead of adding another.
                          frame.save(file);
                          auto* wide = new AnimatedGifView(file);
                          // The height is the limit here: with its proportions kept, the 160 by 90
                          // frame stays at full size and leaves 40 free on either side. In the 80
                          // by 80 view the width is the limit, and the frame shrinks to 80 by 45.
                          wide->setFixedSize(240, 90);
                          auto* small = new AnimatedGifView(file);
                          small->setFixedSize(80, 80);
                          return stateGallery({{"Wider than the image", wide}, {"Smaller than the image", small}}, 300);
                      }});
    scenes.push_back({"ScrollShadowView",
                      [] {
                          auto* content = new QWidget;
                          auto* column = new QVBoxLayout(content);
                          column->setContentsMargins(0, 0, 0, 0);
                          column->setSpacing(0);
                          // Thirty rows have to overflow the view, and they do with any font:
                          // their margins alone come to 30 x 12 = 360, twice the view's height of
                          // 180.
                          for (int index = 1; index <= 30; ++index) {
                              column->addWidget(listRow(QString("Audio source %1").arg(index)));
                          }
                          auto* view = new ScrollShadowView(content, 16, 8);
                          view->setFixedSize(240, 180);
                          return stateGallery({{"Scrolled into the middle: both bands", qvPanel(view, 8)}}, 280);
                      },
                      [](QWidget& shown) {
                          // Done on the shown window and not in the builder, because a scroll bar
                          // has no useful range until its area has been laid out. With a maximum
                          // of 0, half of it would leave the list at its top.
                          auto* view = shown.findChild<ScrollShadowView*>();
                          auto* bar = view->scrollArea()->verticalScrollBar();
                          // Half way leaves rows hidden beyond both edges; at either end there
                          // would be none on one side.
                          bar->setValue(bar->maximum() / 2);
                          return &shown;
                      }});
    scenes.push_back(
        {"ToolbarAndInfo", [] {
             // Items are added by separate calls, so the group is completed here before it goes
             // into the list of states. The divider is an item like the cells, and its place in
             // the order puts it between them.
             auto* group = new ToolbarGroup;
             group->addItem(new ToolbarCell(new HelperText("Select all")));
             group->addItem(new ToolbarDivider);
             group->addItem(new ToolbarCell(new HelperText("Clear", "xmark")));
             auto* footer = new TimelineFooterMessages;
             // Only the adjustments are filled in, with two entries, so the footer has more than
             // one name to deal with. The other fields keep their defaults.
             FCPXMLParser::AudioClip clip;
             clip.unhandledAdjustments = std::vector<std::string>{"adjust-humReduction", "adjust-loudness"};
             footer->setClips({clip});
             // The gallery is 560 wide with side margins of 16, which leaves 528, so a footer of
             // 520 fits without being cut.
             footer->setFixedWidth(520);
             return stateGallery(
                 {{"Toolbar group with cells and a divider", group},
                  {"Break legend", new BreakLegend},
                  {"Helper texts",
                   row({new HelperText("Drop an FCPXML file", "info.circle"),
                        new HelperText("Model missing", "exclamationmark.triangle.fill", HelperText::Tone::warning)})},
                  {"Info badges",
                   row({new InfoBadge("Per word", "textformat", QVStatusColors::success()),
                        new InfoBadge("v12", {}, Palette::accent(), InfoBadge::Digits::monospaced),
                        new InfoBadge("Missing media", "exclamationmark.triangle.fill", QVStatusColors::warning())})},
                  {"Timeline footer", footer}},
                 560);
         }});
    scenes.push_back({"PillTabBar", [] {
                          return stateGallery({{"Caption tool selected", new PillTabBar(AppTab::audio)},
                                               {"Analysis tool selected", new PillTabBar(AppTab::pallix)}},
                                              260);
                      }});
    scenes.push_back({"ActionButtons", [] {
                          // Shown in a row next to a button left as constructed, so that the two
                          // looks can be compared directly.
                          auto* overlapping = new SRTExportButton;
                          overlapping->setHasOverlaps(true);
                          // The state is set after construction for these controls, which is why
                          // they are named here while those in their default state are created
                          // inline.
                          auto* disabled = new PrimaryButton("Process", {}, 12);
                          disabled->setEnabled(false);
                          auto* on = new CapsuleToggle("Uppercase", "textformat");
                          on->setChecked(true);
                          auto* off = new CapsuleToggle("Shadow", {});
                          auto* offDisabled = new CapsuleToggle("Outline", {});
                          offDisabled->setEnabled(false);
                          auto* playing = new PlayButton(28);
                          playing->setPlaying(true);
                          return stateGallery(
                              {{"Import and SRT (with and without overlaps)",
                                row({new FCPXMLImportButton, new SRTExportButton, overlapping})},
                               {"Primary button with a symbol",
                                sized(new PrimaryButton("Export captions", "square.and.arrow.up", 12), 260)},
                               {"Primary button disabled", sized(disabled, 260)},
                               {"Play, pause and reset", row({new PlayButton(28), playing, new ResetButton(12)})},
                               {"Capsule toggles: on, off, disabled", row({on, off, offDisabled})}},
                              300);
                      }});
    // The button stands in a plain window of its own, since the picture is of the explanation it
    // opens and not of the button.
    scenes.push_back({"SRTOverlapExplanation",
                      [] {
                          auto window = std::make_unique<QWidget>();
                          auto* button = new SRTExportButton(window.get());
                          button->setHasOverlaps(true);
                          button->move(60, 10);
                          window->resize(200, 40);
                          return window;
                      },
                      [](QWidget& shown) -> QWidget* {
                          auto* button = shown.findChild<SRTExportButton*>();
                          // Entering is simulated, so no real pointer has to be over the button.
                          // sendEvent returns after the event has been handled, which is why the
                          // explanation can be asked for on the next line.
                          QEvent enter(QEvent::Enter);
                          QApplication::sendEvent(button, &enter);
                          return button->overlapExplanation();
                      }});
    scenes.push_back(
        {"UpdateBanner", [] {
             auto* links = row({new FeedbackButton(QString("https://vantrel.example/feedback")),
                                new WhatsNewButton(QString("https://vantrel.example/releases")),
                                new WhatsNewButton(std::nullopt)});
             // Both banners differ in the address alone, given or empty. Their width of 380 stays
             // below the 420 - 32 = 388 that the margins leave.
             return stateGallery(
                 {{"With release notes",
                   sized(new UpdateBanner("2.4.0", "2.3.1", QString("https://vantrel.example/releases/2.4.0")), 380)},
                  {"Without release notes", sized(new UpdateBanner("2.4.0", "2.3.1", std::nullopt), 380)},
                  {"Feedback and what's-new buttons (the third has no address)", links}},
                 420);
         }});
    scenes.push_back({"FlowLayout", [] {
                          auto* container = new QWidget;
                          auto* flow = new FlowLayout(6, 6, container);
                          // Labels of uneven length make the lines break at different widths, and
                          // the short last one shows how a small badge is placed.
                          for (const char* label : {"Hum Reduction", "Loudness", "Match EQ", "Noise Reduction",
                                                    "Voice Isolation", "Per word", "v3"}) {
                              flow->addWidget(new InfoBadge(label, {}, Palette::accent()));
                          }
                          // The width is fixed first and the height is worked out for the same
                          // 220, after the badges are in, since the number of lines depends on
                          // both. Changing one 220 without the other would cut the lower lines or
                          // leave a gap.
                          container->setFixedWidth(220);
                          container->setFixedHeight(flow->heightForWidth(220));
                          return stateGallery({{"Badges wrapped in 220 points, lines centred", container}}, 260);
                      }});
}

}  // namespace

// Returns descriptions only: no widget is created here, since each scene holds a function that
// builds its window when called. This lets one scene be built without the others.
std::vector<ScreenshotScene> sharedControlScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"IntegerField", [] {
                          // Text is set on one field and not on the other, which is what makes the
                          // placeholder visible in the first state.
                          auto* filled = new IntegerField("Size", {1, 100});
                          filled->setText("48");
                          return stateGallery({{"Empty, with its placeholder", sized(new IntegerField("Size", {}), 80)},
                                               {"A number", sized(filled, 80)}},
                                              200);
                      }});
    scenes.push_back({"TemplateSearchField", [] {
                          // The typed field needs a call after construction, so it is made ahead
                          // of the list; the empty one can be created in place.
                          auto* typed = new TemplateSearchField;
                          typed->setSearchText("lower third");
                          return stateGallery({{"Empty", fieldInPanel(new TemplateSearchField, 180)},
                                               {"With a search text", fieldInPanel(typed, 180)}},
                                              240);
                      }});
    // Split in two because focus belongs to a shown window: the builder supplies the text, and the
    // capture step puts the field into editing.
    scenes.push_back({"AccentTextField",
                      [] {
                          auto* field = new AccentTextField;
                          field->setText("Selected words");
                          return stateGallery({{"Editing, with its text selected", fieldInPanel(field, 160)}}, 220);
                      },
                      [](QWidget& shown) {
                          auto* field = shown.findChild<AccentTextField*>();
                          // The window is activated before the field takes focus, as a widget has
                          // keyboard focus only within the active window. Selecting comes last, so
                          // that gaining focus cannot change the selection afterwards.
                          shown.activateWindow();
                          field->setFocus();
                          field->selectAll();
                          return &shown;
                      }});
    scenes.push_back({"QVPanel", [] {
                          // The label brings its own margins, which keep the text off the panel's
                          // edge. The coloured block has none and reaches the corners, where the
                          // larger radius of 12 shows.
                          auto* plain = new QLabel("Panel content");
                          plain->setContentsMargins(12, 8, 12, 8);
                          return stateGallery({{"Radius 8 around text", qvPanel(plain, 8)},
                                               {"Radius 12 around a coloured view",
                                                qvPanel(new ColourBlock(QColor(0x3a, 0x6e, 0xa5), {160, 60}), 12)}},
                                              220);
                      }});
    scenes.push_back({"QVStatusColors", [] {
                          // The closing 12 is the spacing of the row, wider than its default of 8,
                          // as these texts have no outline to set them apart.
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
                          // The dropdowns join the window in the order of its states, so the first
                          // found is the one with the centre item selected. The popover is
                          // returned in place of the window once the click has opened it.
                          auto* dropdown = shown.findChild<QVDropdown*>();
                          clickWidget(*dropdown, {10, 10});
                          return dropdown->popover();
                      }});
    scenes.push_back(
        {"PillIconToggle", [] {
             // The options have the values 1 to 3. The last argument lists the disabled values,
             // apart from the selection, so option 3 can be selected and disabled at once; 0
             // matches none of them.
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
             // The colour is optional, and Red alone sets one. Values start at 0, so selecting 1
             // picks the red option and 2 the accent one.
             const std::vector<PillOption<int>> options{
                 {"Off", 0, "xmark"}, {"Red", 1, "circle.fill", QColor(Qt::red)}, {"Accent", 2, "checkmark"}};
             // The callbacks are empty because the pictures show a given selection and nothing has
             // to follow a change. The empty list is written with its full type, since a bare pair
             // of braces would not say which kind of option it holds.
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
                          // The values 37.9 and -2.7 are not whole, which shows how the readout
                          // writes a fraction. The slider to be edited has to stay last, because
                          // the capture step picks it by position.
                          return stateGallery({{"Continuous", slider("Opacity", {0, 100}, std::nullopt, "%", 37.9)},
                                               {"Ten steps, with tick dots", slider("Size", {0, 100}, 10, "pt", 40)},
                                               {"Negative value", slider("Offset", {-10, 10}, std::nullopt, "", -2.7)},
                                               {"Editing the value", slider("Tracking", {0, 100}, 5, "%", 55)}},
                                              300);
                      },
                      [](QWidget& shown) {
                          // The list follows the order in which the sliders joined the window, so
                          // the last is Tracking. It must not be empty, as last() needs at least
                          // one element.
                          auto sliders = shown.findChildren<LabeledSlider*>();
                          LabeledSlider* editing = sliders.last();
                          // The click goes to the readout, in its own coordinates, and not to the
                          // slider as a whole. The window is then returned, so the edited slider
                          // appears beside the three at rest.
                          clickWidget(*editing->readout(), {10, 5});
                          return &shown;
                      }});
    scenes.push_back(
        {"CircularSlider", [] {
             // Gives the dials one size, so that the angle is the only difference between them.
             // Five of 24 with four gaps of 8 take 152, which fits the 188 left inside the 220
             // wide gallery.
             auto dial = [](double degrees) {
                 auto* made = new CircularSlider(degrees);
                 made->setFixedSize(24, 24);
                 return made;
             };
             return stateGallery(
                 {{"0, 45, 90, 180 and 270 degrees", row({dial(0), dial(45), dial(90), dial(180), dial(270)})}}, 220);
         }});
    scenes.push_back({"ColorSwatch", [] {
                          // The fourth component is the opacity: three swatches are opaque, and
                          // the red one at 0.5 shows how a see-through colour is drawn.
                          return stateGallery(
                              {{"Opaque colours, white, and red at half opacity",
                                row({new ColorSwatch({0.95, 0.3, 0.2, 1}), new ColorSwatch({0.2, 0.6, 1, 1}),
                                     new ColorSwatch({1, 1, 1, 1}), new ColorSwatch({1, 0, 0, 0.5})})}},
                              260);
                      }});
    // Called last, so the scenes above keep their place at the front of the list.
    appendSecondPartScenes(scenes);
    return scenes;
}

}  // namespace vantrel
