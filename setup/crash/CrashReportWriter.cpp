/*
 * Turns a crash's reason, call-stack text, time and activity into one report file, using only
 * buffers prepared in advance and raw file calls. The constructor builds the fixed text before and
 * after the date (head_ and middle_) and allocates the frame buffers, so write only splices in the
 * parts that belong to the crash. FileOutput gathers everything in a 4096-byte stack buffer and
 * drains it through write(2), remembering a failure until the final flush reports it. The report
 * goes to a hidden .partial file, is forced to disk, and only then is renamed to its .txt name.
 */
#include "setup/crash/CrashReportWriter.hpp"

#include "core/system/StowlarkKit.hpp"
#include "setup/crash/CrashFrame.hpp"
#include "setup/crash/CrashReport.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace stowlark {

namespace {

// The build number of a Linux build, which has no application bundle to read one from.
constexpr std::string_view buildNumber = "1";

// A longer call-stack line is cut: the buffers are sized once, before any crash.
constexpr std::size_t longestFrame = 4096;

/// FileOutput gathers text in a buffer on the stack and hands it to write(2) in pieces.
class FileOutput {
public:
    explicit FileOutput(int fd) : fd_(fd) {}

    void append(std::string_view text) noexcept {
        while (!text.empty()) {
            // A full buffer is drained before more is copied. A failed write still empties it, so
            // later text is discarded and only the final flush reports the loss.
            if (used_ == sizeof buffer_) {
                flush();
            }
            // Copies as much as fits, so text longer than the buffer goes out in several rounds of
            // up to 4096 bytes.
            const auto count = std::min(text.size(), sizeof buffer_ - used_);
            std::memcpy(buffer_ + used_, text.data(), count);
            used_ += count;
            text.remove_prefix(count);
        }
    }

    void appendNumber(std::uint64_t number) noexcept {
        // Twenty places hold the largest 64-bit value, 18446744073709551615. Digits fill from the
        // right, so 305 leaves "305" in digits[17..19], and the do-while still yields "0" for
        // zero.
        char digits[20];
        std::size_t start = sizeof digits;
        do {
            digits[--start] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        append(std::string_view(digits + start, sizeof digits - start));
    }

    /// flush writes what is gathered; returns false once any write has failed.
    bool flush() noexcept {
        const char* data = buffer_;
        while (!failed_ && used_ > 0) {
            const ssize_t written = ::write(fd_, data, used_);
            // A write interrupted by a signal is retried. Any other error, or a zero-byte write,
            // ends writing for good.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                failed_ = true;
                break;
            }
            data += written;
            used_ -= static_cast<std::size_t>(written);
        }
        used_ = 0;
        return !failed_;
    }

private:
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
    bool failed_ = false;
};

void appendTwoDigits(char* out, unsigned value) noexcept {
    // Only the last two decimal digits are kept: 19 gives "19", and 1970 would give "70".
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// internetDateTime writes YYYY-MM-DDThh:mm:ssZ in UTC, as formatInternetDateTime does, with
// integer arithmetic only (the civil-from-days algorithm), since gmtime_r is not among the
// calls that are safe in a signal handler.
std::string_view internetDateTime(std::int64_t unixSeconds, char (&out)[20]) noexcept {
    constexpr std::int64_t secondsPerDay = 86400;
    std::int64_t days = unixSeconds / secondsPerDay;
    std::int64_t secondOfDay = unixSeconds % secondsPerDay;
    // Division truncates toward zero, so a time before 1970 is moved back one day. For example, -1
    // gives day -1 at second 86399, printed 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += secondsPerDay;
        --days;
    }
    // Counts days from 0000-03-01 so that February, with its leap day, ends each year. For 0
    // seconds: shifted is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // monthIndex 10. That gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex counts from March, so 10 and 11 are January and February, which belong to the
    // following year.
    const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const auto year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

    appendTwoDigits(out, year / 100);
    appendTwoDigits(out + 2, year % 100);
    out[4] = '-';
    appendTwoDigits(out + 5, month);
    out[7] = '-';
    appendTwoDigits(out + 8, day);
    out[10] = 'T';
    appendTwoDigits(out + 11, static_cast<unsigned>(secondOfDay / 3600));
    out[13] = ':';
    appendTwoDigits(out + 14, static_cast<unsigned>(secondOfDay / 60 % 60));
    out[16] = ':';
    appendTwoDigits(out + 17, static_cast<unsigned>(secondOfDay % 60));
    out[19] = 'Z';
    return std::string_view(out, sizeof out);
}

} // namespace

// The temporary name starts with a dot and ends in .partial, so an unfinished report never has the
// .txt extension. The frame buffers are allocated here because write allocates nothing.
CrashReportWriter::CrashReportWriter(const std::filesystem::path& directory, std::string identifier,
                                     std::string_view operatingSystemVersion)
    : identifier_(std::move(identifier)),
      reportPath_((directory / (identifier_ + ".txt")).string()),
      temporaryPath_((directory / ("." + identifier_ + ".txt.partial")).string()),
      scratch_(std::make_unique<char[]>(longestFrame)),
      cleaned_(std::make_unique<char[]>(CrashFrame::cleanedCapacity(longestFrame))) {
    using Text = CrashReportText;
    // The date goes between head_ and middle_, and the reason directly after middle_, so both end
    // without a newline.
    head_.append(Text::title).append("\n");
    head_.append(Text::identifierLabel).append(identifier_).append("\n");
    head_.append(Text::whenLabel);
    middle_.append("\n").append(Text::versionLabel);
    middle_.append(
        Text::versionValue(StowlarkKit::version, buildNumber, CrashReport::currentArchitecture));
    middle_.append("\n").append(Text::systemLabel).append(operatingSystemVersion).append("\n");
    middle_.append(Text::reasonLabel);
}

bool CrashReportWriter::write(std::string_view reason, std::string_view frames,
                              std::int64_t unixSeconds, std::string_view activity) noexcept {
    using Text = CrashReportText;
    // Owner-only whatever the file-creation mask: a report names what the user was doing.
    const int fd =
        ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    FileOutput out(fd);
    char date[20];
    out.append(head_);
    out.append(internetDateTime(unixSeconds, date));
    out.append(middle_);
    out.append(reason);
    out.append("\n");
    out.append(Text::activityLabel);
    out.append(activity);
    out.append("\n\n");
    out.append(Text::backtraceHeading);
    out.append("\n");
    std::uint64_t position = 0;
    while (!frames.empty()) {
        const auto end = frames.find('\n');
        // A line longer than longestFrame is cut to fit the buffers, and the rest of it up to the
        // newline is dropped. With no newline left, npos is clamped to longestFrame as well.
        auto line = frames.substr(0, std::min(end, longestFrame));
        // A trailing newline leaves frames empty, so no empty numbered frame follows it. For
        // example, "a\nb" gives frames 0 and 1.
        frames = end == std::string_view::npos ? std::string_view() : frames.substr(end + 1);
        out.append("  ");
        out.appendNumber(position++);
        out.append("  ");
        out.append(CrashFrame::clean(line, scratch_.get(), cleaned_.get()));
        out.append("\n");
    }
    // The file is renamed only once its bytes have reached the disk, so a report under the final
    // name is complete.
    const bool written = out.flush() && ::fsync(fd) == 0;
    ::close(fd);
    // A failed write or rename removes the partial file so that it does not linger beside the
    // reports.
    if (!written || ::rename(temporaryPath_.c_str(), reportPath_.c_str()) != 0) {
        ::unlink(temporaryPath_.c_str());
        return false;
    }
    return true;
}

} // namespace stowlark
