// Defaults for the sanitizer runtimes of the test executables. They only
// matter in a sanitizer build; elsewhere the runtime never calls them.

extern "C" {

// System libraries keep caches for the life of the process (fonts, D-Bus,
// GLib type system, the X/offscreen platform); they are not our leaks.
const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libpulse.so\n"
           "leak:libasound.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libxkbcommon.so\n"
           // The HEVC encoder that makes the tests' HEIC pictures keeps a few blocks of its own.
           "leak:libx265.so\n";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}
}
