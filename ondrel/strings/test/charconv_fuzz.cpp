// libFuzzer target over every byte decoder and the encoding driver.
// The input's bytes are decoded in every encoding; read as 16-bit units
// they are encoded in every encoding with buffer limits taken from the
// input, and the counting mode must agree with the real conversion.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "ondrel/strings/KRCharConversion.h"

namespace {

// Puts one input through two passes: DecodeEverywhere hands the raw bytes to the decoders, then
// EncodeEverywhere copies them into 16-bit units and passes the address of a Units record as the
// string. The library reaches those units only through FetchUnits, which LLVMFuzzerInitialize must
// install before the first input. A broken rule ends in abort, which the fuzzer reports together
// with the input that caused it.
struct Units {
  const unichar *data;
  unsigned length;
};

void FetchUnits(id string, unichar *buffer, unsigned location, unsigned length) {
  const Units *u = reinterpret_cast<const Units *>(string);
  // The order matters: the subtraction cannot wrap once location is known to be within the text,
  // while location + length could.
  if (location > u->length || length > u->length - location) abort();  // a fetch past the text
  memcpy(buffer, u->data + location, length * sizeof(unichar));
}

void Check(bool condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "charconv_fuzz: %s\n", what);
    abort();
  }
}

// A high half followed by a low half is skipped as one; any other surrogate counts as unpaired. In
// D83D D83D DE00 the first unit is followed by another high half, so the answer is true.
bool HasUnpairedSurrogate(const unichar *u, unsigned n) {
  for (unsigned i = 0; i < n; i++) {
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      i++;
      continue;
    }
    if (u[i] >= 0xD800 && u[i] <= 0xDFFF) return true;
  }
  return false;
}

void DecodeEverywhere(const uint8_t *data, size_t size) {
  // The extra element keeps out.data() usable when the input is empty.
  std::vector<unichar> out(size + 1);
  // Encoding 10 is unknown, so the refusal is exercised too.
  for (KRStringEncoding enc = 0; enc <= 10; enc++) {
    unsigned count = 0;
    KRConversionStatus status = KRConvertBytesToCharacters(data, (unsigned)size, enc, out.data(), &count);
    if (status == KRConversionSucceeded) Check(count <= size, "more characters than bytes");
  }
  unsigned char form[2];
  unsigned consumed;
  // Starting at each byte also tries the middle of two-byte characters and a lead byte with
  // nothing after it.
  for (size_t i = 0; i < size; i++) {
    unsigned n = KRShiftJISToEUC(data + i, (unsigned)(size - i), form, &consumed);
    Check(consumed <= size - i && n <= 2, "Shift-JIS step out of bounds");
    n = KREUCToShiftJIS(data + i, (unsigned)(size - i), form, &consumed);
    Check(consumed <= size - i && n <= 2, "EUC step out of bounds");
  }
}

void EncodeEverywhere(const uint8_t *data, size_t size) {
  if (size < 3) return;
  // Limits run from 0 to 254, and 0xFF stands for practically none.
  unsigned maxLength = data[0] == 0xFF ? 0x7FFFFFFE : data[0];
  unsigned location = data[1] % 8;
  std::vector<unichar> units((size - 2) / 2);
  // The units start at an arbitrary byte address, so they are copied into aligned storage.
  if (!units.empty()) memcpy(units.data(), data + 2, units.size() * 2);
  Units text{units.data(), (unsigned)units.size()};
  id string = reinterpret_cast<id>(&text);
  // The location can be up to 7 and so lie past a short text; length is then 0 instead of a
  // wrapped difference, and the driver has to refuse the range.
  unsigned length = location <= text.length ? text.length - location : 0;
  std::vector<unsigned char> buffer(6 * (size_t)text.length + 8);
  for (KRStringEncoding enc = 0; enc <= 10; enc++)
    for (bool lossy : {false, true}) {
      unsigned filled = 0, loc = 0, len = 0, countFilled = 0, countLoc = 0, countLen = 0;
      KRConversionStatus real = KRConvertCharactersToBytes(string, text.length, location, length, enc, lossy,
                                                           buffer.data(), maxLength, &filled, &loc, &len);
      KRConversionStatus counted = KRConvertCharactersToBytes(
          string, text.length, location, length, enc, lossy, nullptr, maxLength, &countFilled, &countLoc, &countLen);
      Check(real == counted, "counting status differs");
      if (real != KRConversionSucceeded) continue;
      Check(filled == countFilled && loc == countLoc && len == countLen, "counting mode differs");
      Check(filled <= maxLength && filled <= buffer.size(), "wrote past the limit");
      // The end of the range never moves: with {2, 6} and three characters written, {5, 3}
      // remains.
      Check(loc + len == location + length && loc >= location, "remaining range is wrong");
      // What UTF-8 and non-lossy ASCII write reads back as the same text
      // (UTF-8 only without unpaired surrogates, whose three-byte form the
      // strict reader refuses).
      bool readable = enc == KRNonLossyASCIIStringEncoding ||
                      (enc == KRUTFStringEncoding && !HasUnpairedSurrogate(units.data() + location, length));
      // Only a complete conversion can be compared with the whole range.
      if (readable && len == 0) {
        std::vector<unichar> back(filled + 1);
        unsigned count = 0;
        Check(KRConvertBytesToCharacters(buffer.data(), filled, enc, back.data(), &count) == KRConversionSucceeded,
              "own output does not decode");
        Check(count == length && (count == 0 || memcmp(back.data(), units.data() + location, count * 2) == 0),
              "own output does not round-trip");
      }
    }
  for (unichar c : units) {
    unichar out[KRMaximumDecompositionLength];
    unsigned n = KRDecomposeCharacter(c, out);
    Check(n >= 1 && n <= KRMaximumDecompositionLength, "decomposition length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  _KRCharacterReaderFetch = FetchUnits;
  _KRCharConversionLog = [](const char *message) { fputs(message, stderr); };
  // A root set by the caller wins. This has to happen before the first input, since tables are
  // loaded on use and then kept.
  if (!getenv("ONDREL_ROOT")) setenv("ONDREL_ROOT", KR_FUZZ_RESOURCE_ROOT, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DecodeEverywhere(data, size);
  EncodeEverywhere(data, size);
  return 0;
}
