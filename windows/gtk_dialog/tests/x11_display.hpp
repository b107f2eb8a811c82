// Test helper: whether a GDK display is GDK's X11 one (kept apart: X11's headers define
// macros, such as None, that clash with GoogleTest's names).
#pragma once

typedef struct _GdkDisplay GdkDisplay;

namespace quarvelin::testing {

bool is_x11_display(GdkDisplay* display);

}  // namespace quarvelin::testing
