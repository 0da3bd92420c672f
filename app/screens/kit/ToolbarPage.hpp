#pragma once

#include <QWidget>
#include <functional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace stowlark {

/// pageTitle is a section screen's title as its bar shows it: a heading for screen readers.
QWidget* pageTitle(const QString& title);

/// pageTitleBar is the bar of a section screen that has no toolbar: its title alone, placed as
/// a toolbar page places it.
QWidget* pageTitleBar(const QString& title);

/// ToolbarPage is the frame of a section's screen: its title with the toolbar's buttons at the
/// trailing end, above content that is replaced whenever the screen is drawn again, all on the
/// page background.
class ToolbarPage : public QWidget {
    Q_OBJECT

public:
    explicit ToolbarPage(const QString& title, QWidget* parent = nullptr);

    /// addToolbarButton adds a button showing the symbol and the title, with the tooltip, that
    /// runs the action; the window's New shortcut (Ctrl+N) presses it while the page is shown,
    /// wherever the focus is.
    QToolButton* addToolbarButton(const QString& symbol, const QString& title,
                                  const QString& tooltip, std::function<void()> action);

    /// setContent shows the content (owned from now on) in place of the last one, in a
    /// vertical scroll area that keeps its position when asked, or filling the page. The
    /// keyboard keeps its place in the new content, unless `focus` (inside it) is to take it.
    void setContent(QWidget* content, bool scrolls, QWidget* focus = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcons();

    QVBoxLayout* layout_;
    QWidget* toolbar_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QList<QPair<QToolButton*, QString>> buttons_;
};

} // namespace stowlark
