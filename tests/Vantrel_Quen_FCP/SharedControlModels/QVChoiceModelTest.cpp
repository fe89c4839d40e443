/*
 * Drives the dropdown and pill models without any widget. Both take their options, selection and
 * write callback from a QVChoiceValues, and a click goes through it: the callback receives the
 * value and the model's own selection follows. The tests record the written values, so they can
 * tell a repeated write from none and compare it with what the model then shows.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/QVChoiceModel.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel;

namespace {

struct Written {
    std::vector<std::string> values;
};

// The callback holds a reference to the Written it is given, so that object must outlive the
// model; the tests declare it first for this reason.
std::unique_ptr<QVChoiceValues<std::string>> choices(std::vector<std::string> values, std::string selection,
                                                     Written& written) {
    return std::make_unique<QVChoiceValues<std::string>>(
        std::move(values), std::move(selection),
        [&written](const std::string& value) { written.values.push_back(value); });
}

}  // namespace

// Options may repeat. For "b" in {"a", "b", "b"} the control shows index 1, the first match, while
// rows 1 and 2 are both tinted because tinting compares values, not positions.
TEST(QVDropdownModel, ShowsTheFirstMatchAndTintsEveryMatchingRow) {
    struct Case {
        const char* name;
        std::vector<std::string> values;
        std::string selection;
        std::optional<std::size_t> shown;
        std::vector<bool> tinted;
    };
    const Case cases[] = {
        {"second selected", {"left", "centre", "right"}, "centre", 1, {false, true, false}},
        {"no match", {"left", "right"}, "centre", std::nullopt, {false, false}},
        {"repeated value", {"a", "b", "b"}, "b", 1, {false, true, true}},
        {"no items", {}, "a", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written written;
        QVDropdownModel model(choices(c.values, c.selection, written));
        EXPECT_EQ(model.shownOption(), c.shown);
        // The expected list sets the number of rows asked about, so the case without items queries
        // no row.
        for (std::size_t index = 0; index < c.tinted.size(); ++index) {
            EXPECT_EQ(model.isRowTinted(index), c.tinted[index]) << index;
        }
    }
}

TEST(QVDropdownModel, OpensAndClosesAsTheUserActs) {
    Written written;
    QVDropdownModel model(choices({"a", "b"}, "a", written));
    EXPECT_FALSE(model.isOpen());
    model.clickControl();
    EXPECT_TRUE(model.isOpen());
    model.clickControl();
    EXPECT_FALSE(model.isOpen());

    // Choosing the row already selected writes it again and closes.
    model.clickControl();
    model.clickRow(0);
    EXPECT_FALSE(model.isOpen());
    model.clickControl();
    model.clickRow(1);
    EXPECT_EQ(written.values, (std::vector<std::string>{"a", "b"}));
    // The model shows the new choice straight after the write, with nobody passing the value back
    // in.
    EXPECT_EQ(model.shownOption(), 1u);

    model.clickControl();
    model.dismissedBySystem();
    EXPECT_FALSE(model.isOpen());

    // The first position only records; a vertical move closes an open list, a closed one stays closed.
    model.controlMovedTo(100);
    model.clickControl();
    // The same position again is not a move, so the list stays open; only the change from 100 to
    // 80 closes it.
    model.controlMovedTo(100);
    EXPECT_TRUE(model.isOpen());
    model.controlMovedTo(80);
    EXPECT_FALSE(model.isOpen());
    model.controlMovedTo(60);
    EXPECT_FALSE(model.isOpen());
}

TEST(QVPillModel, DisabledPillsIgnoreClicksButMayBeSelected) {
    Written written;
    auto values = choices({"word", "line", "page"}, "page", written);
    // The flags must be taken before the values are moved into the model, since the pointer is
    // null afterwards. "missing" matches no option and so disables nothing.
    auto disabled = values->flagsFor({"page", "missing"});
    QVPillModel model(std::move(values), disabled);
    EXPECT_TRUE(model.isSelected(2));
    EXPECT_TRUE(model.isDisabled(2));
    EXPECT_FALSE(model.isDisabled(0));

    // Pill 2 is both selected and disabled: it stays filled, but clicking it must not write.
    model.click(2);
    EXPECT_TRUE(written.values.empty());
    model.click(0);
    EXPECT_EQ(written.values, (std::vector<std::string>{"word"}));
    EXPECT_TRUE(model.isSelected(0));
    EXPECT_FALSE(model.isSelected(2));
    // Past the end: nothing.
    model.click(7);
    EXPECT_EQ(written.values.size(), 1u);

    // A selection no option has fills no pill; a click still selects.
    Written none;
    QVPillModel unmatched(choices({"a", "b"}, "z", none));
    EXPECT_FALSE(unmatched.isSelected(0));
    EXPECT_FALSE(unmatched.isSelected(1));
    unmatched.click(1);
    EXPECT_TRUE(unmatched.isSelected(1));
}
