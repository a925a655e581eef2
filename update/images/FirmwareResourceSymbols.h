#pragma once

// The symbols that velnor_embed_firmware_resources(<target> <prefix>) (cmake/VelnorImages.cmake)
// defines in <target>: the bytes of PXA271.bin and FPGA.bin, each between a begin and an end
// symbol. They are hidden, so a shared library that embeds its own copy (the language library)
// neither exports them nor clashes with the program's copy; reach them through code in the
// same target:
//
//     VELNOR_FIRMWARE_RESOURCE_SYMBOLS(ostrel_chs)
//     std::span<const std::uint8_t> pxa = VELNOR_FIRMWARE_RESOURCE_SPAN(ostrel_chs, pxa271);
//     std::span<const std::uint8_t> fpga = VELNOR_FIRMWARE_RESOURCE_SPAN(ostrel_chs, fpga);
//
// Use the macros at namespace scope (SYMBOLS) and in code (SPAN) of the embedding target.

#include <cstddef>
#include <cstdint>
#include <span>

// Symbols of the embedding assembler sources: visible inside their own binary only.
#define VELNOR_EMBEDDED_BYTES __attribute__((visibility("hidden"))) extern const std::uint8_t

#define VELNOR_FIRMWARE_RESOURCE_SYMBOLS(prefix)   \
    extern "C" {                                   \
    VELNOR_EMBEDDED_BYTES prefix##_pxa271_begin[]; \
    VELNOR_EMBEDDED_BYTES prefix##_pxa271_end[];   \
    VELNOR_EMBEDDED_BYTES prefix##_fpga_begin[];   \
    VELNOR_EMBEDDED_BYTES prefix##_fpga_end[];     \
    }

// The symbols belong to one assembler object, so their distance is the resource's size.
#define VELNOR_FIRMWARE_RESOURCE_SPAN(prefix, name)                                        \
    std::span<const std::uint8_t>(                                                         \
        prefix##_##name##_begin,                                                           \
        static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(prefix##_##name##_end) - \
                                 reinterpret_cast<std::uintptr_t>(prefix##_##name##_begin)))
