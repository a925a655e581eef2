#pragma once
// How the port report's sentences are made: a pattern of PortReportTexts.h with its {fields}
// filled in. Pure; any thread.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/ports/PortReport.h"

// In a namespace of their own: the names are short, and other layers have helpers like them.
namespace port_sentence {

using Field = std::pair<std::string_view, std::string_view>;

// The pattern with every {name} replaced by its field's value, in one pass (a value that holds
// braces is taken as it is); unknown names stay as written.
std::string Fill(std::string_view pattern, const std::vector<Field>& fields);

// "COM<n>".
std::string ComName(int comNumber);
// "COM<n> (<device>)".
std::string PortLabel(const PortReport& report);

// A sentence about the port with the usual fields ({port}, {com}) and any more.
std::string PortText(std::string_view pattern, const PortReport& report,
                     std::initializer_list<Field> more = {});

}  // namespace port_sentence
