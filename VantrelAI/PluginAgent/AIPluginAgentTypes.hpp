#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The records that the agent's keypose road hands from pass to pass. AIPluginAgent is a namespace,
// not a class, so that each pass can live in a file of its own and the agent's other halves
// (entry points, classifier, drawing and shader passes) can add members beside these.
namespace vantrel::AIPluginAgent {

// A keypose that a lane of the plug-in's timeline already holds. `time` is a fraction of the clip.
struct ExistingKeypose {
    double time = 0;
    std::vector<double> values;

    bool operator==(const ExistingKeypose&) const = default;
};

// The interval from one existing keypose to the next. `curve` is a curve name or "hold";
// `modulation` a modulation name.
struct ExistingInterval {
    double start = 0;
    double end = 0;
    std::string curve;
    std::string modulation;

    bool operator==(const ExistingInterval&) const = default;
};

// One planned keypose. `intervalKind` is the kind of the interval to the next keypose as the model
// wrote it ("hold", "transition", "none"); a preserved keypose repeats an existing one unchanged.
struct TimingKeypose {
    double time = 0;
    std::string intervalKind;
    bool isPreserved = false;

    bool operator==(const TimingKeypose&) const = default;
};

// One lane to change: its whole label and its planned keyposes, ordered by time.
struct TimingOperation {
    std::string lane;
    std::vector<TimingKeypose> keyposes;

    bool operator==(const TimingOperation&) const = default;
};

struct PhaseLane {
    std::string lane;
    std::string kind;  // "transition" or "hold", as the model wrote it

    bool operator==(const PhaseLane&) const = default;
};

// A time range of the clip (fractions) and the lanes active in it.
struct Phase {
    double start = 0;
    double end = 0;
    std::vector<PhaseLane> lanes;

    bool operator==(const Phase&) const = default;
};

struct TimingPlan {
    std::vector<TimingOperation> operations;
    std::vector<Phase> phases;

    bool operator==(const TimingPlan&) const = default;
};

// The look of one interval: a curve name for a transition, a modulation name for a hold. Any text
// is accepted; names outside the code tables encode as the defaults.
struct StyleChoice {
    std::string curve;
    std::string modulation;

    bool operator==(const StyleChoice&) const = default;
};

// A reply of a model pass that cannot be used. what() is the sentence the AI panel shows;
// detail() is for the log only.
class ReplyError : public std::runtime_error {
public:
    enum class Kind { notJSON, nonNumericValue };
    ReplyError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel::AIPluginAgent
