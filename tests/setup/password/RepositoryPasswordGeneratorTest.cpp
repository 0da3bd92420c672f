#include "setup/password/RepositoryPasswordGenerator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <regex>
#include <set>

namespace stowlark {
namespace {

namespace Generator = RepositoryPasswordGenerator;

/// Replays the given 64-bit values and counts how many were taken.
struct ScriptedRandom {
    std::deque<std::uint64_t> values;
    int taken = 0;
    std::uint64_t operator()() {
        ++taken;
        const auto value = values.front();
        values.pop_front();
        return value;
    }
};

TEST(RepositoryPasswordGeneratorTest, PasswordsHaveSixGroupsOfFourAlphabetCharacters) {
    const std::regex form("^[ACDEFGHJKMNPQRTUVWXY34679]{4}(-[ACDEFGHJKMNPQRTUVWXY34679]{4}){5}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto password = Generator::generate();
        EXPECT_EQ(password.size(), 29u);
        EXPECT_TRUE(std::regex_match(password, form)) << password;
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RepositoryPasswordGeneratorTest, EntropyIsLog2Of25Times24) {
    EXPECT_DOUBLE_EQ(Generator::entropyBits(), std::log2(25.0) * 24);
    EXPECT_NEAR(Generator::entropyBits(), 111.45, 0.01);
}

TEST(RepositoryPasswordGeneratorTest, UniformIndexRejectsExactlyTheBiasedDraws) {
    // For n = 25 the threshold is (2^64 - 25) mod 25 = 16: a draw whose low product half is
    // below 16 is redrawn, one at 16 is kept.
    const std::uint64_t max = ~std::uint64_t{0};
    // r * 25 mod 2^64 for r = k * ceil(2^64 / 25) … computed from the inverse of 25 mod 2^64.
    const std::uint64_t inverse = 0x8F5C28F5C28F5C29ull; // 25 * inverse == 1 (mod 2^64)
    ASSERT_EQ(inverse * 25, 1u);
    struct Case {
        const char* label;
        std::uint64_t low; // the wanted low half of r * 25
        int draws;
    };
    const Case cases[] = {
        {"low 0 is rejected", 0, 2},
        {"low 15 is rejected", 15, 2},
        {"low 16 is kept", 16, 1},
        {"low 24 is kept", 24, 1},
        {"low 25 is kept without a threshold", 25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedRandom random{{c.low * inverse, max}};
        const auto index = Generator::uniformIndex(25, std::ref(random));
        EXPECT_EQ(random.taken, c.draws);
        EXPECT_LT(index, 25u);
    }
    ScriptedRandom highest{{max}};
    EXPECT_EQ(Generator::uniformIndex(25, std::ref(highest)), 24u);
    ScriptedRandom lowest{{0, 0, 1}};
    EXPECT_EQ(Generator::uniformIndex(25, std::ref(lowest)), 0u);
    EXPECT_EQ(lowest.taken, 3);
}

TEST(RepositoryPasswordGeneratorTest, EveryCharacterIsEquallyLikelyAtEveryPosition) {
    constexpr int passwords = 25 * 400;
    std::map<std::pair<std::size_t, char>, int> counts;
    for (int i = 0; i < passwords; ++i) {
        const auto password = Generator::generate();
        for (std::size_t position = 0; position < password.size(); ++position) {
            if (password[position] != '-') {
                ++counts[{position, password[position]}];
            }
        }
    }
    // Expected 400 per cell, standard deviation about 19.6: 6 deviations is noise-proof.
    for (const auto& [cell, count] : counts) {
        EXPECT_NEAR(count, 400, 120) << "position " << cell.first << " character " << cell.second;
    }
    EXPECT_EQ(counts.size(), 24u * 25u);
}

} // namespace
} // namespace stowlark
