#pragma once

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace stowlark::test {

/// byLabel names a value-parameterised case's test after its `label`, without its spaces and
/// punctuation, which GoogleTest does not take in a name.
template <typename Case> std::string byLabel(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char c : std::string(info.param.label)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return name;
}

} // namespace stowlark::test
