// ThreadSanitizer: the suppressions of the uninstrumented libraries under the SVG renderer
// and the software GPU (tests/tsan.supp).
extern "C" const char* __tsan_default_options() {
    return "suppressions=" QUARVELIN_SOURCE_DIR "/core/renderer/svg/renderer/tests/tsan.supp";
}
