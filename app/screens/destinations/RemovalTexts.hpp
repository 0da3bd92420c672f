#pragma once

#include "core/model/Repository.hpp"

#include <QString>

namespace stowlark {

/// RemovalTexts are the words of forgetting a destination: the confirmation and its failure.
struct RemovalTexts {
    RemovalTexts() = delete;

    static QString title() { return QStringLiteral("Remove this destination?"); }

    /// message names the destination and says where its backup stays. Nothing in the
    /// application can take an existing backup back in, so it promises no return.
    static QString message(const Repository& repository);

    /// failureTitle heads the notice of a removal that could not be saved.
    static QString failureTitle(const Repository& repository);
};

} // namespace stowlark
