#include "app/shell/icons/SymbolIcons.hpp"

#include "proof/health/HealthState.hpp"

#include <gtest/gtest.h>
#include <string>

namespace stowlark {
namespace {

TEST(SymbolIconsTest, EverySymbolInTheTableDrawsAnIconWithoutADesktopTheme) {
    for (const auto& entry : symbolIcons()) {
        SCOPED_TRACE(std::string(entry.symbol));
        const QIcon icon = symbolIcon(entry.symbol);
        EXPECT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
}

TEST(SymbolIconsTest, EveryHealthStateHasItsWindowAndTraySymbol) {
    for (const HealthState state : allCases<HealthState>()) {
        SCOPED_TRACE(std::string(displayName(state)));
        EXPECT_FALSE(iconName(symbolName(state)).isEmpty());
        EXPECT_FALSE(iconName(menuBarSymbolName(state)).isEmpty());
    }
}

TEST(SymbolIconsTest, ASymbolOutsideTheTableHasNoIcon) {
    EXPECT_TRUE(iconName("no.such.symbol").isEmpty());
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
}

} // namespace
} // namespace stowlark
