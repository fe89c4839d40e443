/*
 * Checks that edits to the layer list end up as undo steps of the host. Commands go from the model
 * through the store into the host's layer parameter, and the results are read back from that
 * parameter. Changes that come from the host, such as its undo, are picked up by the model through
 * reloadFromParam().
 */
#include "Skorra/Plugin/Core/SkorraHostLayerListStore.hpp"

#include <gtest/gtest.h>

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLayerSelectability.hpp"
#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {
namespace {

QVBezierPath layer(const std::string& id) {
    QVBezierPath made;
    made.layerID = id;
    made.name = id;
    return made;
}

std::vector<std::string> idsIn(FxInMemoryHost& host) {
    std::vector<std::string> ids;
    // Reads the host's parameter, so it shows what was stored and not what the model holds.
    for (const QVBezierPath& l : SkorraReadLayerPaths(&host, nullptr))
        ids.push_back(l.layerID);
    return ids;
}

TEST(SkorraHostLayerListStore, EditsAreNamedUndoStepsOfTheHost) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kSkorraLayerParameterID);
    ASSERT_TRUE(SkorraWriteLayerPaths(&host, nullptr, std::vector<QVBezierPath>{layer("A"), layer("B")}, std::nullopt));
    int echoes = 0;
    // Set after the first write, so the count covers only what the model causes.
    host.setChangeObserver([&](const std::vector<FxParameterID>&) { ++echoes; });

    SkorraHostLayerListStore store(&host, nullptr);
    SkorraLayerListModel model(&store);
    model.readFromStore();
    model.selectIndex(0, 0);
    model.performCommand(SkorraLayerListCommand::deleteSelection);
    EXPECT_EQ(idsIn(host), std::vector<std::string>{"B"});
    EXPECT_EQ(host.undoNames().back(), QVUndoLabelDeleteLayer());
    EXPECT_EQ(echoes, 1);
    model.reloadFromParam();  // the echo of the list's own write
    EXPECT_EQ(model.layers().size(), 1u);

    model.performCommand(SkorraLayerListCommand::undo);
    EXPECT_EQ(idsIn(host), (std::vector<std::string>{"A", "B"})) << "the host's undo";
    model.reloadFromParam();
    EXPECT_EQ(model.layers().size(), 2u) << "a change that is not the list's own is read";
    model.performCommand(SkorraLayerListCommand::redo);
    EXPECT_EQ(idsIn(host), std::vector<std::string>{"B"});
}

TEST(SkorraHostLayerListStore, WritingWithASelectionPatchesTheUIStateInTheSameStep) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kSkorraLayerParameterID);
    // The state holds a tool that the write must leave alone and a selected id that it must clear.
    host.addCustomStringParameter(201, R"({"tool":"pen","selectedLayerID":"A"})");
    const std::vector<QVBezierPath> layers{layer("A"), layer("B")};
    // An empty list selects nothing and clears both selection keys; std::nullopt, used further
    // down, leaves the state as it is.
    ASSERT_TRUE(SkorraWriteLayersSelecting(&host, nullptr, layers, std::vector<std::string>{}));
    EXPECT_EQ(host.undoStepCount(), 1u);
    const std::string state = QVReadCustomParamString(host.parameterRetrievalAPI(), 201);
    // The exact text is compared, so the alphabetical order of the keys counts as well.
    EXPECT_EQ(state, R"({"selectedLayerID":"","selectedLayerIDs":[],"tool":"pen"})");

    ASSERT_TRUE(SkorraWriteLayersSelecting(&host, nullptr, layers, std::nullopt));
    EXPECT_EQ(QVReadCustomParamString(host.parameterRetrievalAPI(), 201), state) << "untouched without a selection";
    EXPECT_FALSE(SkorraWriteLayersSelecting(nullptr, nullptr, layers, std::nullopt));
}

}  // namespace
}  // namespace vantrel
