// Option overrides on the command line: "--" immediately followed by an option name, then
// the value as the next argument.
#pragma once

#include <span>
#include <string>

#include "quarvelin/settings/option_table.hpp"
#include "quarvelin/settings/settings_map.hpp"

namespace quarvelin {

// The overrides among the arguments (program path left out). A known override always uses
// up the next argument as its value; a value the option refuses, or a missing one, is
// logged as a warning "--name needs ..." and skipped. Unknown overrides and every other
// argument are passed over. Never fails.
SettingsMap settings_from_args(std::span<const std::string> arguments, std::span<const OptionSpec> table);

}  // namespace quarvelin
