#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace stowlark {

/// RepositoryPasswordGenerator draws the passwords of new destinations: six groups of four
/// characters from an alphabet without look-alike letters and digits, joined by hyphens.
namespace RepositoryPasswordGenerator {

inline constexpr std::array<char, 25> alphabet = {'A', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'K',
                                                  'M', 'N', 'P', 'Q', 'R', 'T', 'U', 'V', 'W',
                                                  'X', 'Y', '3', '4', '6', '7', '9'};
inline constexpr int groupLength = 4;
inline constexpr int groupCount = 6;

/// entropyBits is log2 of the alphabet's size times the 24 drawn characters (about 111.45).
double entropyBits();

/// RandomSource yields 64 uniformly random bits per call.
using RandomSource = std::function<std::uint64_t()>;

/// secureRandom64 reads 64 bits from the system's cryptographic source (getrandom); it
/// aborts the process rather than return anything weaker.
std::uint64_t secureRandom64();

/// uniformIndex draws a number uniform over 0 to n - 1 with the multiply-and-reject method.
std::uint64_t uniformIndex(std::uint64_t n, const RandomSource& random);

/// generate returns a new password drawn from the given source.
std::string generate(const RandomSource& random = secureRandom64);

} // namespace RepositoryPasswordGenerator

} // namespace stowlark
