// Read by ThreadSanitizer at start-up when this program is built with it (the sanitizer stage of
// the tests); an ordinary build never calls it.
//
// GDAL's one-time driver registration, which OpenCV's image codecs run on their first use (any
// PNG decode), takes its own two mutexes in both orders within one thread. GDAL is not built
// with ThreadSanitizer and its locking is not ours to check.
//
// OpenCV converts large images (a decoded film-gate frame) on TBB's worker threads; TBB is not
// built with ThreadSanitizer either, and its workers' own bookkeeping at exit is reported as a
// race between two of its frames.
extern "C" const char* __tsan_default_suppressions() { return "deadlock:libgdal.so\nrace:libtbb.so\n"; }
