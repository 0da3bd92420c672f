/*
 * Composes the acknowledgements window's strings from a component's fields. versionLine is built
 * on rowCaption, so the list row and the page header always show the same version and licence.
 * linkTarget turns the component's url text into a URL, with a fixed fallback.
 */
#include "app/shell/acknowledgements/AcknowledgementTexts.hpp"

namespace stowlark {

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

QString AcknowledgementTexts::rowCaption(const Acknowledgements::Component& component) {
    return text(component.version) + QStringLiteral(" · ") + text(component.licenseName);
}

QString AcknowledgementTexts::rowAccessibleLabel(const Acknowledgements::Component& component) {
    return text(component.name) + QStringLiteral(", version ") + text(component.version) +
           QStringLiteral(", ") + text(component.licenseName) + QStringLiteral(" license");
}

QString AcknowledgementTexts::versionLine(const Acknowledgements::Component& component) {
    return QStringLiteral("Version ") + rowCaption(component);
}

QString AcknowledgementTexts::licenseAccessibleLabel(const Acknowledgements::Component& component) {
    return text(component.licenseName) + QStringLiteral(" license text for ") +
           text(component.name);
}

QUrl AcknowledgementTexts::linkTarget(const Acknowledgements::Component& component) {
    // Strict parsing rejects malformed text. A valid URL without a scheme, such as a bare host
    // name, also falls back, to the file URL of the file-system root.
    const QUrl url(text(component.url), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        return url;
    }
    return QUrl::fromLocalFile(QStringLiteral("/"));
}

} // namespace stowlark
