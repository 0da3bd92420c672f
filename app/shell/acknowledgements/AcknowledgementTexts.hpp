#pragma once

#include "core/system/Acknowledgements.hpp"

#include <QString>
#include <QUrl>

namespace stowlark {

/// AcknowledgementTexts holds the words and the link target that the acknowledgements window
/// shows for a component.
struct AcknowledgementTexts {
    AcknowledgementTexts() = delete;

    /// rowCaption is the version, " · " and the licence name.
    static QString rowCaption(const Acknowledgements::Component& component);

    /// rowAccessibleLabel reads a row as "A, version 1.2, MIT license".
    static QString rowAccessibleLabel(const Acknowledgements::Component& component);

    /// versionLine is "Version " and the row caption.
    static QString versionLine(const Acknowledgements::Component& component);

    /// licenseAccessibleLabel is the licence name, " license text for " and the name.
    static QString licenseAccessibleLabel(const Acknowledgements::Component& component);

    /// linkTarget is the component's web address, or the file-system root when its text is
    /// not a web address.
    static QUrl linkTarget(const Acknowledgements::Component& component);
};

} // namespace stowlark
