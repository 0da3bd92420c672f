#include "core/text/Counted.hpp"

namespace stowlark {

std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
    std::string text = std::to_string(count) + " ";
    if (count == 1) {
        return text.append(one);
    }
    return many.empty() ? text.append(one).append("s") : text.append(many);
}

const char* isOrAre(std::int64_t count) {
    return count == 1 ? "is" : "are";
}

const char* wasOrWere(std::int64_t count) {
    return count == 1 ? "was" : "were";
}

} // namespace stowlark
