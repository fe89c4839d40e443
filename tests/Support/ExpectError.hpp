#pragma once

#include <gtest/gtest.h>

namespace vantrel::testing {

// Runs the function and expects it to throw the area's error with this kind (errors carry a
// kind() and a detail() for the log, which the failure message shows).
template <class Error, class Function>
void expectErrorKind(Function&& function, typename Error::Kind kind) {
    try {
        function();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), kind) << e.detail();
    }
}

}  // namespace vantrel::testing
