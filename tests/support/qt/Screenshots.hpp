#pragma once

// Screenshots of windows drawn offscreen, in the light and the dark palette, written to the
// build folder's screenshots/ so that a person can look at what the tests opened.
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <string>

namespace stowlark::test {

/// lightPalette is the style's own palette.
inline QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

/// darkPalette is a dark palette of the kind a desktop's dark theme gives.
inline QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xee, 0xee, 0xee);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0xee, 0xee, 0xee, 0x90));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    palette.setColor(QPalette::Midlight, QColor(0x3c, 0x3c, 0x40));
    palette.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x28));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x5a, 0xd0, 0xcd));
    return palette;
}

/// screenshotFolder is screenshots/ in the build folder, beside the tests' own folder.
inline QDir screenshotFolder() {
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    folder.mkpath(QStringLiteral("screenshots"));
    folder.cd(QStringLiteral("screenshots"));
    return folder;
}

/// writeScreenshots builds a window with `make` under the application palette set to light
/// and then to dark, and writes name-light.png and name-dark.png; returns whether both were
/// written. The application palette is light again afterwards.
inline bool writeScreenshots(const std::string& name, const std::function<QWidget*()>& make) {
    bool written = true;
    for (const auto& [suffix, palette] :
         {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        QApplication::setPalette(palette);
        QWidget* window = make();
        window->show();
        QApplication::processEvents();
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
