#pragma once

#include <QString>
#include <chrono>

namespace stowlark {

/// copyPasswordToClipboard puts the password on the clipboard as plain text, marked as a secret
/// for clipboard managers to leave out of their history, and clears the clipboard after
/// `clearAfter` if the password is still its text then, as password managers do. The clearing
/// outlives the screen that copied.
void copyPasswordToClipboard(const QString& password,
                             std::chrono::milliseconds clearAfter = std::chrono::seconds(60));

} // namespace stowlark
