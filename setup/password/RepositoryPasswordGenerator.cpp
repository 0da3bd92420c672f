/*
 * Builds passwords from 64-bit random words: secureRandom64 reads them from getrandom,
 * uniformIndex turns each word into an unbiased alphabet index, and generate, using the system
 * source by default, joins six groups of four with hyphens.
 */
#include "setup/password/RepositoryPasswordGenerator.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace stowlark::RepositoryPasswordGenerator {

namespace {
__extension__ using Wide = unsigned __int128;
} // namespace

double entropyBits() {
    return std::log2(static_cast<double>(alphabet.size())) * (groupLength * groupCount);
}

std::uint64_t secureRandom64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof value) {
        // A partial read continues after the bytes already filled, and a read interrupted by a
        // signal (EINTR) is retried.
        const auto got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A password from a weaker source would silently protect nothing.
            std::fputs("stowlark: the system's random source failed\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    return value;
}

std::uint64_t uniformIndex(std::uint64_t n, const RandomSource& random) {
    auto product = static_cast<Wide>(random()) * n;
    auto low = static_cast<std::uint64_t>(product);
    if (low < n) {
        // threshold is 2^64 mod n computed in 64-bit arithmetic; for n = 25 it is 16, and
        // redrawing every low half below it gives each index equal odds. The check against n skips
        // the modulo on most draws.
        const std::uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            product = static_cast<Wide>(random()) * n;
            low = static_cast<std::uint64_t>(product);
        }
    }
    // The high half of the product is the index, always below n.
    return static_cast<std::uint64_t>(product >> 64);
}

std::string generate(const RandomSource& random) {
    std::string password;
    for (int group = 0; group < groupCount; ++group) {
        if (group > 0) {
            password += '-';
        }
        for (int i = 0; i < groupLength; ++i) {
            password += alphabet[uniformIndex(alphabet.size(), random)];
        }
    }
    return password;
}

} // namespace stowlark::RepositoryPasswordGenerator
