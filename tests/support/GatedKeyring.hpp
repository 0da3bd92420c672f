#pragma once

#include "tests/support/ForwardingCredentialStore.hpp"

#include <condition_variable>
#include <mutex>

namespace stowlark::test {

/// GatedKeyring holds every read of its secrets while closed, as a keyring slow to answer on a
/// busy machine, and hands them over once opened.
class GatedKeyring final : public ForwardingCredentialStore {
public:
    using ForwardingCredentialStore::ForwardingCredentialStore;

    std::optional<std::string> secret(SecretKind kind, const RepositoryID& id,
                                      std::stop_token stopToken) const override {
        {
            std::unique_lock guard(lock_);
            ++waiting_;
            changed_.wait(guard, [this] { return open_; });
            --waiting_;
        }
        return ForwardingCredentialStore::secret(kind, id, std::move(stopToken));
    }

    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    int waiting() const {
        std::lock_guard guard(lock_);
        return waiting_;
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable int waiting_ = 0;
    bool open_ = true;
};

} // namespace stowlark::test
