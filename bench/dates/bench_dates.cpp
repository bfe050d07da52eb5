// Calendar dates and zones against the C library doing the same work under
// the same TZ: formatting (strftime with localtime_r), parsing (strptime
// with mktime) and the zone detail of an instant (localtime_r).
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Serves both as the zone's name for our library and, after a colon, as TZ for the C library,
// which keeps the two on the same rules.
const char kZone[] = "/usr/share/zoneinfo/Europe/Berlin";
// The tables of dates and texts have this many entries. As a power of two it lets i % kInstants
// compile to a mask, not a division, in the timed loops.
constexpr size_t kInstants = 1024;

// Instants spread over 1970 ... 2037, in seconds since 1970.
std::vector<time_t> instants() {
  std::vector<time_t> out;
  // Steps of about 24.3 days that also shift the time of day, so summer and winter both occur. The
  // product passes the modulus at i = 1002, where 2101788186 becomes 1788186. Results stay below
  // 2^31.
  for (size_t i = 0; i < kInstants; i++) out.push_back(time_t((i * 2097593ull) % 2100000000ull));
  return out;
}

// Runs `work(i)` n times with a pool drained every 1000 operations.
template <class F> void pooled(size_t n, F work) {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  for (size_t i = 0; i < n; i++) {
    work(i);
    // True at i = 999, 1999 and so on. Objects autoreleased by work(i) die here, so work must not
    // keep them for a later i.
    if (i % 1000 == 999) {
      kr::release(pool);
      pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    }
  }
  kr::release(pool);
}

void bench_format(id zone, const std::vector<time_t> &times) {
  std::vector<id> dates;
  for (time_t t : times) {
    // The instants count from 1970 and the constructor from the library's reference date, hence
    // the subtraction. The retain keeps each date until the release after run().
    id d = kr::retain(kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRCalendarDate),
                                                                  double(t - KRReferenceDateSince1970)));
    // Set before timing starts, so the zone assignment is not part of the measured work.
    kr::setTimeZone_(d, zone);
    dates.push_back(d);
  }
  id format = KRSTR("%Y-%m-%d %H:%M:%S %z");
  Compare c("-descriptionWithCalendarFormat: \"%Y-%m-%d %H:%M:%S %z\"", 1000000);
  c.ours([&](size_t n) { pooled(n, [&](size_t i) { DoNotOptimize(kr::descriptionWithCalendarFormat_(dates[i % kInstants], format)); }); });
  c.peer("localtime_r + strftime", [&](size_t n) {
    char buffer[64];
    struct tm tm;
    for (size_t i = 0; i < n; i++) {
      // Converts by the process's TZ, which main() sets before any benchmark runs.
      localtime_r(&times[i % kInstants], &tm);
      DoNotOptimize(strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z", &tm));
    }
  });
  c.run();
  for (id d : dates) kr::release(d);
}

void bench_parse() {
  std::vector<std::string> texts;
  std::vector<id> strings;
  char buffer[64];
  for (time_t t : instants()) {
    struct tm tm;
    // Writes UTC digits, though mktime below takes them as local time. The parsed result is
    // therefore not t again; what matters is that both sides read the same texts.
    gmtime_r(&t, &tm);
    strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    texts.push_back(buffer);
    strings.push_back(kr::retain(KRStringWithCString(buffer)));
  }
  id format = KRSTR("%Y-%m-%d %H:%M:%S");
  Compare c("+dateWithString:calendarFormat: \"%Y-%m-%d %H:%M:%S\"", 100000);
  c.ours([&](size_t n) {
    pooled(n, [&](size_t i) {
      DoNotOptimize(kr::dateWithString_calendarFormat_(KR_CLASS(KRCalendarDate), strings[i % kInstants], format));
    });
  });
  c.peer("strptime + mktime", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Cleared on each pass, because strptime sets only the fields its format names.
      struct tm tm = {};
      strptime(texts[i % kInstants].c_str(), "%Y-%m-%d %H:%M:%S", &tm);
      // Makes mktime work out whether summer time applies. Left at 0, noon in July 2000 would be
      // read as 12:00 +0100, an hour later than the 12:00 +0200 in force.
      tm.tm_isdst = -1;
      DoNotOptimize(mktime(&tm));
    }
  });
  c.why("each directive goes through two scanners (skip sets, inverted sets, string scans by message); "
        "the C library reads the text with one pointer");
  c.run();
  for (id s : strings) kr::release(s);
}

void bench_detail(id zone, const std::vector<time_t> &times) {
  std::vector<id> dates;
  for (time_t t : times)
    dates.push_back(kr::retain(kr::dateWithTimeIntervalSinceReferenceDate_(KR_CLASS(KRDate),
                                                                           double(t - KRReferenceDateSince1970))));
  Compare c("-timeZoneDetailForDate: + -timeZoneSecondsFromGMT", 1000000);
  c.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++)
      DoNotOptimize(kr::timeZoneSecondsFromGMT(kr::timeZoneDetailForDate_(zone, dates[i % kInstants])));
  });
  c.peer("localtime_r (tm_gmtoff)", [&](size_t n) {
    struct tm tm;
    for (size_t i = 0; i < n; i++) {
      localtime_r(&times[i % kInstants], &tm);
      // Seconds east of UTC: 3600 in winter and 7200 in summer for Berlin.
      DoNotOptimize(tm.tm_gmtoff);
    }
  });
  c.run();
  for (id d : dates) kr::release(d);
}

}  // namespace

int main() {
  kr::bench::heading("Dates and time zones (Europe/Berlin) against the C library");
  // The leading colon makes the C library take the rest as the path of a zone file.
  setenv("TZ", (std::string(":") + kZone).c_str(), 1);
  // localtime_r is not required to look at TZ itself, so the new value is loaded here first.
  tzset();
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  id zone = kr::timeZoneWithName_(KR_CLASS(KRTimeZone), KRStringWithCString(kZone));
  // Without the zone there is nothing to compare, so the run ends with status 1 before any timing.
  if (!zone) {
    fprintf(stderr, "bench_dates: cannot read %s\n", kZone);
    return 1;
  }
  kr::setDefaultTimeZone_(KR_CLASS(KRTimeZone), zone);
  // bench_parse() calls instants() itself and gets the same values, since they depend only on the
  // index.
  std::vector<time_t> times = instants();
  bench_format(zone, times);
  bench_parse();
  bench_detail(zone, times);
  kr::release(pool);
  return 0;
}
