// Font configuration and text layout keep process-wide caches that live until
// the process ends. Under the leak checker (sanitizer builds) every program
// that draws text would report them at exit; this hook, read only by the
// leak checker, names them. It lives beside the text drawing so that every
// program linking the kit's drawing gets it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libharfbuzz.so\n";
}

namespace kit {
// Referenced from the drawing code so that the linker keeps this file.
void KeepLeakSuppressions() {}
}  // namespace kit
