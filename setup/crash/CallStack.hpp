#pragma once

#include <memory>
#include <string_view>

namespace stowlark {

/// CallStack captures the current thread's call-stack symbol lines from inside a signal
/// handler: the unwinder is loaded and the memory file and buffer that receive the lines
/// are made at construction, so that capture allocates nothing.
class CallStack {
public:
    CallStack();
    ~CallStack();
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;

    /// capture is one line per frame, innermost first, as backtrace_symbols_fd prints them;
    /// the view stays valid until the next capture. Empty when the lines cannot be kept.
    /// Safe in a signal handler; not to be called from two threads at once.
    std::string_view capture() noexcept;

private:
    int memoryFile_;
    std::unique_ptr<char[]> text_;
};

} // namespace stowlark
