// Read by ThreadSanitizer at start-up when this program is built with it (the sanitizer stage of
// the tests); an ordinary build never calls it.
//
// GDAL's one-time driver registration, which OpenCV's image codecs run on their first use (any
// PNG decode), takes its own two mutexes in both orders within one thread. GDAL is not built
// with ThreadSanitizer and its locking is not ours to check.
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\n"; }
