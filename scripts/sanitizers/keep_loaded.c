/* Preloaded into the test programs of the sanitizer runs: dlclose does nothing, so the
 * libraries that the GPU stack opens and closes again while it runs (Mesa's drivers, the
 * Vulkan loader's) stay in memory to the end. LeakSanitizer then still sees the memory that
 * their globals point to, and can name them in its reports and match the suppressions;
 * once unloaded they show as "<unknown module>", which nothing can match. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
