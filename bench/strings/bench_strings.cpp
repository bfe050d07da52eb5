// The string classes against the standard library doing the same work in
// the same 32-bit process: hashing, comparing and searching 1 MB of text
// (std::u16string_view, std::boyer_moore_horspool_searcher), making short
// strings from C strings and appending to a mutable string (std::string),
// and formatting (snprintf).
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "harness.h"
#include "ondrel/Ondrel.h"

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

namespace {

// Builds a 1 MB text, a variant and a short needle, and times string operations on them beside
// standard library peers, followed by short strings, appends and formatting. The text repeats a
// 70-character phrase past 512K characters and is then cut to exactly that length. main retains
// the three string objects for the whole run, while the std views read the same characters from
// the original buffers. Loops that create strings open a pool for every thousand, so memory use
// stays bounded.
std::u16string MegabyteOfText() {
  std::u16string text;
  const char16_t *words = u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod ";
  while (text.size() < 512 * 1024) text += words;  // 512K characters, 1 MB
  text.resize(512 * 1024);
  return text;
}

id MakeString(const std::u16string &s) {
  return KRStringWithCharacters(reinterpret_cast<const unichar *>(s.data()), unsigned(s.size()));
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  std::u16string text = MegabyteOfText();
  std::u16string other = text;
  other.back() = u'!';
  // The first 15 characters occur in every whole phrase but the last word does not, so a search
  // meets thousands of long partial matches before the real one.
  std::u16string needle = u"sed do eiusmod tempor";
  // Done after the copy to other, so the two texts now agree for 524267 characters and differ from
  // there on; a comparison has to read nearly everything. The needle's only match starts at that
  // same index.
  text.replace(text.size() - needle.size(), needle.size(), needle);
  id s = kr::retain(MakeString(text));
  id o = kr::retain(MakeString(other));
  id n = kr::retain(MakeString(needle));
  // These views point into the three strings above, which must not be changed or resized from here
  // on.
  std::u16string_view sv(text), ov(other), nv(needle);

  {
    // The peer hashes the whole text; ours looks at 63 characters by design.
    Compare c("-hash of 1 MB of characters", 2000);
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(kr::hash(s)); });
    c.peer("std::hash<std::u16string_view>", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(std::hash<std::u16string_view>()(sv));
    });
    c.report();
  }
  {
    Compare c("-compare: of two 1 MB strings", 50);
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(kr::compare_(s, o)); });
    c.peer("std::u16string_view::compare", [&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(sv.compare(ov)); });
    c.report();
  }
  {
    Compare c("-rangeOfString: at the end of 1 MB", 50);
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(kr::rangeOfString_(s, n).location); });
    c.peer("std::u16string_view::find", [&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(sv.find(nv)); });
    c.report();
  }
  {
    // The same search is timed again because a Compare holds one peer at a time.
    Compare c("-rangeOfString: at the end of 1 MB", 50);
    c.ours([&](size_t k) { for (size_t i = 0; i < k; i++) DoNotOptimize(kr::rangeOfString_(s, n).location); });
    // Built outside the timed lambda, so preparing its skip table is not charged to the peer.
    std::boyer_moore_horspool_searcher searcher(nv.begin(), nv.end());
    c.peer("std::boyer_moore_horspool_searcher", [&](size_t k) {
      for (size_t i = 0; i < k; i++) DoNotOptimize(std::search(sv.begin(), sv.end(), searcher));
    });
    c.report();
  }
  {
    Compare c("1M short +stringWithCString:", 1000000, 5);
    // Class and selector are looked up once here, leaving the send and the string creation as the
    // timed work.
    Class cls = KR_CLASS(KRString);
    SEL sel = sel_registerName("stringWithCString:");
    c.ours([&](size_t k) {
      // The inner loop advances i. A count of 1000000 makes 1000 pools, and the warm-up's 100001
      // makes 101, the last holding one string.
      for (size_t i = 0; i < k;) {
        id p = kr::new_(KR_CLASS(KRAutoreleasePool));
        for (size_t j = 0; j < 1000 && i < k; j++, i++) DoNotOptimize(objc_msgSend(cls, sel, static_cast<const char *>("short text")));
        kr::release(p);
      }
    });
    c.peer("std::string(const char *)", [&](size_t k) {
      for (size_t i = 0; i < k; i++) {
        // Ten characters fit the inline buffer of the common std::string implementations, so this
        // side usually allocates nothing.
        std::string t("short text");
        DoNotOptimize(t.data());
      }
    });
    c.report();
  }
  {
    Compare c("1M appends to a mutable string", 1000000, 5);
    id piece = KRSTR("abc");
    c.ours([&](size_t k) {
      // Capacity 0 makes the string grow from nothing, as the std::string does, so growth is part
      // of the time on both sides.
      id m = kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableString)), 0u);
      for (size_t i = 0; i < k; i++) kr::appendString_(m, piece);
      DoNotOptimize(kr::length(m));
      kr::release(m);
    });
    c.peer("std::string::append", [&](size_t k) {
      std::string t;
      for (size_t i = 0; i < k; i++) t.append("abc");
      DoNotOptimize(t.size());
    });
    c.report();
  }
  {
    Compare c("+stringWithFormat: \"%d: %s %.2f\"", 200000, 5);
    c.ours([&](size_t k) {
      for (size_t i = 0; i < k;) {
        id p = kr::new_(KR_CLASS(KRAutoreleasePool));
        for (size_t j = 0; j < 1000 && i < k; j++, i++)
          DoNotOptimize(KRStringWithFormat(KRSTR("%d: %s %.2f"), int(i), "item", 2.5));
        kr::release(p);
      }
    });
    c.peer("snprintf", [&](size_t k) {
      // The longest result, "199999: item 2.50", has 17 characters, so nothing is cut off.
      char buffer[64];
      for (size_t i = 0; i < k; i++) {
        snprintf(buffer, sizeof buffer, "%d: %s %.2f", int(i), "item", 2.5);
        DoNotOptimize(buffer[0]);
      }
    });
    c.report();
  }
  kr::release(s);
  kr::release(o);
  kr::release(n);
  kr::release(pool);
  return 0;
}
