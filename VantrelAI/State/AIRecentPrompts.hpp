#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

#include <string>
#include <vector>

namespace vantrel {

// The last prompts the user ran, newest first, kept in the user default
// "com.vantrel.ai.recentPrompts". Main thread only.
class AIRecentPrompts {
public:
    static constexpr const char* kDefaultsKey = "com.vantrel.ai.recentPrompts";
    static constexpr std::size_t kMaxCount = 5;

    // The process's list, over the standard user defaults.
    static AIRecentPrompts& shared();

    // Starts with what the defaults hold, exactly as stored (even more than five entries); a
    // stored value that is not an array of strings is ignored.
    explicit AIRecentPrompts(UserDefaults& defaults);

    Observable<std::vector<std::string>> prompts;

    // Trims the prompt, moves it to the front (dropping an equal or canonically equivalent entry),
    // keeps at most five and stores the list. A blank prompt changes nothing.
    void record(const std::string& prompt);
    // Empties the list and removes the user default altogether.
    void clear();

private:
    UserDefaults& defaults_;
};

}  // namespace vantrel
