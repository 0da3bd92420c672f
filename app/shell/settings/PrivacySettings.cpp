/*
 * Builds the Privacy tab: two opt-in check boxes, each in a framed section with a dimmed caption,
 * all inside a scroll area. Each box starts from the stored value. Each user toggle writes the new
 * value at once, and switching a box off also tells the matching recorder to drop what it
 * gathered.
 */
#include "app/shell/settings/PrivacySettings.hpp"

#include "app/model/AppSettings.hpp"
#include "setup/crash/CrashReporter.hpp"
#include "setup/diagnostics/UsageTelemetry.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <functional>

namespace stowlark {

namespace {

constexpr int calloutPixels = 12;
constexpr int captionPixels = 10;

// Captions wrap to the section's width and use a fixed pixel size: 12 for the callout and 10 for
// the captions under the switches.
QLabel* secondaryText(const QString& text, int pixelSize) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // PlaceholderText is the palette's dimmed text, light or dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// Each section is a styled panel that stacks its widgets with 4 pixels between them.
QFrame* section(std::initializer_list<QWidget*> content) {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(4);
    for (QWidget* widget : content) {
        layout->addWidget(widget);
    }
    return frame;
}

// The switch shows the stored value; only a change the user makes afterwards stores a new
// one, and turning it off also runs `discard`.
QCheckBox* optInSwitch(const QString& title, const char* objectName, QSettings& settings,
                       const BoolSetting& setting, std::function<void()> discard) {
    auto* toggle = new QCheckBox(title);
    toggle->setObjectName(QLatin1String(objectName));
    // setChecked runs before the toggled connection is made, so loading the stored value neither
    // writes it back nor runs discard.
    toggle->setChecked(AppSettings::read(settings, setting));
    QObject::connect(toggle, &QCheckBox::toggled, toggle,
                     [&settings, setting, discard = std::move(discard)](bool isOn) {
                         AppSettings::write(settings, setting, isOn);
                         // Only turning a switch off discards; turning it on just stores true.
                         if (!isOn) {
                             discard();
                         }
                     });
    return toggle;
}

} // namespace

PrivacySettings::PrivacySettings(QSettings& settings, CrashReporter& crashReporter,
                                 UsageTelemetry& telemetry, QWidget* parent)
    : QWidget(parent) {
    crashReportingSwitch_ = optInSwitch(
        QStringLiteral("Send crash reports"), "crashReportingSwitch", settings,
        AppSettings::crashReporting, [&crashReporter] { crashReporter.discardPendingReports(); });
    usageTelemetrySwitch_ =
        optInSwitch(QStringLiteral("Send anonymous usage counts"), "usageTelemetrySwitch", settings,
                    AppSettings::usageTelemetry, [&telemetry] { telemetry.reset(); });

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 16, 16, 16);
    formLayout->setSpacing(12);
    formLayout->addWidget(section({secondaryText(
        QStringLiteral("Stowlark has no servers and never sees your files. Both of these are "
                       "off, and stay off unless you turn them on."),
        calloutPixels)}));
    formLayout->addWidget(section(
        {crashReportingSwitch_,
         secondaryText(QStringLiteral("A stack trace, a version number and what Stowlark was "
                                      "doing. No file names, no folder paths, no email address."),
                       captionPixels)}));
    formLayout->addWidget(section(
        {usageTelemetrySwitch_,
         secondaryText(
             QStringLiteral("How many backups, restores and checks happened this month, and "
                            "nothing else. There is no identifier, so two people with the same "
                            "usage send the same thing. Turning this off deletes what has been "
                            "collected."),
             captionPixels)}));
    // The stretch keeps the sections at the top when the area is taller than the form.
    formLayout->addStretch();

    // Larger fonts than these scroll rather than cut the texts short.
    auto* scroll = new QScrollArea;
    scroll->setWidget(form);
    // widgetResizable makes the form follow the area's width, and with the horizontal bar off the
    // wrapped labels reflow instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The controls inside are the stops; the area scrolls to the one that takes focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The tab's own layout has no margins, so the scroll area fills it; the form supplies the
    // 16-pixel padding.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

} // namespace stowlark
