#pragma once

namespace stowlark {

/// UpdateFramework is what the update controller needs of a software-update framework: one
/// created but not yet started, which checks a signed feed, shows its own dialogs and asks the
/// controller before it relaunches the application. Linux builds have none: their updates come
/// from the distribution's packages.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    /// startUpdater starts the automatic checks; throws a std::exception saying why it could
    /// not.
    virtual void startUpdater() = 0;

    /// checkForUpdates checks the feed now, with the framework's own dialogs.
    virtual void checkForUpdates() = 0;
};

} // namespace stowlark
