#pragma once
// The one entry point of the Chinese resource library (libOstrelChs.so). The library holds
// resources only; the program finds them by type name and numeric id:
//
//   "VELNOR_UI" 1   the window resources (a compiled Qt resource bundle: string table, menus,
//                   accelerators, toolbar, dialog templates, bitmaps, icon)
//   "PXA271"  157   the processor firmware resource
//   "FPGA"    158   the FPGA firmware resource
//
// The bytes belong to the library and stay valid until it is unloaded.

#include <cstddef>

extern "C" {
// The resource's bytes, with its size in *size; nullptr (and *size 0) when the library lacks it.
// Any thread.
using OstrelChsFindResourceFunction = const unsigned char* (*)(const char* typeName, int id,
                                                               std::size_t* size);
}

inline constexpr char kOstrelChsFindResourceSymbol[] = "OstrelChsFindResource";
inline constexpr char kUiBundleResourceType[] = "VELNOR_UI";
inline constexpr int kUiBundleResourceId = 1;
