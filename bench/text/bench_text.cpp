// Character sets and the scanner against the standard library doing the
// same work: membership against std::bitset and a binary search over sorted
// ranges, set algebra against bitset operators, scanning against a hand
// loop and strtol, set searches against u16string_view::find_first_of.
#include <stdlib.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

constexpr size_t kUnits = 10000000;
constexpr size_t kTextBytes = 1 << 20;

// The fixed seed gives the same units in every run. The cast keeps the low 16 bits of each random
// number, so the whole range 0 to 65535 is drawn from evenly.
std::vector<unichar> random_units(size_t n) {
  std::mt19937 random(42);
  std::vector<unichar> units(n);
  for (auto &u : units) u = unichar(random());
  return units;
}

// About 40 ranges spread over the code space.
std::vector<std::pair<unsigned, unsigned>> forty_ranges() {
  std::vector<std::pair<unsigned, unsigned>> ranges;
  // Both ends are inclusive. Starts are 1600 apart and no range extends 700 past its start, so the
  // ranges are ascending and disjoint, as the binary search in compact_membership() needs. The
  // first is 100..100, the second 1700..1737 and the last 62500..62543.
  for (unsigned i = 0; i < 40; i++) ranges.push_back({i * 1600 + 100, i * 1600 + 100 + (i * 37) % 700});
  return ranges;
}

std::bitset<65536> bits_of(id set) {
  std::bitset<65536> b;
  // The counter is wider than unichar on purpose: a 16-bit counter would wrap to 0 after 65535 and
  // the loop would not end.
  for (unsigned c = 0; c < 65536; c++) b[c] = kr::characterIsMember_(set, unichar(c));
  return b;
}

void membership(const char *what, id set, const std::vector<unichar> &units) {
  // The peer's bits are read out of the set under test, so both sides give the same answer for
  // every unit.
  std::bitset<65536> bits = bits_of(set);
  Compare c(std::string("-characterIsMember: of a ") + what + ", 10^7 random code units", kUnits);
  c.ours([&](size_t n) {
    unsigned hits = 0;
    // Adding the answers up uses each one, so the tests cannot be dropped. The index wraps around
    // because there are fewer units than tests: 65536 units are gone through about 152 times in
    // 10^7 tests.
    for (size_t i = 0; i < n; i++) hits += kr::characterIsMember_(set, units[i % units.size()]);
    DoNotOptimize(hits);
  });
  c.peer("std::bitset<65536>::test", [&](size_t n) {
    unsigned hits = 0;
    for (size_t i = 0; i < n; i++) hits += bits.test(units[i % units.size()]);
    DoNotOptimize(hits);
  });
  c.goal(1.5);
  c.why("each test is a message send through the runtime's method cache; the bitset test is one inlined load");
  c.run();
}

void compact_membership(const std::vector<unichar> &units) {
  auto ranges = forty_ranges();
  id set = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRMutableCharacterSet))));
  // The pairs hold the last member, while a range takes a length, hence the + 1: 1700..1737 has 38
  // members.
  for (auto [a, b] : ranges) kr::addCharactersInRange_(set, KRMakeRange(a, b - a + 1));
  // Done after the last range is added, so that the set is measured in the form this call leaves
  // it in.
  kr::makeCharacterSetCompact(set);
  std::vector<unsigned> lasts;
  for (auto r : ranges) lasts.push_back(r.second);
  Compare c("-characterIsMember: of a compact set of 40 ranges, 10^7 random code units", kUnits);
  c.ours([&](size_t n) {
    unsigned hits = 0;
    for (size_t i = 0; i < n; i++) hits += kr::characterIsMember_(set, units[i % units.size()]);
    DoNotOptimize(hits);
  });
  c.peer("std::upper_bound over sorted ranges", [&](size_t n) {
    unsigned hits = 0;
    for (size_t i = 0; i < n; i++) {
      unsigned u = units[i % units.size()];
      // Finds the first range whose last member is not below u; u is a member exactly when that
      // range also starts at or before it. For 1720 this is 1700..1737, a hit. For 1000 it is the
      // same range, which starts too late, a miss. Above 62543 there is no such range.
      auto at = std::lower_bound(lasts.begin(), lasts.end(), u);
      hits += at != lasts.end() && ranges[size_t(at - lasts.begin())].first <= u;
    }
    DoNotOptimize(hits);
  });
  c.goal(1.5);
  c.why("the ranges are tried in order after the block summary, as the record layout asks");
  c.run();
}

void algebra() {
  id a = kr::retain(kr::mutableCopy(kr::letterCharacterSet(KR_CLASS(KRCharacterSet))));
  id b = kr::retain(kr::mutableCopy(kr::alphanumericCharacterSet(KR_CLASS(KRCharacterSet))));
  // Both operands are converted before timing, so that the operations below run on bitmaps.
  // Mutable copies are used because the union and intersection change their receiver.
  kr::makeCharacterSetFast(a);
  kr::makeCharacterSetFast(b);
  std::bitset<65536> x = bits_of(a), y = bits_of(b);
  Compare u("-formUnionWithCharacterSet: of two bitmap sets", 20000);
  u.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) kr::formUnionWithCharacterSet_(a, b);
  });
  u.peer("std::bitset |=", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      x |= y;
      // Needed inside the loop: or-ing the same y in again changes nothing after the first time,
      // so without it the compiler could reduce the repetitions to one.
      DoNotOptimize(x);
    }
  });
  u.run();
  // Runs on the a and x that the unions left behind. These contain all of b and y, so the first
  // intersection makes them equal to b and y, and later ones leave them as they are.
  Compare in("-formIntersectionWithCharacterSet: of two bitmap sets", 20000);
  in.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) kr::formIntersectionWithCharacterSet_(a, b);
  });
  in.peer("std::bitset &=", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      x &= y;
      DoNotOptimize(x);
    }
  });
  in.run();
  kr::release(a);
  kr::release(b);
}

