/*
 * Defines the built-in face's five options in dialog order: seconds and grooves on, a grey ball on
 * black, and a size of 90.
 */
#include "quarvelin/builtin_face/face_options.hpp"

namespace quarvelin {

const std::array<OptionSpec, 5> FACE_OPTIONS = {{
    {BooleanOption{true}, "seconds", "Seconds"},
    {BooleanOption{true}, "grooves", "Grooves"},
    {ColorOption{{192, 192, 192}}, "ballcolor", "Ball color"},
    {ColorOption{{0, 0, 0}}, "backgroundcolor", "Background color"},
    {NumberOption{90, 50, 100}, "size", "Size, %"},
}};

}  // namespace quarvelin
