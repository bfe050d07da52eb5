// The string classes against the standard library and the C library doing
// the same work in the same 32-bit process: making short strings from C
// strings, appending, formatting, hashing, comparing and searching.
//
// Every input is built at run time from a random generator (words, lengths,
// numbers), so neither side can fold its work into a constant, and each
// loop cycles through a thousand different inputs.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Lowercase ASCII letters and nothing else. widen() and the search below rely on this: no word
// holds a space or a '#'.
const char *const kWords[] = {"lorem", "ipsum", "dolor", "sit",  "amet",   "consectetur", "adipiscing",
                              "elit",  "sed",   "do",    "eius", "tempor", "incididunt",  "ut",
                              "labore", "et",   "magna", "aliqua", "enim", "minim",       "veniam"};

// One generator serves the whole program. It is seeded once, on the first call, from the system's
// random device, so the inputs differ from run to run.
std::mt19937 &generator() {
  static std::mt19937 random(std::random_device{}());
  return random;
}

// Words separated by spaces, cut to a length drawn from [low, high].
std::string random_text(unsigned low, unsigned high) {
  std::uniform_int_distribution<unsigned> length(low, high);
  unsigned n = length(generator());
  std::string s;
  while (s.size() < n) {
    // The separator goes in front of every word but the first, so a text does not begin with a
    // space.
    if (!s.empty()) s += ' ';
    s += kWords[generator()() % (sizeof kWords / sizeof *kWords)];
  }
  // The loop stops at or past n, so the tail is cut here and may end inside a word or on a space.
  // With n = 7, "lorem" is too short, "lorem ipsum" has 11 characters, and the result is "lorem
  // i".
  s.resize(n);
  return s;
}

std::vector<std::string> random_texts(size_t count, unsigned low, unsigned high) {
  std::vector<std::string> v;
  for (size_t i = 0; i < count; i++) v.push_back(random_text(low, high));
  return v;
}

// Widens char by char without decoding, which is right only for ASCII. The generated texts, with
// their spaces, newlines and '#', stay within it.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The length is passed explicitly, so no terminator is needed. Callers that keep the result past
// the current pool retain it.
id unicode_string(const std::u16string &s) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(s.data()), unsigned(s.size()));
}

// Runs `body(i)` k times, inside a fresh autorelease pool every thousand
// times, so that what the body autoreleases is released within the timing.
template <class F> void in_pools(size_t k, F body) {
  // The outer loop has no step of its own, because the inner loop advances i as well as j. For k =
  // 2500 the pools cover 1000, 1000 and 500 calls; for k = 0 no pool is made.
  for (size_t i = 0; i < k;) {
    id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    for (size_t j = 0; j < 1000 && i < k; j++, i++) body(i);
    kr::release(pool);
  }
}

void compare_from_c_string(const char *name, unsigned low, unsigned high, const char *why) {
  std::vector<std::string> texts = random_texts(1000, low, high);
  Compare c(name, 1000000);
  c.ours([&](size_t k) { in_pools(k, [&](size_t i) { DoNotOptimize(KRStringWithCString(texts[i % 1000].c_str())); }); });
  c.peer("std::string(const char *)", [&](size_t k) {
    for (size_t i = 0; i < k; i++) {
      // Built from c_str() and not from the std::string itself, so that this side also has to find
      // the length by scanning for the terminator, as a function given a bare C string must.
      std::string t(texts[i % 1000].c_str());
      DoNotOptimize(t.data());
    }
  });
  c.goal(2);
  c.why(why);
  c.run();
}

void compare_append() {
  std::vector<std::string> pieces = random_texts(1000, 1, 12);
  std::vector<id> ours_pieces;
  // The strings are made once, outside the timed work, and retained so that they last until the
  // loop at the end of this function releases them.
  for (auto &p : pieces) ours_pieces.push_back(kr::retain(KRStringWithCString(p.c_str())));
  Compare c("-appendString: of a short string (1-12 chars)", 1000000);
  c.ours([&](size_t k) {
    // A new string of capacity 0 for each call, matching the empty std::string of the peer, so
    // both sides pay for growing their storage as the pieces arrive.
    id m = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), 0u);
    for (size_t i = 0; i < k; i++) kr::appendString_(m, ours_pieces[i % 1000]);
    // Reading the length at the end gives the appends a visible result. The peer does the same
    // with size().
    DoNotOptimize(kr::length(m));
    kr::release(m);
  });
  c.peer("std::string::append", [&](size_t k) {
    std::string t;
    for (size_t i = 0; i < k; i++) t.append(pieces[i % 1000]);
    DoNotOptimize(t.size());
  });
  c.goal(4);
  c.why("each append is a message send that asks the argument for its storage (more sends) before the copy");
  c.run();
  for (id p : ours_pieces) kr::release(p);
}