std::string words_text() {
  std::mt19937 random(3);
  std::string text;
  while (text.size() < kTextBytes) {
    // The length is drawn once, when the loop starts, giving words of 1 to 8 letters. Each is
    // followed by a single space.
    for (int k = 1 + random() % 8; k > 0; k--) text.push_back(char('a' + random() % 26));
    text.push_back(' ');
  }
  text.resize(kTextBytes);
  return text;
}
// Numbers from -1000000 to 999999, each followed by a space. The text is not cut to size, as that
// could split the last number, so it may run up to 8 bytes past 1 MB.
std::string numbers_text() {
  std::mt19937 random(5);
  std::string text;
  while (text.size() < kTextBytes) text += std::to_string(int(random() % 2000000) - 1000000) + " ";
  return text;
}

void scanning() {
  std::string words = words_text();
  id wordsString = kr::retain(KRStringWithCStringLength(words.data(), unsigned(words.size())));
  id letters = kr::characterSetWithRange_(KR_CLASS(KRCharacterSet), KRMakeRange('a', 26));
  Compare w("-scanCharactersFromSet:intoString: over 1 MB of words", 1);
  w.ours([&](size_t n) {
    for (size_t r = 0; r < n; r++) {
      // A pool for each pass over the text, so that releasing the scanner and whatever the pass
      // autoreleased is part of the time.
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id scanner = kr::scannerWithString_(KR_CLASS(KRScanner), wordsString);
      unsigned count = 0;
      id word;
      while (kr::scanCharactersFromSet_intoString_(scanner, letters, &word)) count++;
      DoNotOptimize(count);
      kr::release(pool);
    }
  });
  w.peer("hand loop collecting std::string words", [&](size_t n) {
    for (size_t r = 0; r < n; r++) {
      unsigned count = 0;
      size_t i = 0;
      // Ends only because the text holds nothing but 'a' to 'z' and spaces: one of the two inner
      // loops then moves i on every turn. Any other character would stop both and repeat this loop
      // forever.
      while (i < words.size()) {
        while (i < words.size() && words[i] == ' ') i++;
        size_t start = i;
        while (i < words.size() && words[i] >= 'a' && words[i] <= 'z') i++;
        // False when the text ends in a space: the first inner loop then reaches the end and no
        // word is left to count.
        if (i > start) {
          // The word is copied out, since the scanner also hands back each word as a string.
          std::string word = words.substr(start, i - start);
          DoNotOptimize(word);
          count++;
        }
      }
      DoNotOptimize(count);
    }
  });
  w.run();

  std::string numbers = numbers_text();
  id numbersString = kr::retain(KRStringWithCStringLength(numbers.data(), unsigned(numbers.size())));
  Compare s("-scanInt: over 1 MB of numbers", 1);
  s.ours([&](size_t n) {
    for (size_t r = 0; r < n; r++) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id scanner = kr::scannerWithString_(KR_CLASS(KRScanner), numbersString);
      long long sum = 0;
      int32_t v;
      while (kr::scanInt_(scanner, &v)) sum += v;
      DoNotOptimize(sum);
      kr::release(pool);
    }
  });
  s.peer("strtol", [&](size_t n) {
    for (size_t r = 0; r < n; r++) {
      long long sum = 0;
      const char *p = numbers.c_str();
      // strtol skips the space before a number and sets end just behind its digits, which is where
      // the next turn starts. After the last number only a space is left; no digits are found, end
      // comes back equal to p and the loop stops.
      for (char *end;; p = end) {
        long v = strtol(p, &end, 10);
        if (end == p) break;
        sum += v;
      }
      DoNotOptimize(sum);
    }
  });
  s.run();

  std::u16string units(kTextBytes, u'x');
  // The one member of the set is the last unit, so both searches must test all 1048576 units
  // before they succeed. The 'z' in the set does not occur at all.
  units.back() = u'q';
  id unitsString = kr::retain(KRStringWithCharacters(reinterpret_cast<const unichar *>(units.data()), unsigned(units.size())));
  id set = kr::characterSetWithCharactersInString_(KR_CLASS(KRCharacterSet), KRSTR("qz"));
  Compare f("-rangeOfCharacterFromSet: over 1 MB, member at the end", 1);
  f.ours([&](size_t n) {
    for (size_t r = 0; r < n; r++) DoNotOptimize(kr::rangeOfCharacterFromSet_(unitsString, set));
  });
  f.peer("std::u16string_view::find_first_of", [&](size_t n) {
    std::u16string_view view(units);
    for (size_t r = 0; r < n; r++) DoNotOptimize(view.find_first_of(u"qz"));
  });
  f.run();
  kr::release(wordsString);
  kr::release(numbersString);
  kr::release(unitsString);
}

}  // namespace

int main() {
  // Comes before the first library call, so that the variable is in place whenever it is read. The
  // final 1 replaces a value inherited from the environment.
  setenv("ONDREL_ROOT", KR_BENCH_SET_FILES_ROOT, 1);
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::bench::heading("character sets and the scanner");
  std::vector<unichar> units = random_units(1 << 16);
  id bitmap = kr::autorelease(kr::mutableCopy(kr::letterCharacterSet(KR_CLASS(KRCharacterSet))));
  kr::makeCharacterSetFast(bitmap);
  membership("bitmap set", bitmap, units);
  compact_membership(units);
  // Has the same members as the bitmap set above but is used as the library supplies it, without
  // the copy and the conversion.
  membership("standard set (letters)", kr::letterCharacterSet(KR_CLASS(KRCharacterSet)), units);
  algebra();
  scanning();
  kr::release(pool);
  return 0;
}
