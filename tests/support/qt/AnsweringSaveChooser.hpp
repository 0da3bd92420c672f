#pragma once

// A save dialog that tests answer in advance, recording what each screen proposed.

#include "app/screens/kit/SaveLocationChooser.hpp"

#include <vector>

namespace stowlark::test {

/// AnsweringSaveChooser gives the answer it holds, a file or a cancel, without showing anything.
class AnsweringSaveChooser final : public SaveLocationChooser {
public:
    std::optional<std::filesystem::path> answer;
    std::vector<Request> requests;

    std::optional<std::filesystem::path> chooseLocation(QWidget*, const Request& request) override {
        requests.push_back(request);
        return answer;
    }
};

} // namespace stowlark::test
