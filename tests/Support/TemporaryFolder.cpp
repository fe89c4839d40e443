/*
 * Ties a temporary folder or an environment variable to the life of an object: the constructor
 * makes the change and the destructor undoes it.
 */
#include "tests/Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vantrel::testing {

TemporaryFolder::TemporaryFolder() {
    char pattern[] = "/tmp/vq-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The old value is copied before setenv or unsetenv can invalidate the pointer. An empty value
    // counts as set and is restored as empty.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace vantrel::testing
