#pragma once
// Identification: what the boot loader's board code means for an update. The code is the
// reply's first word, normalised (a few old spellings); the catalogue names the image, the
// model label and whether the line must first be switched to the fast speed; a bench that
// expects certain boards refuses any other; the two-part update needs both resource images at
// hand. Everything is decided here before anything changes on the line.
//
// Pure: it reads the images and the line's facts and asks nothing of anyone.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "update/engine/EngineActions.h"
#include "update/engine/ImageSupply.h"
#include "update/engine/UpdateEvents.h"

struct CatalogueEntry;

// The board-code reply as the receiver sent it.
struct BoardCodeReply {
    std::string code;          // the first word, after normalisation
    bool normalised = false;   // the normalisation table rewrote it
    std::string reportedCode;  // the first word as received
    std::string rest;          // what followed the code
    std::string whole;         // the reply's message, as received
};

BoardCodeReply ReadBoardCodeReply(std::span<const std::uint8_t> message);

// What the transfer of an identified board takes: its image (two parts for the dual mode: the
// "PXA271" part first, then the "FPGA" part), label and speed.
struct TransferPlan {
    std::span<const std::uint8_t> image;
    std::span<const std::uint8_t> secondImage;  // the dual mode's second part
    bool dualMode = false;
    char imageLetter = 0;
    const char* label = nullptr;  // nullptr: keep the label of the previous transfer
    bool switchSpeed = false;     // the line goes to the fast speed before the first block
    // Identifying only: how an update would end before its first block.
    std::optional<UpdateOutcome> wouldEnd;
};

// An identify-only answer for a board the catalogue does not know.
struct UnknownBoardIdentified {
    UpdateIdentity identity;
};

// What a board code leads to: a transfer, an unknown board's answer (identifying only), or the
// event that refuses the update.
using Identification = std::variant<TransferPlan, UnknownBoardIdentified, UpdateEvent>;

struct IdentificationRules {
    std::span<const std::string> expectedBoards;  // empty: any board in the catalogue
    bool identifyOnly = false;
    bool connected = false;
    const LineFacts* line = nullptr;  // while connected
};

Identification Identify(const BoardCodeReply& reply, const IdentificationRules& rules,
                        const IImageSupply& images);
