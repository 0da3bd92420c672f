#pragma once

#include "core/model/Repository.hpp"
#include "engine/output/ResticSnapshot.hpp"
#include "setup/documents/PDFComposer.hpp"
#include "setup/password/RecoverySheet.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stowlark {

/// RecoveryDocument composes what a user keeps to get a backup back with or without
/// Stowlark: the recovery sheet, the stand-alone restore instructions and the restore
/// command lines. Every printed command can be pasted into a shell as it stands.
namespace RecoveryDocument {

/// recoverySheetBlocks are the recovery sheet's contents, password included.
std::vector<PDFComposer::Block> recoverySheetBlocks(const RecoverySheet& sheet);

/// recoverySheetPDF renders the recovery sheet; throws PDFComposer::ComposerError.
std::vector<std::uint8_t> recoverySheetPDF(const RecoverySheet& sheet);

/// fullRestoreInstructionsBlocks are the stand-alone restore instructions' contents; their
/// restore commands name hostName, the computer whose versions they restore.
std::vector<PDFComposer::Block> fullRestoreInstructionsBlocks(
    const Repository& repository, const std::vector<std::string>& sourcePaths,
    const std::optional<ResticSnapshot>& latestSnapshot, const std::string& hostName,
    const std::string& resticVersion, Date now);

/// fullRestoreInstructionsPDF renders the stand-alone restore instructions; throws
/// PDFComposer::ComposerError.
std::vector<std::uint8_t>
fullRestoreInstructionsPDF(const Repository& repository,
                           const std::vector<std::string>& sourcePaths,
                           const std::optional<ResticSnapshot>& latestSnapshot,
                           const std::string& hostName, const std::string& resticVersion, Date now);

/// restoreCommands are the five command lines that restore the newest version the computer
/// named hostName backed up into the repository at location.
std::vector<std::string> restoreCommands(const std::string& location, const std::string& hostName);

} // namespace RecoveryDocument

} // namespace stowlark
