#pragma once

#include "app/screens/main/Tab.hpp"

#include <optional>

namespace stowlark {

/// SectionSelection is the main window's section: the sidebar's optional selection, and the
/// non-optional section that the detail column shows and the screens write through.
class SectionSelection {
public:
    /// selected is the sidebar's selection; empty once the user clears it.
    std::optional<Tab> selected() const { return selected_; }

    /// shown is the section in the detail column: the dashboard while nothing is selected.
    Tab shown() const { return selected_.value_or(Tab::dashboard); }

    /// select stores a new selection and says whether it changed; selecting the selected
    /// section again is no change.
    bool select(std::optional<Tab> tab) {
        if (tab == selected_) {
            return false;
        }
        selected_ = tab;
        return true;
    }

private:
    std::optional<Tab> selected_ = Tab::dashboard;
};

} // namespace stowlark
