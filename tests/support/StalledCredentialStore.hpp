#pragma once

#include "core/secrets/CredentialStoring.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace stowlark::test {

/// StalledCredentialStore answers no call until the test releases it, as a keyring whose
/// unlock prompt never returns; released, every call finds nothing stored.
class StalledCredentialStore final : public CredentialStoring {
public:
    std::optional<std::string> secret(SecretKind, const RepositoryID&,
                                      std::stop_token) const override {
        stall();
        return std::nullopt;
    }
    using CredentialStoring::deleteAllSecrets;
    using CredentialStoring::deleteSecret;
    using CredentialStoring::setSecret;
    void setSecret(const std::string&, SecretKind, const RepositoryID&, UnlockAllowance&,
                   std::stop_token = {}) override {
        stall();
    }
    void deleteSecret(SecretKind, const RepositoryID&, UnlockAllowance&,
                      std::stop_token = {}) override {
        stall();
    }
    void deleteAllSecrets(const RepositoryID&, UnlockAllowance&, std::stop_token = {}) override {
        stall();
    }

    /// release lets every waiting call and every later one return.
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    /// waitForCall waits until a call is waiting, for the given time at most.
    bool waitForCall(std::chrono::milliseconds timeout) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, timeout, [this] { return pending_ > 0; });
    }
    /// pending is how many calls are waiting now.
    int pending() const {
        std::lock_guard guard(lock_);
        return pending_;
    }

private:
    void stall() const {
        std::unique_lock guard(lock_);
        ++pending_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
        --pending_;
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    mutable int pending_ = 0;
    bool released_ = false;
};

} // namespace stowlark::test
