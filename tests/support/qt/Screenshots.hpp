#pragma once

// Screenshots of windows drawn offscreen, in the light and the dark palette, written to the
// build folder's screenshots/ so that a person can look at what the tests opened.
#include "tests/support/qt/TestPalettes.hpp"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <string>

namespace stowlark::test {

/// screenshotFolder is screenshots/ in the build folder, beside the tests' own folder; a run
/// under a fontconfig file of its own (FONTCONFIG_FILE=…/noto.conf) keeps its screenshots
/// apart, in screenshots/noto/.
inline QDir screenshotFolder() {
    QString name = QStringLiteral("screenshots");
    const QString fonts = QFileInfo(qEnvironmentVariable("FONTCONFIG_FILE")).completeBaseName();
    if (!fonts.isEmpty()) {
        name += QLatin1Char('/') + fonts;
    }
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    folder.mkpath(name);
    folder.cd(name);
    return folder;
}

/// writeScreenshots builds a window with `make` under the application palette set to light
/// and then to dark, and writes name-light.png and name-dark.png; returns whether both were
/// written. The application palette is light again afterwards. `settle`, when given, waits
/// after the first turn of the event loop until the window shows all it is to show.
inline bool writeScreenshots(const std::string& name, const std::function<QWidget*()>& make,
                             const std::function<void(QWidget*)>& settle = {}) {
    bool written = true;
    for (const auto& [suffix, palette] :
         {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        QApplication::setPalette(palette);
        QWidget* window = make();
        window->show();
        QApplication::processEvents();
        if (settle) {
            settle(window);
        }
        const QString file = screenshotFolder().filePath(QString::fromStdString(name) + "-" +
                                                         QLatin1String(suffix) + ".png");
        written = window->grab().save(file) && written;
        delete window;
    }
    QApplication::setPalette(lightPalette());
    return written;
}

/// writeDisplayScreenshot writes the whole display, as a real display server shows it, to
/// name.png; returns whether it was written.
inline bool writeDisplayScreenshot(const std::string& name) {
    QCoreApplication::processEvents();
    const auto image = QGuiApplication::primaryScreen()->grabWindow(0);
    return image.save(screenshotFolder().filePath(QString::fromStdString(name) + ".png"));
}

} // namespace stowlark::test
