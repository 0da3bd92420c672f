#pragma once

#include "core/model/Identifiers.hpp"

#include <cstdint>
#include <unordered_map>

namespace stowlark {

/// TaskTokens tells the current task of one kind of work on each destination apart from the
/// tasks it replaced and from tasks that have finished, so that a late result or progress
/// value of one of those is dropped. Used on one thread only.
class TaskTokens {
public:
    /// begin makes a new task current for the destination and returns its token.
    std::uint64_t begin(const RepositoryID& repository) {
        const auto token = ++lastToken_;
        current_[repository] = token;
        return token;
    }
    /// isCurrent is whether the token is the destination's current, unfinished task.
    bool isCurrent(const RepositoryID& repository, std::uint64_t token) const {
        const auto found = current_.find(repository);
        return found != current_.end() && found->second == token;
    }
    /// finish ends the destination's task when the token is current; false otherwise.
    bool finish(const RepositoryID& repository, std::uint64_t token) {
        if (!isCurrent(repository, token)) {
            return false;
        }
        current_.erase(repository);
        return true;
    }

private:
    std::uint64_t lastToken_ = 0;
    std::unordered_map<RepositoryID, std::uint64_t> current_;
};

} // namespace stowlark
