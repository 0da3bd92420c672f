#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace stowlark::test {

/// ListingDamage is one way a complete kept listing is damaged in place after it was written:
/// by the storage, the file system or another program.
struct ListingDamage {
    std::string label;
    std::function<void(const std::filesystem::path& entry)> apply;
};

/// listingDamages is every such way the tests answer: pages, records and whole files zeroed,
/// a record moved to another folder, a node count whose sizes wrap, a manifest changed under
/// its own checksum (another version named, another order), files cut short or
/// replaced by random bytes, a FIFO or a link to /dev/zero in place of a file.
std::vector<ListingDamage> listingDamages();

/// applyUnnoticed damages the entry as listingDamages' case does and puts its files' times
/// back, so that the entry looks as it did when it was checked.
void applyUnnoticed(const ListingDamage& damage, const std::filesystem::path& entry);

/// overwrite puts the bytes at the offset of the file, leaving its size as it is.
void overwrite(const std::filesystem::path& file, std::uint64_t offset, const std::string& bytes);

} // namespace stowlark::test