void compare_format() {
  std::vector<std::string> words = random_texts(1000, 3, 12);
  std::vector<int> numbers;
  std::vector<double> reals;
  for (int i = 0; i < 1000; i++) {
    // The conversion keeps all 32 bits, so about half the numbers are negative and the longest
    // prints as 11 characters.
    numbers.push_back(int(generator()()));
    // Dividing by 7 gives fractions that mostly do not end, so "%.2f" has to round: 100 / 7 =
    // 14.2857... prints as 14.29. The largest value is 99999 / 7, about 14285.57.
    reals.push_back(double(generator()() % 100000) / 7.0);
  }
  id format = kr::retain(KRStringWithCString("%d: %s %.2f"));
  Compare c("+stringWithFormat: \"%d: %s %.2f\"", 200000);
  // Kept in a variable because the same work is measured twice, against two different peers.
  auto c_ours = [&](size_t k) {
    in_pools(k, [&](size_t i) {
      size_t j = i % 1000;
      DoNotOptimize(KRStringWithFormat(format, numbers[j], words[j].c_str(), reals[j]));
    });
  };
  c.ours(c_ours);
  c.peer("snprintf", [&](size_t k) {
    // The longest result fits: 11 characters of number, 2 of ": ", 12 of word, a space and 8 of
    // real make 34, plus the terminator.
    char buffer[64];
    // Taken from the string object, so snprintf gets the format as a run-time value that the
    // compiler cannot expand in advance, and both sides read the same text.
    const char *peer_format = kr::cString(format);
    for (size_t i = 0; i < k; i++) {
      size_t j = i % 1000;
      snprintf(buffer, sizeof buffer, peer_format, numbers[j], words[j].c_str(), reals[j]);
      DoNotOptimize(buffer[0]);
    }
  });
  c.goal(2);
  c.why("the format language fixes an expansion in place inside a mutable string: its text is first set to "
        "the format (a gap buffer is built and the format copied in), each directive is an edit of that buffer, "
        "and the result is the buffer handed over by -_copyAndRelease, autoreleased; \"%.2f\" still goes to the "
        "C formatter on its own (the next line times the three directives as three calls)");
  c.run();
  // The floor that expansion one directive at a time sets: the same three
  // directives, each its own snprintf call.
  Compare floor("+stringWithFormat: \"%d: %s %.2f\"", 200000);
  floor.ours(c_ours);
  floor.peer("snprintf once per directive", [&](size_t k) {
    char buffer[64];
    for (size_t i = 0; i < k; i++) {
      size_t j = i % 1000;
      // Each call returns the characters written without the terminator, so the next one starts on
      // that terminator and overwrites it. For 42 and "sed", n is 2 after "42" and 7 after "42:
      // sed". The space left shrinks by the same n.
      int n = snprintf(buffer, sizeof buffer, "%d", numbers[j]);
      n += snprintf(buffer + n, sizeof buffer - n, ": %s", words[j].c_str());
      snprintf(buffer + n, sizeof buffer - n, " %.2f", reals[j]);
      DoNotOptimize(buffer[0]);
    }
  });
  floor.run();
  kr::release(format);
}

// Strings of up to 63 characters: our hash looks at no more than the first
// 63, so at these lengths both sides hash every character.
void compare_hash() {
  std::vector<std::string> texts = random_texts(1000, 16, 63);
  std::vector<std::u16string> wide;
  // The same thousand texts in two forms, made from chars and from 16-bit units, so the two
  // comparisons differ in the form of the string and not in its contents.
  std::vector<id> eight, unicode;
  for (auto &t : texts) {
    wide.push_back(widen(t));
    eight.push_back(kr::retain(KRStringWithCString(t.c_str())));
    unicode.push_back(kr::retain(unicode_string(wide.back())));
  }
  {
    Compare c("-hash, 8-bit string of 16-63 chars", 2000000);
    c.ours([&](size_t k) {
      // Summing makes every hash count towards the result, so no call can be dropped. The unsigned
      // sum may wrap, which is well defined and harmless as its value is not used.
      unsigned h = 0;
      for (size_t i = 0; i < k; i++) h += kr::hash(eight[i % 1000]);
      DoNotOptimize(h);
    });
    c.peer("std::hash<std::string_view>", [&](size_t k) {
      size_t h = 0;
      // The view refers to the characters in place, so hashing is timed without a copy of the
      // string.
      for (size_t i = 0; i < k; i++) h += std::hash<std::string_view>()(texts[i % 1000]);
      DoNotOptimize(h);
    });
    c.run();
  }
  {
    Compare c("-hash, Unicode string of 16-63 chars", 2000000);
    c.ours([&](size_t k) {
      unsigned h = 0;
      for (size_t i = 0; i < k; i++) h += kr::hash(unicode[i % 1000]);
      DoNotOptimize(h);
    });
    c.peer("std::hash<std::u16string_view>", [&](size_t k) {
      size_t h = 0;
      for (size_t i = 0; i < k; i++) h += std::hash<std::u16string_view>()(wide[i % 1000]);
      DoNotOptimize(h);
    });
    c.run();
  }
  for (id s : eight) kr::release(s);
  for (id s : unicode) kr::release(s);
}

