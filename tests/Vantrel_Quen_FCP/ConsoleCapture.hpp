#pragma once

// Captures the lines the transcription engine prints on standard output while the object lives,
// and lets a test act the moment a given line is printed (the printing thread calls the hook).

#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace vantrel::testing {

class ConsoleCapture : private std::streambuf {
public:
    using Hook = std::function<void(const std::string& line)>;

    explicit ConsoleCapture(Hook hook = {}) : hook_(std::move(hook)), previous_(std::cout.rdbuf(this)) {}
    ~ConsoleCapture() override { std::cout.rdbuf(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) {
            return traits_type::not_eof(c);
        }
        if (c == '\n') {
            lines_.push_back(current_);
            current_.clear();
            if (hook_) {
                hook_(lines_.back());
            }
        } else {
            current_ += char(c);
        }
        return c;
    }

    Hook hook_;
    std::streambuf* previous_;
    std::string current_;
    std::vector<std::string> lines_;
};

}  // namespace vantrel::testing
