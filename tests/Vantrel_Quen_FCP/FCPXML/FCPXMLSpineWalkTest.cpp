/*
 * Feeds small FCPXML documents through audioClips and audioClipLists and checks which clips come
 * out, where they lie on the timeline and which part of their source they play. Helpers assemble
 * the documents from text: compound and multicam build media resources, and clipsOf and
 * clipsAtRate wrap them with a spine into a project and return the clips read. Expected lists are
 * compared in order, so the order in which the walk emits clips is checked too. Where log lines
 * are counted, a LogCapture is created before the walk that writes them. absoluteOffset and
 * activeAudioAngles are called directly on parsed nodes.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLSpineWalk.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipJSON.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vantrel;
using namespace vantrel::FCPXMLParser;

namespace {

// A project at time base 0 over one audio asset "a" (media start 0) and the given media resources.
std::vector<AudioClip> clipsOf(const std::string& media, const std::string& spine, bool dialogueOnly = false) {
    // The media text lands inside the resources element, so it may hold any resource, such as an
    // effect, and not just media elements. The sequence has no tcStart, which is what puts the
    // project at time base 0.
    const XMLDocument document = XMLDocument::parse(
        R"(<fcpxml><resources><asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset>)" + media +
        R"(</resources><project><sequence><spine>)" + spine + R"(</spine></sequence></project></fcpxml>)");
    return audioClips(document, dialogueOnly);
}

// Gives a media resource with one sequence. Its tcStart is the time at which the inner timeline
// begins, so with the default of 0 s an inner offset is also the distance from the start of the
// compound.
std::string compound(const std::string& id, const std::string& spine, const std::string& tcStart = "0s") {
    return R"(<media id=")" + id + R"("><sequence tcStart=")" + tcStart + R"("><spine>)" + spine +
           "</spine></sequence></media>";
}

// The part of an AudioClip that the placement tests compare. All times are in seconds: start and
// end on the project timeline, sourceStart in the media of the asset.
struct Placement {
    std::string name;
    double start;
    double end;
    double sourceStart;
};

std::vector<Placement> placements(const std::vector<AudioClip>& clips) {
    std::vector<Placement> result;
    for (const AudioClip& clip : clips) {
        result.push_back({clip.name, clip.start, clip.end, clip.sourceStart});
    }
    return result;
}

// Compares with EXPECT_EQ on doubles, without tolerance, so the times in these tests are whole
// seconds. A wrong count ends this helper through ASSERT_EQ before the loop can index past the
// shorter list, but the calling test carries on.
void expectPlacements(const std::vector<AudioClip>& clips, const std::vector<Placement>& expected) {
    const std::vector<Placement> actual = placements(clips);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].start, expected[i].start);
        EXPECT_EQ(actual[i].end, expected[i].end);
        EXPECT_EQ(actual[i].sourceStart, expected[i].sourceStart);
    }
}

}  // namespace

TEST(FCPXMLSpineWalk, CutsInnerClipsToTheCompoundWindow) {
    // The window shows 5 s to 15 s of the inner timeline.
    const std::string inner = compound("m", R"(
        <asset-clip ref="a" name="Before" offset="0s" duration="5s">
            <asset-clip ref="a" name="Connected" lane="1" offset="3s" duration="4s"/>
        </asset-clip>
        <asset-clip ref="a" name="Inside" offset="5s" start="1s" duration="10s"/>
        <asset-clip ref="a" name="After" offset="15s" duration="5s"/>)");
    const auto clips = clipsOf(inner, R"(<ref-clip ref="m" offset="2s" start="5s" duration="10s"/>)");
    // An inner time t lands at 2 + (t - 5). Connected lies at 3 s to 7 s inside, is cut to 5 s to
    // 7 s and so plays at 2 s to 4 s, from 2 s into its source. Before ends exactly where the
    // window starts and After starts exactly where it ends, so neither is heard. Connected is kept
    // although its parent is dropped.
    expectPlacements(clips, {{"Connected", 2, 4, 2}, {"Inside", 2, 12, 1}});
    for (const AudioClip& clip : clips) {
        EXPECT_TRUE(clip.isCompound);
        EXPECT_FALSE(clip.outer) << "a compound without volume or fades has no outer mix";
    }
}

TEST(FCPXMLSpineWalk, FrontCutClipInACompoundStartsItsSourceAtTheCut) {
    // X plays its source from 20 s; the window starts 5 s into X, so the heard audio starts at 25 s.
    const auto clips = clipsOf(compound("m", R"(<asset-clip ref="a" name="X" offset="0s" start="20s" duration="8s"/>)"),
                               R"(<ref-clip ref="m" offset="0s" start="5s" duration="10s"/>)");
    // X covers 0 s to 8 s inside and the window 5 s to 15 s, which leaves 5 s to 8 s: three
    // seconds, placed at 0 s.
    expectPlacements(clips, {{"X", 0, 3, 25}});
    // The source range shrinks with the cut and does not keep the 8 s of the uncut clip.
    EXPECT_EQ(clips.front().sourceDuration, 3);
}

TEST(FCPXMLSpineWalk, NestedCompoundIsPlacedAndCutThroughTheEnclosingOne) {
    const std::string inner = compound("n", R"(<asset-clip ref="a" name="Z" offset="0s" duration="10s"/>)");
    struct Case {
        const char* name;
        const char* windowStart;  // where R's window begins on its inner timeline
        std::string outer;
        std::vector<Placement> expected;
        // Where Z starts within the compound that supplies the outer mix, or nullopt when no outer
        // mix is expected.
        std::optional<double> offsetInCompound;
    };
    const Case cases[] = {
        // R shows its inner 0-10 s at 10-20 s; N sits at 4-14 s inside R and is cut at R's end.
        {"cut at the end", "0s",
         compound("r", R"(<gap offset="0s" duration="4s"/><ref-clip ref="n" name="N" offset="4s" duration="10s"/>)"),
         {{"Z", 14, 20, 0}}, std::nullopt},
        // R shows its inner 6-16 s; N starts at 4 s there, so the first 2 s of N are cut off.
        {"cut at the front", "6s",
         compound("r", R"(<ref-clip ref="n" name="N" offset="4s" duration="10s"/>)"),
         {{"Z", 10, 18, 2}}, std::nullopt},
        {"hidden by the enclosing window", "6s",
         compound("r", R"(<ref-clip ref="n" name="N" offset="20s" duration="10s"/>)"), {}, std::nullopt},
        // N carries its own fade, so the outer mix is N's and is measured from where N starts.
        {"nested mix measured from its own start", "6s",
         compound("r", R"(<ref-clip ref="n" name="N" offset="4s" duration="10s"><adjust-volume>
             <fadeIn duration="1s"/></adjust-volume></ref-clip>)"),
         {{"Z", 10, 18, 2}}, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // R is always placed at 10 s for 10 s; only the start of its window and its content vary.
        // The resource of the inner compound goes in each time.
        const auto clips = clipsOf(inner + c.outer, R"(<ref-clip ref="r" offset="10s" start=")" +
                                                        std::string(c.windowStart) + R"(" duration="10s"/>)");
        expectPlacements(clips, c.expected);
        // The hidden case yields no clips, so front() must not be reached.
        if (!clips.empty()) {
            ASSERT_EQ(clips.front().outer.has_value(), c.offsetInCompound.has_value());
            if (c.offsetInCompound) {
                // Z is first heard 2 s into N, because R's window cuts off that much. The duration
                // stays N's full 10 s although just 8 s are heard, so a fade keeps its place
                // relative to the whole compound.
                EXPECT_EQ(clips.front().outer->offsetInCompound, *c.offsetInCompound);
                EXPECT_EQ(clips.front().outer->compoundDuration, 10);
            }
        }
    }
}

TEST(FCPXMLSpineWalk, NestedCompoundKeepsTheEnclosingMixAndFilters) {
    const std::string media =
        R"(<effect id="e" name="EQ" uid="AudioUnit: 0x000000010000000200000003"/>)" +
        compound("n", R"(<asset-clip ref="a" name="Z" offset="0s" duration="10s"/>)") +
        compound("r", R"(<ref-clip ref="n" name="N" offset="4s" duration="10s"><filter-audio ref="e" name="Inner EQ"/>
            </ref-clip>)");
    // N has a filter but no volume of its own, and R has both. The filters of the two levels add
    // up, while the mix can come from R alone.
    const auto clips = clipsOf(media, R"(<ref-clip ref="r" offset="10s" duration="10s">
        <adjust-volume amount="-6dB"/><filter-audio ref="e" name="Outer EQ"/></ref-clip>)");
    ASSERT_EQ(clips.size(), 1u);
    const AudioClip& z = clips.front();
    ASSERT_TRUE(z.auFilters);
    ASSERT_EQ(z.auFilters->size(), 2u);
    // Filters run from the inside out: the one on the nested compound comes before the one on the
    // compound around it.
    EXPECT_EQ((*z.auFilters)[0].name, "Inner EQ");
    EXPECT_EQ((*z.auFilters)[1].name, "Outer EQ");
    ASSERT_TRUE(z.outer);
    // The offset is measured in R, the compound whose volume is used, and not in N, where Z starts
    // at 0 s. N sits at 4 s in R, hence 4.
    EXPECT_EQ(z.outer->offsetInCompound, 4) << "Z starts 4 s into the outer compound";
    EXPECT_EQ(z.outer->compoundDuration, 10);
    ASSERT_TRUE(z.outer->volumeCurve);
    EXPECT_EQ(z.outer->volumeCurve->front().dB, -6);
}

TEST(FCPXMLSpineWalk, ClipConnectedToACompoundInsideAnotherKeepsItsContext) {
    const std::string media =
        compound("n", R"(<asset-clip ref="a" name="Z" offset="0s" duration="10s"/>)") +
        compound("r", R"(<ref-clip ref="n" name="N" offset="4s" duration="10s">
            <asset-clip ref="a" name="K" lane="1" offset="2s" start="30s" duration="1s"/>
            <asset-clip ref="a" name="Late" lane="1" offset="8s" duration="1s"/></ref-clip>)");
    // K lies at 6 s on R's inner timeline, which R shows at 10 s; Late (12 s inside R) is past R's end.
    const auto clips = clipsOf(media, R"(<ref-clip ref="r" offset="10s" duration="10s"/>)");
    // K hangs on N, which has no start attribute, so its offset counts from 0: 4 + 2 = 6 s in R,
    // which is 16 s in the project. Z runs from 14 s to 24 s and is cut at R's end at 20 s. K
    // comes first because clips connected to a compound are listed before the compound's content.
    expectPlacements(clips, {{"K", 16, 17, 30}, {"Z", 14, 20, 0}});
    EXPECT_TRUE(clips.front().isCompound);
}

TEST(FCPXMLSpineWalk, PlacesConnectedClipsThroughTheirParents) {
    const XMLDocument document = XMLDocument::parse(R"(<sequence><spine>
        <asset-clip offset="3600s" start="10s">
            <asset-clip name="connected" lane="1" offset="12s"/>
            <spine lane="2" offset="20s"><asset-clip name="storyline" offset="1s"/></spine>
        </asset-clip>
        <mc-clip offset="0s"/>
    </spine></sequence>)");
    const XMLNode clip = *document.rootElement()->firstChildElement("spine")->firstChildElement("asset-clip");
    // The second argument is the time base that is taken off at the end: 3600 - 3600 = 0.
    EXPECT_EQ(absoluteOffset(clip, 3600), 0);
    // A connected clip's offset is given in its parent's own time, which begins at the parent's
    // start of 10 s: 0 + (12 - 10) = 2.
    EXPECT_EQ(absoluteOffset(*clip.firstChildElement("asset-clip"), 3600), 2);
    // The storyline's own offset counts against the parent's start and the clip's offset then
    // counts within the storyline: (20 - 10) + 1 = 11.
    EXPECT_EQ(absoluteOffset(*clip.firstChildElement("spine")->firstChildElement("asset-clip"), 3600), 11);
    EXPECT_EQ(absoluteOffset(*document.rootElement(), 5), -5) << "the root has no parent element";
}

TEST(FCPXMLSpineWalk, PicksTheAnglesThatCarryAudio) {
    struct Case {
        const char* name;
        const char* xml;
        std::optional<std::set<std::string>> expected;
    };
    // A source without srcEnable counts as carrying both audio and video, so angle 2 is picked. A
    // source without angleID names no angle and is skipped. When no angle qualifies the result is
    // nullopt and not an empty set.
    const Case cases[] = {
        {"no sources", "<mc-clip/>", std::nullopt},
        {"video only", R"(<mc-clip><mc-source angleID="1" srcEnable="video"/></mc-clip>)", std::nullopt},
        {"audio and all", R"(<mc-clip><mc-source angleID="1" srcEnable="audio"/><mc-source angleID="2"/>
            <mc-source angleID="3" srcEnable="video"/><mc-source srcEnable="all"/></mc-clip>)",
         std::set<std::string>{"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parsed document is a temporary that lives until the end of this full expression,
        // long enough for the node to be read.
        EXPECT_EQ(activeAudioAngles(*XMLDocument::parse(c.xml).rootElement()), c.expected);
    }
}

TEST(FCPXMLSpineWalk, DialogueOnlySkipsCompoundsWithDialogueSwitchedOff) {
    const std::string media = compound("m", R"(<asset-clip ref="a" name="Inner" duration="5s" audioRole="dialogue"/>)");
    const std::string spine = R"(<ref-clip ref="m" duration="5s">
        <audio-role-source role="dialogue.dialogue-1" active="0"/>
        <asset-clip ref="a" name="Attached" lane="1" duration="1s" audioRole="dialogue"/></ref-clip>)";
    // Switching off the dialogue role silences the compound's content but not the clip attached to
    // it, which has a role of its own. Without the dialogue filter the switch has no effect on
    // which clips are listed.
    expectPlacements(clipsOf(media, spine, true), {{"Attached", 0, 1, 0}});
    expectPlacements(clipsOf(media, spine, false), {{"Attached", 0, 1, 0}, {"Inner", 0, 5, 0}});
}

namespace {

// Gives a media resource whose multicam has a single angle, "1". The mc-clips in these tests name
// no mc-source, so they rely on that angle being played without being chosen.
std::string multicam(const std::string& id, const std::string& angle) {
    return R"(<media id=")" + id + R"("><multicam tcStart="0s"><mc-angle angleID="1">)" + angle +
           "</mc-angle></multicam></media>";
}

// Keeps order and duplicates, so a comparison of names also shows how many times a medium was
// entered.
std::vector<std::string> namesOf(const std::vector<AudioClip>& clips) {
    std::vector<std::string> names;
    for (const AudioClip& clip : clips) {
        names.push_back(clip.name);
    }
    return names;
}

}  // namespace

TEST(FCPXMLSpineWalk, MediaThatRefersToItselfIsWalkedOnce) {
    const std::string inner = R"(<asset-clip ref="a" name="Inner" duration="5s"/>)";
    struct Case {
        const char* name;
        std::string media;
        std::string spine;
        std::vector<std::string> expected;
    };
    // A medium is refused while it is still open further up the same path, not because it was seen
    // before. In the second row m opens n, and n's reference back to m is dropped, which gives
    // Inner and Other once each. In the last two rows m has been left again before it is entered a
    // second time, so both uses give a clip.
    const Case cases[] = {
        {"compound inside itself", compound("m", inner + R"(<ref-clip ref="m" duration="10s"/>)"),
         R"(<ref-clip ref="m" duration="5s"/>)", {"Inner"}},
        {"compound through another", compound("m", inner + R"(<ref-clip ref="n" duration="10s"/>)") +
             compound("n", R"(<asset-clip ref="a" name="Other" duration="5s"/><ref-clip ref="m" duration="10s"/>)"),
         R"(<ref-clip ref="m" duration="5s"/>)", {"Inner", "Other"}},
        {"multicam inside itself", multicam("c", inner + R"(<mc-clip ref="c" duration="10s"/>)"),
         R"(<mc-clip ref="c" duration="5s"/>)", {"Inner"}},
        {"multicam and compound in turn", multicam("c", inner + R"(<ref-clip ref="m" duration="10s"/>)") +
             compound("m", R"(<mc-clip ref="c" duration="10s"/>)"),
         R"(<ref-clip ref="m" duration="5s"/>)", {"Inner"}},
        {"a compound used twice side by side is not a loop", compound("m", inner),
         R"(<ref-clip ref="m" duration="5s"/><ref-clip ref="m" offset="5s" duration="5s"/>)", {"Inner", "Inner"}},
        {"one compound reached by two paths", compound("m", inner) +
             compound("n", R"(<ref-clip ref="m" duration="5s"/><ref-clip ref="k" offset="5s" duration="5s"/>)") +
             compound("k", R"(<ref-clip ref="m" duration="5s"/>)"),
         R"(<ref-clip ref="n" duration="10s"/>)", {"Inner", "Inner"}},
    };
    // The clips and references here mostly have no offset and so start at 0 s, inside the window
    // of the compound that shows them. A missing clip therefore means a medium that was not
    // entered, not one that was cut away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(namesOf(clipsOf(c.media, c.spine)), c.expected);
    }
}

TEST(FCPXMLSpineWalk, LooseSelfReferencingMediaReadAtTheRoot) {
    // The reported document: a compound whose only clip is itself, used by the project.
    EXPECT_TRUE(audioClips(XMLDocument::parse(R"(<fcpxml><resources><media id="m"><sequence><spine>
        <ref-clip ref="m" duration="10s"/></spine></sequence></media></resources><project><sequence><spine>
        <ref-clip ref="m" duration="5s"/></spine></sequence></project></fcpxml>)"),
                           false)
                    .empty());
    // Dropped on their own, a compound and a multicam that contain themselves give their clip once.
    const std::string resources = R"(<resources><asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset>)" +
                                  compound("m", R"(<asset-clip ref="a" name="Inner" duration="5s"/>
                                      <ref-clip ref="m" duration="5s"/>)") +
                                  multicam("c", R"(<asset-clip ref="a" name="Angle" duration="5s"/>
                                      <mc-clip ref="c" duration="5s"/>)") +
                                  "</resources>";
    // There is no project element here: the two clips sit directly below the root, and the walk
    // starts from them. Each enters its medium once and the reference inside it is dropped.
    EXPECT_EQ(namesOf(audioClips(XMLDocument::parse("<fcpxml>" + resources + R"(<ref-clip ref="m" duration="5s"/>
        <mc-clip ref="c" duration="5s"/></fcpxml>)"),
                                 false)),
              (std::vector<std::string>{"Inner", "Angle"}));
}

TEST(FCPXMLSpineWalk, ChainOfDistinctMediaIsEnteredUpToTheNestingBound) {
    // m0 holds a clip and m1, m1 holds a clip and m2, and so on: each level adds one clip.
    const auto chain = [](std::size_t length) {
        std::string media;
        for (std::size_t i = 0; i < length; ++i) {
            // The last medium of the chain refers to nothing, so a chain of n media holds n clips
            // if it is walked in full.
            const std::string next = i + 1 < length ? R"(<ref-clip ref="m)" + std::to_string(i + 1) + R"(" duration="5s"/>)" : "";
            media += compound("m" + std::to_string(i), R"(<asset-clip ref="a" name="Inner" duration="5s"/>)" + next);
        }
        return clipsOf(media, R"(<ref-clip ref="m0" duration="5s"/>)").size();
    };
    // A chain exactly as long as the bound is still read whole; this pins the limit from below,
    // and the longer chain pins it from above.
    EXPECT_EQ(chain(kMaxMediaNesting), kMaxMediaNesting);
    // Created after the first walk, so the lines counted below come from the chain that is too
    // long.
    const LogCapture capture;
    EXPECT_EQ(chain(kMaxMediaNesting + 50), kMaxMediaNesting);
    // What is left out is said once, as the clip bound says it.
    const auto lines = capture.lines();
    // The searched text has the bound written out as a number, so a change of kMaxMediaNesting has
    // to be followed here by hand.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("nest more than 32 deep") != std::string::npos; }),
              1);
}

// A project whose one clip lies below more compound clips than the reader enters has no clip left:
// the lists say why, so the user is not told that it holds no dialogue.
TEST(FCPXMLSpineWalk, ClipsNestedTooDeeplyAreLeftOutAndSaidSo) {
    const auto project = [](std::size_t levels) {
        std::string media = compound("m0", R"(<asset-clip ref="a" name="Leaf" duration="4s" audioRole="dialogue"/>)");
        // Built from the inside out: m0 holds the leaf and each further medium holds just the one
        // before it. The project refers to the last, so the leaf is reached after entering exactly
        // `levels` media.
        for (std::size_t k = 1; k < levels; ++k) {
            media += compound("m" + std::to_string(k), R"(<ref-clip ref="m)" + std::to_string(k - 1) + R"(" duration="4s"/>)");
        }
        return XMLDocument::parse(R"(<fcpxml><resources><asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset>)" +
                                  media + R"(</resources><project><sequence><spine><ref-clip ref="m)" +
                                  std::to_string(levels - 1) + R"(" duration="4s"/></spine></sequence></project></fcpxml>)");
    };
    // With the leaf at the last permitted level nothing is lost and the flag stays false. One
    // level more takes away the project's only clip, and the flag is then what tells this apart
    // from a project without dialogue.
    const auto within = audioClipLists(project(kMaxMediaNesting));
    EXPECT_EQ(within.dialogue.size(), 1u);
    EXPECT_FALSE(within.deepNestingLeftOut);
    const auto deeper = audioClipLists(project(kMaxMediaNesting + 1));
    EXPECT_TRUE(deeper.dialogue.empty());
    EXPECT_TRUE(deeper.deepNestingLeftOut);
}

// Each time read is finite, but a clip whose sums are not (an offset and a duration of 1e308 s)
// is unreadable and left out, its neighbours kept.
TEST(FCPXMLSpineWalk, AClipEndingBeyondAnyTimeIsLeftOut) {
    // 1e308 fits in a double, whose largest value is about 1.8e308, but the sum 2e308 does not and
    // becomes infinity. The check therefore has to be made on the computed end and not on the
    // parsed texts.
    const auto clips = clipsOf("", R"(<asset-clip ref="a" name="Endless" offset="1e308s" duration="1e308s"/>
        <asset-clip ref="a" name="Plain" offset="0s" duration="4s"/>)");
    EXPECT_EQ(namesOf(clips), std::vector<std::string>{"Plain"});
    for (const auto& clip : clips) {
        EXPECT_TRUE(std::isfinite(clip.end));
    }
}

TEST(FCPXMLSpineWalk, MediaThatDoublesAtEveryLevelStopsAtTheEntryBudget) {
    // m0 holds a clip and m1 twice, m1 a clip and m2 twice, and so on: 2^32 clips if walked in full.
    std::string media;
    // The chain stops at exactly kMaxMediaNesting levels, so the depth bound never applies and the
    // entry budget is the limit being tested.
    for (std::size_t level = 0; level < kMaxMediaNesting; ++level) {
        std::string body = R"(<asset-clip ref="a" name="Inner" duration="5s"/>)";
        if (level + 1 < kMaxMediaNesting) {
            const std::string next = R"(<ref-clip ref="m)" + std::to_string(level + 1) + R"(" duration="10s"/>)";
            // Two references to the same medium side by side are no loop, so both are followed: m1
            // is due twice, m2 four times, m3 eight times.
            body += next + next;
        }
        media += compound("m" + std::to_string(level), body);
    }
    const LogCapture capture;
    const auto clips = clipsOf(media, R"(<ref-clip ref="m0" duration="10s"/>)");
    EXPECT_EQ(clips.size(), kMaxMediaEntries);  // one clip per media entered
    const auto lines = capture.lines();
    // The budget runs out at many places in such a tree, yet the message must appear once for the
    // whole walk.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("are left out") != std::string::npos; }),
              1);
}

TEST(FCPXMLSpineWalk, OneWalkFillsBothListsAsTwoWalksWould) {
    const std::string resources = R"(<asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset>
        <asset id="b" hasAudio="1"><media-rep src="file:///b.wav"/></asset>)";
    // The same doubling tree as in the budget test, but with clips marked as dialogue, so that
    // they qualify for both lists.
    std::string doubling;
    for (std::size_t level = 0; level < kMaxMediaNesting; ++level) {
        std::string body = R"(<asset-clip ref="a" name="Inner" duration="5s" audioRole="dialogue"/>)";
        if (level + 1 < kMaxMediaNesting) {
            const std::string next = R"(<ref-clip ref="m)" + std::to_string(level + 1) + R"(" duration="10s"/>)";
            body += next + next;
        }
        doubling += compound("m" + std::to_string(level), body);
    }
    struct Case {
        const char* name;
        std::string media;
        std::string spine;
    };
    // Each row makes the two lists differ in a way that a shared walk could mix up. In the first,
    // one compound counts for the full list only. In the second, the clip "Two" has asset a as its
    // first audio and asset b as its dialogue. In the last, the first reference has dialogue
    // switched off, so the budget of the full list is used up there while the dialogue list must
    // still have its own for the second reference.
    const Case cases[] = {
        {"a compound whose dialogue is switched off",
         compound("m", R"(<asset-clip ref="a" name="Inner" duration="5s" audioRole="dialogue"/>)"),
         R"(<ref-clip ref="m" duration="5s"><audio-role-source role="dialogue.dialogue-1" active="0"/>
            <asset-clip ref="a" name="Attached" lane="1" duration="1s" audioRole="dialogue"/></ref-clip>
            <asset-clip ref="b" name="Music" offset="5s" duration="2s" audioRole="music"/>)"},
        {"clips whose dialogue and own audio are different assets", "",
         R"(<clip name="Two" duration="4s"><audio ref="a" role="music"/><audio ref="b" role="dialogue"/></clip>
            <clip name="One" offset="4s" duration="4s"><audio ref="b" role="dialogue"/></clip>)"},
        {"a multicam inside a compound", multicam("c", R"(<asset-clip ref="a" name="Angle" duration="5s"/>)") +
             compound("m", R"(<mc-clip ref="c" duration="5s"/>)"),
         R"(<ref-clip ref="m" duration="5s"/>)"},
        {"media that doubles at every level, up to each list's budget", doubling,
         R"(<ref-clip ref="m0" duration="10s"><audio-role-source role="dialogue.dialogue-1" active="0"/></ref-clip>
            <ref-clip ref="m0" offset="10s" duration="10s"/>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XMLDocument document = XMLDocument::parse("<fcpxml><resources>" + resources + c.media +
                                                        "</resources><project><sequence><spine>" + c.spine +
                                                        "</spine></sequence></project></fcpxml>");
        const LogCapture capture;
        const ClipLists lists = audioClipLists(document);
        // The clips are compared as JSON, which covers the fields that are written out and not
        // just names and times.
        const nlohmann::json dialogue = audioClips(document, true);
        const nlohmann::json all = audioClips(document, false);
        EXPECT_EQ(nlohmann::json(lists.dialogue), dialogue);
        EXPECT_EQ(nlohmann::json(lists.all), all);
        // Two empty lists would compare equal and prove nothing.
        EXPECT_FALSE(lists.all.empty());
    }
}

namespace {

// A project over one asset "a" whose sequence plays at `sequenceFrames` (a frame duration), holding
// the given spine and media resources.
std::vector<AudioClip> clipsAtRate(const std::string& sequenceFrames, const std::string& spine,
                                   const std::string& media = "") {
    // The sequence takes its frame duration from format "f". The media text may bring further
    // formats, which need other ids.
    const XMLDocument document = XMLDocument::parse(
        R"(<fcpxml><resources><format id="f" frameDuration=")" + sequenceFrames +
        R"("/><asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset>)" + media +
        R"(</resources><project><sequence format="f"><spine>)" + spine + R"(</spine></sequence></project></fcpxml>)");
    return audioClips(document, false);
}

}  // namespace

// A retimed or conformed clip covers the media it plays, and maps its media times back onto the
// timeline through the same curve; a clip at normal speed keeps its plain range.
TEST(FCPXMLSpineWalk, RetimedAndConformedClipsReadTheMediaTheyPlay) {
    // One retimed clip and the media range it should cover. `clip` is left without its closing
    // tag, which the loop adds. Each pair in `sourceToTimeline` holds a media time and the project
    // time at which it is heard.
    struct Case {
        const char* name;
        std::string frames;
        std::string clip;
        double sourceStart;
        double sourceDuration;
        std::vector<std::pair<double, double>> sourceToTimeline;
    };
    // From 1 s to 3 s of clip time the media runs from 1 s to 5 s, that is 4 s of media in 2 s.
    const std::string twice = R"(<timeMap><timept time="1s" value="1s" interp="linear"/>)"
                              R"(<timept time="3s" value="5s" interp="linear"/></timeMap>)";
    // Two runs with a bend at 2 s: the first plays 2 s of media in 2 s, the second 6 s of media in
    // 2 s. Media time 5 s is halfway through the second run and so falls at 3 s.
    const std::string ramp = R"(<timeMap><timept time="0s" value="0s"/><timept time="2s" value="2s"/>)"
                             R"(<timept time="4s" value="8s"/></timeMap>)";
    const std::string conform = R"(<conform-rate srcFrameRate="23.98"/>)";
    // In the cut case the clip starts at 2 s, one second into the double speed, so its media
    // starts at 1 + 2 = 3 s. It ends at 4 s, past the last point of the map at 3 s, and the last
    // speed goes on: 3 + 2 × 2 = 7 s. In the conform case 23.98 stands for 24000/1001 frames a
    // second, so playing at 24 uses 1.001 s of media for each second of timeline.
    const std::vector<Case> cases{
        {"twice as fast", "1/30s", R"(<asset-clip ref="a" name="c" offset="0s" start="1s" duration="2s">)" + twice,
         1, 4, {{1, 0}, {3, 1}, {5, 2}}},
        {"cut into a fast run", "1/30s",
         R"(<asset-clip ref="a" name="c" offset="10s" start="2s" duration="2s">)" + twice, 3, 4, {{3, 10}, {7, 12}}},
        {"normal then three times as fast", "1/30s",
         R"(<asset-clip ref="a" name="c" offset="0s" start="0s" duration="4s">)" + ramp, 0, 8,
         {{1, 1}, {2, 2}, {5, 3}, {8, 4}}},
        {"23.98 media conformed to 24", "1/24s",
         R"(<asset-clip ref="a" name="c" offset="0s" start="0s" duration="415.75s">)" + conform, 0,
         415.75 * 1.001, {{415.75 * 1.001, 415.75}}},
        {"conform switched off", "1/24s",
         R"(<asset-clip ref="a" name="c" offset="0s" start="0s" duration="415.75s"><conform-rate scaleEnabled="0" srcFrameRate="23.98"/>)",
         0, 415.75, {{415.75, 415.75}}},
        {"media of the sequence's own rate", "1001/24000s",
         R"(<asset-clip ref="a" name="c" offset="0s" start="0s" duration="10s">)" + conform, 0, 10, {{10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clips = clipsAtRate(c.frames, c.clip + "</asset-clip>");
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_NEAR(clips[0].sourceStart, c.sourceStart, 1e-9);
        EXPECT_NEAR(clips[0].sourceDuration, c.sourceDuration, 1e-9);
        // Each pair is checked in both directions, since timelineTime and sourceTime must undo
        // each other. The small tolerance allows for rounding in the slopes.
        for (const auto& [source, timeline] : c.sourceToTimeline) {
            EXPECT_NEAR(clips[0].timelineTime(source), timeline, 1e-9);
            EXPECT_NEAR(clips[0].sourceTime(timeline), source, 1e-9);
        }
    }
    // A conformed clip inside a compound plays at the compound's own rate.
    const auto inner = clipsAtRate(
        "1/30s", R"(<ref-clip ref="m" offset="0s" duration="100s"/>)",
        R"(<format id="g" frameDuration="1/24s"/><media id="m"><sequence format="g"><spine>)"
        R"(<asset-clip ref="a" name="c" offset="0s" start="0s" duration="100s">)" + conform +
            "</asset-clip></spine></sequence></media>");
    ASSERT_EQ(inner.size(), 1u);
    // The inner sequence runs at 24 frames a second, which gives 100 × 1.001 = 100.1 s of media.
    // The project's own rate of 30 must not enter into it.
    EXPECT_NEAR(inner[0].sourceDuration, 100.1, 1e-9);
}

// Media that stands still, runs backwards or jumps cannot be followed word by word: such a clip is
// left out with a line naming it, and the clips beside it are kept.
TEST(FCPXMLSpineWalk, RetimingThatCannotBeFollowedLeavesTheClipOut) {
    // Each clip built here covers clip time 0 s to 4 s, so the points passed in decide on their
    // own whether it can be followed.
    const auto clip = [](const std::string& name, const std::string& points) {
        return R"(<asset-clip ref="a" name=")" + name + R"(" offset="0s" start="0s" duration="4s"><timeMap>)" + points +
               "</timeMap></asset-clip>";
    };
    const LogCapture capture;
    const auto clips = clipsAtRate(
        "1/30s", clip("Freeze", R"(<timept time="0s" value="2s"/><timept time="4s" value="2s"/>)") +
                     clip("Reverse", R"(<timept time="0s" value="4s"/><timept time="4s" value="0s"/>)") +
                     clip("Jump", R"(<timept time="0s" value="0s"/><timept time="2s" value="2s"/>)"
                                  R"(<timept time="2s" value="9s"/><timept time="4s" value="11s"/>)") +
                     R"(<asset-clip ref="a" name="Plain" offset="4s" start="0s" duration="4s"/>)" +
                     R"(<ref-clip ref="m" name="Fast compound" offset="8s" start="0s" duration="2s"><timeMap>)"
                     R"(<timept time="0s" value="0s"/><timept time="2s" value="4s"/></timeMap></ref-clip>)" +
                     R"(<ref-clip ref="m" name="Steady compound" offset="10s" start="0s" duration="2s"><timeMap>)"
                     R"(<timept time="0s" value="0s"/><timept time="2s" value="2s"/></timeMap></ref-clip>)",
        compound("m", R"(<asset-clip ref="a" name="Inner" offset="0s" start="0s" duration="4s"/>)"));
    // The compound that plays 4 s in 2 s is dropped together with its content. A timeMap as such
    // is no reason to drop one: the steady compound maps 2 s onto 2 s, and its Inner is the one
    // that remains.
    EXPECT_EQ(namesOf(clips), (std::vector<std::string>{"Plain", "Inner"}));
    const auto lines = capture.lines();
    // Only the start of each message is searched for, with the clip's name in quotes, so the lines
    // may come in any order and among others.
    for (const char* said : {"\"Freeze\" holds a freeze frame", "\"Reverse\" plays part of its media backwards",
                             "\"Jump\" jumps from one part", "\"Fast compound\" is retimed"}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [said](const std::string& line) { return line.find(said) != std::string::npos; }))
            << said;
    }
}
