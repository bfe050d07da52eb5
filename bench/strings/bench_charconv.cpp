// Converting 10 MB of text between characters and bytes, ours against
// glibc iconv(3) in the same 32-bit process, both ways, for UTF-8, ISO
// Latin 2, EUC and Shift-JIS.
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "ondrel/strings/KRCharConversion.h"

namespace {

struct Text {
  // Borrowed: the characters must outlive the Text.
  const unichar *data;
  unsigned length;
};

// Stands in for reading a string object: the id is really the address of a Text. Location and
// length count characters, not bytes, and are not checked against the Text's length.
void FetchText(id string, unichar *buffer, unsigned location, unsigned length) {
  memcpy(buffer, reinterpret_cast<const Text *>(string)->data + location, length * sizeof(unichar));
}

// About 10 MB of characters that the encoding writes, mixing ASCII with
// the encoding's other characters the way running text does.
std::u16string SampleText(KRStringEncoding encoding, size_t characters) {
  // A character's share of the text is its share of this pool. ASCII gives 56 entries, so the 8
  // added for UTF-8 make up 8 of 64, or one character in eight, while the 96 of Latin 2 outnumber
  // the ASCII.
  std::vector<char16_t> pool;
  const char *ascii = "The quick brown fox jumps over the lazy dog. 0123456789\n";
  for (const char *p = ascii; *p; p++) pool.push_back((char16_t)*p);
  if (encoding == KRISOLatin2StringEncoding) {
    for (int b = 0xA0; b < 0x100; b++) pool.push_back(KRISOLatin2ToPrecompUnicode((unsigned char)b));
  } else if (encoding == KRUTFStringEncoding) {
    for (char16_t c : std::u16string(u"\u00E9\u00FC\u0150\u03B1\u0436\u4E00\u3042\u20AC")) pool.push_back(c);
  } else {
    for (char16_t c : std::u16string(u"\u3042\u3044\u3046\u30A2\u30AB\u4E9C\u65E5\u672C\u8A9E\uFF76\u3000")) pool.push_back(c);
  }
  // A fixed seed gives the same text on each run, which keeps results comparable.
  std::mt19937 random(42);
  std::u16string s;
  s.reserve(characters);
  while (s.size() < characters) s += pool[random() % pool.size()];
  return s;
}

// Converts the whole input in one call and returns the number of bytes written.
size_t Iconv(iconv_t cd, const void *in, size_t inBytes, void *out, size_t outBytes) {
  // Null arguments put the descriptor back in its initial state, so that repeated passes do not
  // depend on the one before.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *i = (char *)in, *o = (char *)out;
  size_t inLeft = inBytes, outLeft = outBytes;
  // Invalid input, an incomplete character and a full output buffer all return -1; exiting keeps a
  // partial conversion from being timed as a whole one.
  if (iconv(cd, &i, &inLeft, &o, &outLeft) == (size_t)-1) {
    perror("iconv");
    exit(1);
  }
  return outBytes - outLeft;
}

void CompareEncoding(const char *label, const char *charset, KRStringEncoding encoding) {
  const size_t target = 10u << 20;
  // Half the target, as a character takes two bytes: 5242880 characters make 10 MB.
  std::u16string text = SampleText(encoding, target / 2);
  Text t{(const unichar *)text.data(), (unsigned)text.size()};
  // Three bytes a character is enough for UTF-8 here, since the sample has no surrogate pairs.
  std::vector<unsigned char> bytes(text.size() * 3 + 16);
  unsigned filled = 0;
  // An unmeasured conversion that checks the sample can be encoded and makes the input that both
  // decoders read.
  if (KRConvertCharactersToBytes(reinterpret_cast<id>(&t), t.length, 0, t.length, encoding, false, bytes.data(),
                                 (unsigned)bytes.size(), &filled, nullptr, nullptr) != KRConversionSucceeded) {
    fprintf(stderr, "bench_charconv: sample text does not convert to %s\n", label);
    exit(1);
  }
  bytes.resize(filled);
  // A separate buffer, so that the encoding runs do not overwrite the input of the decoding runs.
  std::vector<unsigned char> out(text.size() * 3 + 16);
  // Each character comes from at least one byte, so there can be no more characters than bytes.
  std::vector<unichar> chars(bytes.size() + 2);
  // Naming the byte order keeps iconv from writing a byte order mark, which the plain UTF-16 name
  // would add.
  iconv_t toBytes = iconv_open(charset, "UTF-16LE"), toChars = iconv_open("UTF-16LE", charset);
  if (toBytes == (iconv_t)-1 || toChars == (iconv_t)-1) {
    fprintf(stderr, "bench_charconv: iconv cannot open %s\n", charset);
    exit(1);
  }

  // Sizes in the names: the 10 MB of characters and the bytes they make.
  std::string sizes = "10 MB chars / " + std::to_string((bytes.size() + (1 << 19)) >> 20) + " MB";
  std::string name = std::string(label) + " encode " + sizes;
  kr::bench::Compare encode(name, 1, 5);
  encode.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      unsigned w = 0;
      KRConvertCharactersToBytes(reinterpret_cast<id>(&t), t.length, 0, t.length, encoding, false, out.data(),
                                 (unsigned)out.size(), &w, nullptr, nullptr);
      kr::bench::DoNotOptimize(w);
    }
  });
  encode.peer(std::string("iconv UTF-16LE -> ") + charset, [&](size_t n) {
    for (size_t i = 0; i < n; i++)
      kr::bench::DoNotOptimize(Iconv(toBytes, text.data(), text.size() * 2, out.data(), out.size()));
  });
  encode.run();

  name = std::string(label) + " decode " + sizes;
  kr::bench::Compare decode(name, 1, 5);
  decode.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      unsigned count = 0;
      KRConvertBytesToCharacters(bytes.data(), (unsigned)bytes.size(), encoding, chars.data(), &count);
      kr::bench::DoNotOptimize(count);
    }
  });
  decode.peer(std::string("iconv ") + charset + " -> UTF-16LE", [&](size_t n) {
    for (size_t i = 0; i < n; i++)
      kr::bench::DoNotOptimize(Iconv(toChars, bytes.data(), bytes.size(), chars.data(), chars.size() * 2));
  });
  decode.run();
  iconv_close(toBytes);
  iconv_close(toChars);
}

}  // namespace

int main() {
  kr::bench::heading("character conversion: 10 MB of text, ours and iconv(3)");
  // A value already in the environment wins over the built-in one.
  if (!getenv("ONDREL_ROOT")) setenv("ONDREL_ROOT", KR_BENCH_RESOURCE_ROOT, 1);
  // Has to be in place before the first CompareEncoding, which passes a Text where a string object
  // is expected.
  _KRCharacterReaderFetch = FetchText;
  CompareEncoding("UTF-8", "UTF-8", KRUTFStringEncoding);
  CompareEncoding("ISO Latin 2", "ISO-8859-2", KRISOLatin2StringEncoding);
  CompareEncoding("EUC", "EUC-JP", KREUCStringEncoding);
  CompareEncoding("Shift-JIS", "SHIFT_JIS", KRShiftJISStringEncoding);
  return 0;
}
