#include "core/model/StowlarkError.hpp"
#include "engine/driver/ResticDriver.hpp"
#include "proof/drills/RestoreDrill.hpp"

#include <openssl/rand.h>

namespace stowlark {

namespace {

// The 128-bit product of the uniform draw; a GCC extension, hence the pedantic exemption.
__extension__ using Product = unsigned __int128;

std::uint64_t secureRandom64() {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        throw StowlarkError::resticFailed(-1, "the system's secure random source failed");
    }
    return value;
}

} // namespace

std::uint64_t uniformBelow(std::uint64_t bound) {
    // Lemire's multiply-and-reject: the high half of bound × r is uniform once the few r
    // whose low half falls below (2^64 − bound) mod bound are drawn again.
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const auto product = static_cast<Product>(bound) * secureRandom64();
        if (static_cast<std::uint64_t>(product) >= threshold) {
            return static_cast<std::uint64_t>(product >> 64);
        }
    }
}

RestoreDrill::Sampler::Sampler(const Configuration& configuration)
    : fileCount_(configuration.fileCount), maximumFileSize_(configuration.maximumFileSize) {}

bool RestoreDrill::Sampler::offer(const ResticNode& node) {
    if (node.type != "file" || !node.size || *node.size < 1 || *node.size > maximumFileSize_ ||
        fileCount_ <= 0) {
        return true;
    }
    const std::lock_guard lock(mutex_);
    const std::int64_t index = seen_++;
    if (static_cast<std::int64_t>(sample_.size()) < fileCount_) {
        sample_.push_back(node);
    } else if (const auto slot = uniformBelow(static_cast<std::uint64_t>(index) + 1);
               slot < static_cast<std::uint64_t>(fileCount_)) {
        sample_[slot] = node;
    }
    return true;
}

std::vector<ResticNode> RestoreDrill::Sampler::sample() const {
    const std::lock_guard lock(mutex_);
    return sample_;
}

std::vector<ResticNode> RestoreDrill::sampleFiles(ResticDriver& restic,
                                                  const ResticRepositoryReference& reference,
                                                  const ResticSnapshot& snapshot,
                                                  const Configuration& configuration,
                                                  std::stop_token stopToken) {
    Sampler sampler(configuration);
    try {
        restic.streamList(
            reference, snapshot.id, std::nullopt, true,
            [&sampler](const ResticNode& node) { return sampler.offer(node); }, stopToken);
    } catch (const StowlarkError& error) {
        // restic 0.18.0's listing crashes on a folder whose tree it cannot load, instead of
        // saying why (fixed in later versions). A listing that restic ended for no reason it
        // gave is followed by a structure check, which names damage if there is any.
        const auto* failed = error.getIf<StowlarkError::ResticFailed>();
        if (failed == nullptr) {
            throw;
        }
        std::optional<CheckResult> check;
        try {
            check = restic.check(reference, std::nullopt, false, {}, stopToken);
        } catch (const StowlarkError& checkError) {
            if (checkError.is<StowlarkError::CorruptedPack>()) {
                throw checkError;
            }
        }
        if (check && !check->isClean()) {
            throw StowlarkError::corruptedPack(reference.location, check->brokenPacks,
                                               failed->message);
        }
        throw;
    }
    return sampler.sample();
}

} // namespace stowlark
