#include "app/model/FinishingStop.hpp"

#include "app/model/BackgroundWork.hpp"
#include "core/secrets/KeychainCredentialStore.hpp"
#include "engine/process/ResticProcess.hpp"

#include <condition_variable>
#include <mutex>

namespace stowlark {

namespace {

using Seconds = std::chrono::duration<double>;

// Stopped at the end of its grace, the work still ends within the owner's wait: restic's init
// ends at its interrupt and is reaped, and the keyring's taking back of the password has its
// call's deadline. (A restic that held its interrupt off for its whole grace would outlast the
// wait; it then ends with the program, by its parent-death signal.)
static_assert(Seconds(FinishingStop::defaultGrace) + Seconds(ResticProcess::reapWait) +
                  KeychainCredentialStore::defaultCallTimeout <=
              Seconds(BackgroundWork::finishingStopWait));

} // namespace

FinishingStop::FinishingStop(std::stop_token stop, std::chrono::milliseconds grace)
    : timer_([source = source_, stop = std::move(stop), grace](std::stop_token ended) mutable {
          std::mutex lock;
          std::condition_variable_any changed;
          // Registered before the lock is taken: a stop already requested calls it at once.
          const std::stop_callback wake(stop, [&] {
              const std::lock_guard held(lock);
              changed.notify_all();
          });
          std::unique_lock held(lock);
          if (!changed.wait(held, ended, [&] { return stop.stop_requested(); })) {
              return;
          }
          changed.wait_for(held, ended, grace, [] { return false; });
          if (!ended.stop_requested()) {
              source.request_stop();
          }
      }) {}

FinishingStop::~FinishingStop() = default;

} // namespace stowlark
