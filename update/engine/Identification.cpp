#include "update/engine/Identification.h"

#include "update/engine/BoardCatalogue.h"

namespace {

// Both halves of a dual-mode update must be at hand before anything changes: a language library
// that lacks one would otherwise start a transfer that can never finish. Fills the plan's
// images, or returns the event that refuses the update.
std::optional<UpdateEvent> TakeDualImages(const std::string& boardCode, const IImageSupply& images,
                                          TransferPlan& plan) {
    const auto fpga = images.ResourceImage(kFpgaResourceType, kFpgaResourceId);
    const auto pxa271 = images.ResourceImage(kPxa271ResourceType, kPxa271ResourceId);
    const bool fpgaMissing = !fpga || fpga->empty();
    if (fpgaMissing || !pxa271 || pxa271->empty()) {
        return engine::ResourceMissing{
            boardCode, std::string(fpgaMissing ? kFpgaResourceType : kPxa271ResourceType),
            fpgaMissing ? kFpgaResourceId : kPxa271ResourceId};
    }
    plan.image = *pxa271;
    plan.secondImage = *fpga;
    return std::nullopt;
}

}  // namespace

BoardCodeReply ReadBoardCodeReply(std::span<const std::uint8_t> message) {
    BoardCodeReply reply;
    reply.code = FirstWord(message.data(), message.size());
    reply.rest = AfterFirstWord(message.data(), message.size());
    reply.whole.assign(reinterpret_cast<const char*>(message.data()), message.size());
    reply.reportedCode = reply.code;
    reply.normalised = NormaliseBoardCode(reply.code);
    return reply;
}

Identification Identify(const BoardCodeReply& reply, const IdentificationRules& rules,
                        const IImageSupply& images) {
    const CatalogueEntry* entry = FindCatalogueEntry(reply.code);
    if (entry == nullptr && rules.identifyOnly) {
        // Identifying only: an unknown board is an answer too, with no image or speed for it.
        UpdateIdentity unknown;
        unknown.boardCode = reply.code;
        unknown.normalised = reply.normalised;
        unknown.reply = reply.rest;
        unknown.reportedCode = reply.reportedCode;
        return UnknownBoardIdentified{unknown};
    }
    if (entry == nullptr) {
        return engine::BoardUnknown{reply.code};
    }
    // A bench told which boards it takes refuses any other before anything changes on the line.
    if (!rules.expectedBoards.empty() && !BoardCodeAmong(reply.code, rules.expectedBoards)) {
        return engine::BoardUnexpected{reply.code};
    }

    TransferPlan plan;
    plan.imageLetter = entry->image;
    plan.label = entry->label;
    plan.dualMode = entry->image == kDualModeImage;
    if (plan.dualMode) {
        if (auto refusal = TakeDualImages(reply.code, images, plan)) {
            if (!rules.identifyOnly) {
                return *refusal;
            }
            // Identifying only, where an update would end before its first block is part of
            // the answer; there is no image to count.
            plan.wouldEnd = UpdateOutcome::MissingResource;
        }
    } else {
        plan.image = images.RecordImage(entry->image);
    }

    plan.switchSpeed = entry->speedRule == SpeedRule::Always ||
                       (entry->speedRule == SpeedRule::IfNormalised && reply.normalised);
    // A port whose speed is fixed on its server stops here, before any block: blocks sent at
    // the wrong speed could only stall the receiver.
    if (plan.switchSpeed && rules.connected && rules.line != nullptr &&
        !rules.line->fastSpeedRefusal.empty()) {
        if (!rules.identifyOnly) {
            return engine::SpeedFixed{reply.code, rules.line->fastSpeedRefusal};
        }
        plan.wouldEnd = plan.wouldEnd.value_or(UpdateOutcome::SpeedFixed);
    }
    return plan;
}
