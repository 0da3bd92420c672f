#include "core/system/Hostname.hpp"

#include "core/text/Utf8.hpp"

#include <array>
#include <unistd.h>

namespace stowlark {

const std::string& Hostname::current() {
    static const std::string name =
        read([](char* buffer, std::size_t length) { return ::gethostname(buffer, length); });
    return name;
}

std::string Hostname::read(const HostnameCall& call) {
    std::array<char, 1025> buffer{};
    // One byte less than the buffer, so that the name always ends in a zero byte.
    if (call(buffer.data(), buffer.size() - 1) != 0) {
        return fallback;
    }
    auto name = repairedUtf8(std::string_view(buffer.data()));
    if (name.empty()) {
        return fallback;
    }
    return name;
}

} // namespace stowlark
