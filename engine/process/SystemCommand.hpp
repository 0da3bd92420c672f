#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace stowlark {

/// SystemCommand runs one short system tool to its end and answers its exit status and
/// output as trimmed text; every call stands alone.
class SystemCommand {
public:
    SystemCommand() = delete;

    /// Result is how a tool ended and what it wrote.
    struct Result {
        std::int32_t exitCode = 0;
        std::string standardOutput;
        std::string standardError;

        /// combinedOutput joins the non-empty output texts, standard output first, with a
        /// line feed.
        std::string combinedOutput() const;
        /// isSuccess is true when the tool exited with status 0.
        bool isSuccess() const { return exitCode == 0; }
        bool operator==(const Result&) const = default;
    };

    /// CommandError is why a tool gave no result.
    class CommandError : public std::exception {
    public:
        struct LaunchFailed {
            std::string tool;
            std::string reason;
            bool operator==(const LaunchFailed&) const = default;
        };
        struct TimedOut {
            std::string tool;
            double after = 0;
            bool operator==(const TimedOut&) const = default;
        };

        static CommandError launchFailed(std::string tool, std::string reason) {
            return CommandError(LaunchFailed{std::move(tool), std::move(reason)});
        }
        static CommandError timedOut(std::string tool, double after) {
            return CommandError(TimedOut{std::move(tool), after});
        }

        template <typename Case> bool is() const { return std::holds_alternative<Case>(value_); }
        template <typename Case> const Case* get_if() const { return std::get_if<Case>(&value_); }

        /// description reads "could not run <tool>: <reason>" or "<tool> did not finish
        /// within <whole seconds>s".
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        bool operator==(const CommandError& other) const { return value_ == other.value_; }

    private:
        using Value = std::variant<LaunchFailed, TimedOut>;
        explicit CommandError(Value value);
        Value value_;
        std::string description_;
    };

    /// run starts the tool at its absolute path with only PATH and LANG in its environment,
    /// waits up to timeout seconds for it to end and collects its output. A tool still
    /// running then gets SIGTERM, SIGKILL two seconds later if needed, and the call fails
    /// with timedOut. Throws CommandError.
    static Result run(const std::string& tool, const std::vector<std::string>& arguments,
                      double timeout);
};

} // namespace stowlark
