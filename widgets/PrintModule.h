#pragma once
// What the program and its print module agree on: the module's file name
// (beside the program file) and the one function it exports, which makes the
// system's default printer; the caller owns it.

namespace oskelo {

// Declared, not included: TextPrinter.cpp, which loads the module, includes
// this header, so including TextPrinter.h here would make the two include
// each other; the module includes TextPrinter.h itself.
class TextPrinter;

inline constexpr char PrintModuleName[] = "oskelo_print";
inline constexpr char PrintModuleEntry[] = "oskelo_make_text_printer";
using MakeTextPrinter = TextPrinter *(*)();

} // namespace oskelo
