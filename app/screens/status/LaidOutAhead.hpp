#pragma once

#include <QLayout>
#include <QWidget>

namespace stowlark {

/// layOutAhead settles a widget made hidden at the width it is to be shown at: its style, its
/// fonts and its layout, most of what showing it costs, done on a turn that paints nothing.
inline void layOutAhead(QWidget* widget, int width) {
    widget->ensurePolished();
    widget->resize(width, widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                      : widget->sizeHint().height());
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
}

} // namespace stowlark
