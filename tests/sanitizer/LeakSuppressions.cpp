// Compiled into every program and test of the sanitizer build, so that the
// suppressions hold wherever a program runs, also when a test starts it with
// a cleared environment (as another user, say): leaks inside system
// libraries that Qt loads and that keep a few allocations for the life of
// the process (D-Bus, fontconfig, X, GLib, Mesa). None is memory of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libGLX_mesa.so\n";
}
