/*
 * Turns a judged path into the notice shown under a typed destination folder, testing in a fixed
 * order. Any refusal comes first, then a folder still to be made, then a message about a backup
 * already present, then any other message. spokenCallout joins a notice's title and detail into
 * one sentence for a screen reader.
 */
#include "app/screens/recovery/DestinationCallout.hpp"

namespace stowlark {

namespace {

DestinationCallout refusal(std::string detail) {
    return {"exclamationmark.octagon", "This folder cannot be used", std::move(detail)};
}

} // namespace

std::string spokenCallout(const DestinationCallout& callout) {
    return callout.title + ". " + callout.detail;
}

std::optional<DestinationCallout>
destinationCallout(const TypedDestinationPath::Judgement& judgement,
                   const std::filesystem::path& home) {
    if (judgement.refusal) {
        return refusal(*judgement.refusal);
    }
    if (!judgement.verdict) {
        return std::nullopt;
    }
    auto message = judgement.verdict->message(home);
    // A refusing verdict's message gets the same title and symbol as the judgement's own refusal,
    // so the user sees one kind of refusal.
    if (message && judgement.verdict->isRefusal()) {
        return refusal(std::move(*message));
    }
    // This is checked before any other message, so a folder still to be made reads "A new folder"
    // even when the verdict also had something to say.
    if (judgement.createsFolder) {
        return DestinationCallout{"folder.badge.plus", "A new folder",
                                  "This folder does not exist yet. Stowlark will create it "
                                  "when it creates the destination."};
    }
    if (!message) {
        return std::nullopt;
    }
    if (judgement.verdict->is<DestinationSafety::Verdict::HoldsBackup>()) {
        return DestinationCallout{"clock.arrow.circlepath", "A backup is already here",
                                  std::move(*message)};
    }
    return DestinationCallout{"exclamationmark.triangle", "Worth knowing", std::move(*message)};
}

} // namespace stowlark