// Lines of 40 to 80 characters, each ended by a newline, cut to exactly 1048576 bytes. The last
// line is usually incomplete.
std::string megabyte_of_words() {
  std::string text;
  while (text.size() < (1u << 20)) text += random_text(40, 80) + '\n';
  text.resize(1u << 20);
  return text;
}

void compare_compare() {
  // Half the characters are taken because each becomes two bytes when widened.
  std::u16string text = widen(megabyte_of_words().substr(0, 512 * 1024));  // 512K characters, 1 MB
  std::u16string other = text;
  // Flipping the lowest bit always changes a character ('a' becomes '`'), so the strings differ in
  // exactly one place among the last 16. A comparison from the front must pass at least 524272
  // equal characters before it can decide.
  other[other.size() - 1 - generator()() % 16] ^= 1;
  id s = kr::retain(unicode_string(text)), o = kr::retain(unicode_string(other));
  // The views point into text and other, which must stay unchanged while the comparison runs.
  std::u16string_view sv(text), ov(other);
  Compare c("-compare: of two 1 MB strings differing at the end", 100);
  c.ours([&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(kr::compare_(s, o));
  });
  c.peer("std::u16string_view::compare", [&](size_t k) {
    for (size_t i = 0; i < k; i++) DoNotOptimize(sv.compare(ov));
  });
  c.run();
  kr::release(s);
  kr::release(o);
}

// A needle of words that occurs once, at the end of a megabyte of words.
void compare_search() {
  std::string text = megabyte_of_words();
  std::string needle = random_text(14, 24);
  // The leading space and the words let beginnings of the needle match all through the text, while
  // the '#', found in no generated text, rules out a full match before the end.
  needle.insert(needle.begin(), ' ');
  needle += '#';
  // Replaces as many characters as it puts in, so the text stays exactly 1 MB and the needle ends
  // on its last byte.
  text.replace(text.size() - needle.size(), needle.size(), needle);
  const std::string needle_text = needle;
  {
    id s = kr::retain(KRStringWithCStringLength(text.data(), unsigned(text.size())));
    id n = kr::retain(KRStringWithCString(needle_text.c_str()));
    auto ours = [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(kr::rangeOfString_(s, n).location);
    };
    Compare a("-rangeOfString:, 8-bit, needle at the end of 1 MB", 100);
    a.ours(ours);
    a.peer("std::string_view::find", [&](size_t k) {
      std::string_view v(text);
      for (size_t i = 0; i < k; i++) DoNotOptimize(v.find(needle_text));
    });
    a.run();
    // The same work again under the same title, now measured against the C library's search.
    Compare b("-rangeOfString:, 8-bit, needle at the end of 1 MB", 100);
    b.ours(ours);
    b.peer("memmem", [&](size_t k) {
      for (size_t i = 0; i < k; i++)
        DoNotOptimize(memmem(text.data(), text.size(), needle_text.data(), needle_text.size()));
    });
    b.run();
    kr::release(s);
    kr::release(n);
  }
  {
    // The first half of the text does not contain the needle placed at the end of the megabyte, so
    // it is added again here. Taking needle.size() characters fewer first keeps the total at 512K.
    std::u16string wide = widen(text.substr(0, 512 * 1024 - needle.size()) + needle);  // 1 MB of characters
    std::u16string wide_needle = widen(needle);
    id s = kr::retain(unicode_string(wide));
    id n = kr::retain(unicode_string(wide_needle));
    Compare c("-rangeOfString:, Unicode, needle at the end of 1 MB", 100);
    c.ours([&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(kr::rangeOfString_(s, n).location);
    });
    c.peer("std::u16string_view::find", [&](size_t k) {
      std::u16string_view v(wide);
      for (size_t i = 0; i < k; i++) DoNotOptimize(v.find(wide_needle));
    });
    c.run();
    kr::release(s);
    kr::release(n);
  }
}

}  // namespace

int main() {
  // This outer pool receives what is autoreleased outside in_pools(), such as the strings made
  // while a comparison is set up, so it must exist before the first comparison and go after the
  // last.
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::bench::heading("strings: creation, appending, formatting, hashing, comparing, searching");
  const char *creation_why =
      "every string is an object in its own heap block, autoreleased and released again by its pool: "
      "a zone allocation, a zone free and four message sends (-autorelease, the pool's -addObject:, "
      "-release and -dealloc) that a std::string, short ones kept inside itself, does not pay";
  // The two length ranges fall on either side of 15 characters, the most that libstdc++'s
  // std::string keeps inside itself. In the second one the peer allocates from the heap too.
  compare_from_c_string("KRStringWithCString, short varied (4-15 chars)", 4, 15, creation_why);
  compare_from_c_string("KRStringWithCString, short varied (16-31 chars)", 16, 31, creation_why);
  compare_append();
  compare_format();
  compare_hash();
  compare_compare();
  compare_search();
  kr::release(pool);
  return 0;
}
