#include "ScriptRuntime/EngineOptions.h"

#include <cstdlib>
#include <jsc/jsc.h>
#include <mutex>
#include <string>

namespace {

bool setInEnvironment(const char* option)
{
    return std::getenv(("JSC_" + std::string(option)).c_str());
}

}

// The engine's defaults suit a page that runs for long and keeps getting hotter; here one script answers many
// small events. Measured over 200,000 open-url events fed to the app, an `idle` every 1,000:
// - smallHeapSize: the collector's first threshold. At 256 KB the heap stops growing with the events (peak
//   53-56 MB and still growing after 200,000 events by default, 39 MB and flat with this alone);
// - useFTLJIT off: the top tier only adds compile work and code for these short calls (with the above: 34 MB
//   after 10,000 events, 35 MB after 200,000; the same time and instructions per event as the defaults,
//   within their noise). Turning the tier below off as well saves 4 MB more but costs 6% in time;
// - numberOfGCMarkers 1: a heap this small is marked in well under a millisecond by the collector's own
//   thread, while waking a helper on every core and waiting for the last of them held the event that met a
//   collection for 5-17 ms (about 1 ms with one marker), the more so when the cores are busy.
void applyEngineOptions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!setInEnvironment("smallHeapSize"))
            jsc_options_set_uint("smallHeapSize", 256 * 1024);
        if (!setInEnvironment("useFTLJIT"))
            jsc_options_set_boolean("useFTLJIT", FALSE);
        if (!setInEnvironment("numberOfGCMarkers"))
            jsc_options_set_uint("numberOfGCMarkers", 1);
    });
}
