#include "app/screens/main/SectionScreens.hpp"

#include <QWidget>

namespace stowlark {

namespace {

// Until a section's screen exists, the detail column shows an empty page under its name.
QWidget* emptyScreen(const QString& name) {
    auto* screen = new QWidget;
    screen->setObjectName(name);
    return screen;
}

} // namespace

QWidget* makeSectionScreen(Tab tab, AppModel&, const SectionBinding&) {
    return emptyScreen(QString::fromUtf8(rawValue(tab).data(), rawValue(tab).size()));
}

QWidget* makeOnboardingView(AppModel&) {
    return emptyScreen(QStringLiteral("onboarding"));
}

} // namespace stowlark
