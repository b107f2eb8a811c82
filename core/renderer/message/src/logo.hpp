// The logo of the message: a 512 x 512 RGBA PNG embedded from data/logo.png.
#pragma once

#include <string_view>

namespace quarvelin {

std::string_view message_logo_png();

}  // namespace quarvelin
