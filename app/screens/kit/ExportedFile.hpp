#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

namespace stowlark {

/// saveExportedFile writes an exported document to the file the user chose, readable by its
/// owner alone; returns the message to show: "Saved to " and the file's name, or the failure.
QString saveExportedFile(std::string_view bytes, const std::filesystem::path& file,
                         const QString& failure);

} // namespace stowlark
