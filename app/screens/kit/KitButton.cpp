#include "app/screens/kit/KitButton.hpp"

#include <QPushButton>

namespace stowlark {

QPushButton* makeButton(const char* objectName, const QString& title) {
    auto* button = new QPushButton(title);
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

} // namespace stowlark
