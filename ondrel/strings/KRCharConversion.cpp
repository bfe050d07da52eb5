/*
 * Converts text between 16-bit characters and the bytes of several encodings, and also hashes
 * text, chooses scratch chunks and decomposes characters. Fixed tables are built at compile time;
 * the EUC and decomposition tables are read from disk on first use and then shared by all threads.
 * Encoding runs from KRConvertCharactersToBytes through WithForm into ConvertByBlocks, which asks
 * a form function for each character's bytes. Decoding runs from KRConvertBytesToCharacters to a
 * byte table or to a step function repeated over the input. Shift-JIS is derived from EUC both
 * ways, so it depends on the EUC tables.
 */
#include "ondrel/strings/KRCharConversion.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "ondrel/strings/KRResourcePaths.h"

namespace {

// ---------------------------------------------------------------------------
// Forward tables: 256 entries indexed by byte.

using ByteTable = unichar[256];

// clang-format off
constexpr unichar kKORVANOSUpperHalf[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 8_
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7,  // 9_
    0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7, 0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  // A_
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022, 0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,  // B_
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7,  // C_
    0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,  // D_
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,  // E_
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD, 0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,  // F_
};

// Bytes 0x20-0x7F and 0xA0-0xFF of the symbol font's encoding.
constexpr unichar kSymbolLowRows[96] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,  // 2_
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 3_
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,  // 4_
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,  // 5_
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,  // 6_
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0xFFFD,  // 7_
};
// Indexed by byte minus 0xA0. 0xFFFD marks a byte without a character, and MakeReverse leaves
// those out.
constexpr unichar kSymbolHighRows[96] = {
    0xFFFD, 0x03D2, 0x2032, 0x2264, 0x2215, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,  // A_
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0xFFFD, 0xFFFD, 0x21B5,  // B_
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,  // C_
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,  // D_
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // E_
    0xFFFD, 0x232A, 0x222B, 0x2320, 0xFFFD, 0x2321, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,  // F_
};

// clang-format on

constexpr unichar kISOLatin2UpperHalf[96] = {
#include "resources/generated/ISOLatin2UpperHalf.inc"
};

// The array sits in a struct because a constexpr function can return a struct by value but not a
// bare array.
struct Table256 {
  unichar map[256];
};

constexpr Table256 MakeKORVANOS() {
  Table256 t{};
  for (int b = 0; b < 128; b++) t.map[b] = b;
  // The upper-half table starts at byte 0x80, so byte 0xA1 reads its entry 33.
  for (int b = 128; b < 256; b++) t.map[b] = kKORVANOSUpperHalf[b - 128];
  return t;
}

constexpr Table256 MakeISOLatin2() {
  Table256 t{};
  // Bytes up to 0x9F stand for themselves; the generated list holds the remaining 96, starting at
  // 0xA0.
  for (int b = 0; b < 0xA0; b++) t.map[b] = b;
  for (int b = 0xA0; b < 256; b++) t.map[b] = kISOLatin2UpperHalf[b - 0xA0];
  return t;
}

constexpr Table256 MakeSymbol() {
  Table256 t{};
  // Must run before the two copies below: bytes 0x00-0x1F and 0x80-0x9F are in neither range and
  // keep 0xFFFD, meaning no character.
  for (int b = 0; b < 256; b++) t.map[b] = 0xFFFD;
  for (int b = 0x20; b < 0x80; b++) t.map[b] = kSymbolLowRows[b - 0x20];
  for (int b = 0xA0; b < 0x100; b++) t.map[b] = kSymbolHighRows[b - 0xA0];
  return t;
}

constexpr Table256 MakeDingbat() {
  Table256 t{};
  for (int b = 0; b < 256; b++) t.map[b] = 0xFFFD;
  // Most characters follow the byte at a fixed distance: 0x21 gives U+2701 and 0x7E gives U+275E.
  // The upper run does the same, from 0xA1 for U+2761 to 0xFE for U+27BE.
  for (int b = 0x21; b <= 0x7E; b++) t.map[b] = 0x2700 + (b - 0x20);
  for (int b = 0xA1; b <= 0xFE; b++) t.map[b] = 0x2760 + (b - 0xA0);
  // A byte whose character does not follow the fixed distance; 0xFFFD takes the byte out of the
  // set.
  struct Exception {
    int byte;
    unichar unicode;
  };
  constexpr Exception exceptions[] = {
      {0x25, 0x260E}, {0x2A, 0x261B}, {0x2B, 0x261E}, {0x48, 0x2605}, {0x6C, 0x25CF}, {0x6E, 0x25A0},
      {0x73, 0x25B2}, {0x74, 0x25BC}, {0x75, 0x25C6}, {0x77, 0x25D7}, {0xA8, 0x2663}, {0xA9, 0x2666},
      {0xAA, 0x2665}, {0xAB, 0x2660}, {0xD5, 0x2192}, {0xD6, 0x2194}, {0xD7, 0x2195}, {0xF0, 0xFFFD},
  };
  // Has to follow the range fills, since it overwrites entries they have just made.
  for (const Exception &e : exceptions) t.map[e.byte] = e.unicode;
  // Ten bytes in a row, 0xAC to 0xB5, become U+2460 to U+2469, again replacing what the range fill
  // put there.
  for (int b = 0xAC; b <= 0xB5; b++) t.map[b] = 0x2460 + (b - 0xAC);
  return t;
}

// The standard font encoding shares some upper-half bytes with KORVANOS.
constexpr Table256 MakePelixStandard() {
  Table256 t{};
  for (int b = 0; b < 0xA0; b++) t.map[b] = b;
  // Clears the upper half first, so a byte outside the shared ranges reads as no character.
  for (int b = 0xA0; b < 256; b++) t.map[b] = 0xFFFD;
  constexpr int shared[][2] = {{0xA1, 0xAF}, {0xB1, 0xB4}, {0xB6, 0xBD}, {0xBF, 0xBF}, {0xC1, 0xC8},
                               {0xCA, 0xCB}, {0xCD, 0xD0}, {0xE1, 0xE1}, {0xE3, 0xE3}, {0xE8, 0xEB},
                               {0xF1, 0xF1}, {0xF5, 0xF5}, {0xF8, 0xFB}};
  // Both ends of a range are included, so {0xBF, 0xBF} copies a single byte. The source index is
  // the byte minus 0x80: 0xB1 reads entry 0x31.
  for (const auto &range : shared)
    for (int b = range[0]; b <= range[1]; b++) t.map[b] = kKORVANOSUpperHalf[b - 0x80];
  return t;
}

// constexpr makes the compiler build all five tables, so they are ready before any code runs and
// need no locking.
constexpr Table256 kKORVANOS = MakeKORVANOS();
constexpr Table256 kISOLatin2 = MakeISOLatin2();
constexpr Table256 kSymbol = MakeSymbol();
constexpr Table256 kDingbat = MakeDingbat();
constexpr Table256 kPelixStandard = MakePelixStandard();

// ---------------------------------------------------------------------------
// Reverse tables, derived from the forward ones at compile time: the
// inverse of bytes from firstByte up (skipping FFFD; a later byte wins
// when a character appears twice), plus extra pairs, sorted by Unicode.

template <unsigned N>
struct ReverseTable {
  // N is the room and count the part in use. A pair written past N during constant evaluation
  // fails the build, and the static_asserts below hold count to exactly N.
  KRUnicodeBytePair pairs[N];
  unsigned count;
};

// Builds the byte-for-character table from a byte-to-character one. The extras go in after the
// forward bytes, so an extra replaces the byte of a character that is already there.
template <unsigned N>
constexpr ReverseTable<N> MakeReverse(const Table256 &forward, int firstByte, const KRUnicodeBytePair *extras,
                                      int extraCount) {
  ReverseTable<N> r{};
  r.count = 0;
  // Keeps each character once: a repeat changes the byte of the existing pair. The search is
  // linear, which costs only compile time.
  auto add = [&r](unichar u, unsigned char byte) {
    for (unsigned i = 0; i < r.count; i++)
      if (r.pairs[i].unicode == u) {
        r.pairs[i].byte = byte;
        return;
      }
    r.pairs[r.count].unicode = u;
    r.pairs[r.count].byte = byte;
    r.count++;
  };
  for (int b = firstByte; b < 256; b++)
    if (forward.map[b] != 0xFFFD) add(forward.map[b], (unsigned char)b);
  for (int i = 0; i < extraCount; i++) add(extras[i].unicode, extras[i].byte);
  // The order matters because FindByteForUnicode bisects the pairs and takes the first and last as
  // the table's limits.
  for (unsigned i = 1; i < r.count; i++)  // insertion sort by Unicode value
    for (unsigned j = i; j > 0 && r.pairs[j - 1].unicode > r.pairs[j].unicode; j--) {
      KRUnicodeBytePair tmp = r.pairs[j];
      r.pairs[j] = r.pairs[j - 1];
      r.pairs[j - 1] = tmp;
    }
  return r;
}

// The same pairs as a two-level direct index (a byte per character of each
// 256-character page that has any; 0 where a character has none: no
// reverse table maps a character to byte 0), which the converters use.
struct DirectIndex {
  unsigned char pageOf[256];     // high byte -> page number, 0 = no entries
  unsigned char pages[12][256];  // page 0 stays empty
};

// identityUpTo: characters 1 .. identityUpTo, which the set writes as
// themselves, are entered too (U+0000 is handled by the converter).
template <unsigned N>
constexpr DirectIndex MakeDirectIndex(const ReverseTable<N> &table, unsigned identityUpTo = 0) {
  // Zeroing everything matters: a zero page number and a zero byte both mean that there is no
  // entry.
  DirectIndex d{};
  unsigned used = 1;
  if (identityUpTo > 0) {
    // Page 1 becomes the page of high byte 0, so table entries from U+0080 to U+00FF later share
    // it with the identity characters.
    d.pageOf[0] = (unsigned char)used++;
    for (unsigned c = 1; c <= identityUpTo; c++) d.pages[1][c] = (unsigned char)c;
  }
  for (unsigned i = 0; i < table.count; i++) {
    unsigned high = table.pairs[i].unicode >> 8;
    // A page gets its number when its first character turns up. Numbers 1 to 11 can be used, as
    // page 0 must stay empty.
    if (d.pageOf[high] == 0) d.pageOf[high] = (unsigned char)used++;
    d.pages[d.pageOf[high]][table.pairs[i].unicode & 0xFF] = table.pairs[i].byte;
  }
  if (used > 12) throw "too many pages";  // not a constant expression: fails the build
  return d;
}

// U+2029, the paragraph separator, is written as a newline although no byte reads back as it.
constexpr KRUnicodeBytePair kParagraphToNewline[] = {{0x2029, 0x0A}};
// The second pair gives U+FFFD a byte of its own. MakeReverse skips U+FFFD in the forward table,
// so it has to be added here.
constexpr KRUnicodeBytePair kKORVANOSExtras[] = {{0x2029, 0x0A}, {0xFFFD, 0xFF}};

// Starts at byte 0x80; the ASCII half is handled by InternalPrecompUnicodeToKORVANOS itself and,
// in the index below, by identityUpTo.
constexpr auto kKORVANOSReverse = MakeReverse<128>(kKORVANOS, 0x80, kKORVANOSExtras, 2);
constexpr auto kISOLatin2Reverse = MakeReverse<97>(kISOLatin2, 0xA0, kParagraphToNewline, 1);
constexpr auto kSymbolReverse = MakeReverse<164>(kSymbol, 0, kParagraphToNewline, 1);
constexpr auto kDingbatReverse = MakeReverse<188>(kDingbat, 0, kParagraphToNewline, 1);
// The template arguments double as a check on the tables: a changed entry that adds, drops or
// repeats a character alters the count and stops the build. KORVANOS, for instance, has 126 mapped
// upper bytes plus two extras, 128 in all.
static_assert(kKORVANOSReverse.count == 128);
static_assert(kISOLatin2Reverse.count == 97);
static_assert(kSymbolReverse.count == 164);
static_assert(kDingbatReverse.count == 188);

// The identity limits match the forward tables: 0x7F here and 0x9F for ISO Latin 2. Symbol and
// dingbat pass none, since their low characters do not all stand for themselves.
constexpr DirectIndex kKORVANOSIndex = MakeDirectIndex(kKORVANOSReverse, 0x7F);
constexpr DirectIndex kISOLatin2Index = MakeDirectIndex(kISOLatin2Reverse, 0x9F);
constexpr DirectIndex kSymbolIndex = MakeDirectIndex(kSymbolReverse);
constexpr DirectIndex kDingbatIndex = MakeDirectIndex(kDingbatReverse);

// Two array reads and no branch. U+2029 takes the page for 0x20 and its slot 0x29, which holds
// 0x0A; a character whose high byte has no page lands in the empty page 0 and gives 0.
inline unsigned char LookUp(const DirectIndex &index, unichar c) {
  return index.pages[index.pageOf[c >> 8]][c & 0xFF];
}

// Half-width katakana: the second byte after 0x8E in EUC.
constexpr unichar JIS0201ToUnicode(unsigned char second) {
  // 0xA1 gives U+FF61 and 0xDF gives U+FF9F; 0xFFFF marks every other byte and is turned into a
  // decoding failure by the EUC reader.
  return (second >= 0xA1 && second <= 0xDF) ? (unichar)(0xFF61 + (second - 0xA1)) : 0xFFFF;
}

}  // namespace

// KR_J4 expands to four entries and KR_J16 to sixteen, so the sixteen uses below fill exactly 256,
// in byte order.
const unichar _KRJIS0201ToUniTable[256] = {
#define KR_J4(b) \
  JIS0201ToUnicode(b), JIS0201ToUnicode(b + 1), JIS0201ToUnicode(b + 2), JIS0201ToUnicode(b + 3)
#define KR_J16(b) KR_J4(b), KR_J4(b + 4), KR_J4(b + 8), KR_J4(b + 12)
    KR_J16(0x00), KR_J16(0x10), KR_J16(0x20), KR_J16(0x30), KR_J16(0x40), KR_J16(0x50),
    KR_J16(0x60), KR_J16(0x70), KR_J16(0x80), KR_J16(0x90), KR_J16(0xA0), KR_J16(0xB0),
    KR_J16(0xC0), KR_J16(0xD0), KR_J16(0xE0), KR_J16(0xF0),
#undef KR_J16
#undef KR_J4
};

// ---------------------------------------------------------------------------
// Diagnostics

static void WriteToStandardError(const char *message) { fputs(message, stderr); }
// Both table loaders report through this pointer, the EUC one with its mutex held and the
// decomposition one inside call_once. A replacement must not use the table being loaded, or it
// would wait for itself.
KRCharConversionLogFunction _KRCharConversionLog = WriteToStandardError;

// ---------------------------------------------------------------------------
// Byte to character

unichar KRKORVANOSToPrecompUnicode(unsigned char byte) { return kKORVANOS.map[byte]; }
// Bytes above 0x7F are passed on with their own value; there is no way to report a failure here.
unichar KRASCIIToPrecompUnicode(unsigned char byte) { return byte; }
unichar KRISOLatin1ToPrecompUnicode(unsigned char byte) { return byte; }
// A byte without a character in its set comes back as 0xFFFD from the table, here and in the
// lookups below.
unichar KRISOLatin2ToPrecompUnicode(unsigned char byte) { return kISOLatin2.map[byte]; }
unichar KRSymbolToPrecompUnicode(unsigned char byte) { return kSymbol.map[byte]; }
unichar KRZapfDingbatToPrecompUnicode(unsigned char byte) { return kDingbat.map[byte]; }
unichar KRPelixStandardToPrecompUnicode(unsigned char byte) { return kPelixStandard.map[byte]; }
// C strings are read as KORVANOS, and KRHashCString relies on that.
unichar __KRCStringCharToUnichar(unsigned char byte) { return kKORVANOS.map[byte]; }

// ---------------------------------------------------------------------------
// Hashing

static inline unsigned HashStep(unsigned h, unsigned c) { return h * 257 + (c << (c % 8)); }

// Starts from the length and mixes in at most the first 63 characters, so equally long strings
// that differ only later share a hash. Overflow wraps as unsigned arithmetic does. The
// one-character string "a" (97) gives 1 * 257 + (97 << 1) = 451.
unsigned KRHashCharacters(const unichar *characters, unsigned length) {
  unsigned h = length, n = length < 63 ? length : 63;
  for (unsigned i = 0; i < n; i++) h = HashStep(h, characters[i]);
  return h;
}

// Must give the same value as KRHashCharacters for the same text, so that both storage forms of a
// string hash alike. That is why the limit is the same and why bytes above 0x7F are turned into
// characters before mixing.
unsigned KRHashCString(const unsigned char *bytes, unsigned length) {
  unsigned h = length, n = length < 63 ? length : 63;
  for (unsigned i = 0; i < n; i++)
    h = HashStep(h, bytes[i] <= 0x7F ? bytes[i] : __KRCStringCharToUnichar(bytes[i]));
  return h;
}

// ---------------------------------------------------------------------------
// Table searches

// Bisection without data-dependent branches: the index of the first
// entry whose key is not below key, or count when there is none.
template <class Entry, class KeyOf>
static inline unsigned LowerBound(const Entry *table, unsigned count, unsigned key, KeyOf keyOf) {
  // The search below reads *base even when it does not loop, so an empty table has to leave here.
  if (count == 0) return 0;
  const Entry *base = table;
  unsigned n = count;
  // The answer stays between base and base + n. With keys 10, 20, 30, 40, 50 and key 40, base
  // moves to index 2 in the first step and stays there while n goes 5, 3, 2, 1.
  while (n > 1) {
    unsigned half = n / 2;
    base = keyOf(base[half]) < key ? base + half : base;
    n -= half;
  }
  // One entry is left; if it is still below the key, the answer is the next index. In the example
  // 30 < 40, so the result is 3.
  return (unsigned)(base - table) + (keyOf(*base) < key);
}

static inline bool FindByteForUnicode(const KRUnicodeBytePair *table, unsigned count, unichar c,
                                      unsigned char *byte) {
  // The count is tested first because the last entry is read next. Characters outside the table's
  // span are turned away without a search.
  if (count == 0 || c < table[0].unicode || c > table[count - 1].unicode) return false;
  unsigned i = LowerBound(table, count, c, [](const KRUnicodeBytePair &p) { return (unsigned)p.unicode; });
  if (i < count && table[i].unicode == c) {
    *byte = table[i].byte;
    return true;
  }
  return false;
}

// The table must be sorted by key. 0 is returned for a missing key, so an entry whose value is 0
// looks the same as none.
static inline uint16_t Find16BitValue(const KR16BitPair *table, unsigned count, uint16_t key) {
  if (count == 0 || key < table[0].key || key > table[count - 1].key) return 0;
  unsigned i = LowerBound(table, count, key, [](const KR16BitPair &p) { return (unsigned)p.key; });
  return (i < count && table[i].key == key) ? table[i].value : 0;
}

// Looks only at the current character and leaves the reader where it is; moving on is up to the
// caller. Returns the number of bytes stored, 1 or 0.
unsigned KRUnicodeTo8BitEncoding(const KRUnicodeBytePair *table, unsigned count, KRCharacterReader *reader,
                                 unsigned char *byte) {
  return FindByteForUnicode(table, count, reader->current, byte) ? 1 : 0;
}

uint16_t KR16To16BitEncoding(const KR16BitPair *table, unsigned count, uint16_t key) {
  return Find16BitValue(table, count, key);
}

static inline bool InternalPrecompUnicodeToKORVANOS(unichar character, unsigned char *byte) {
  // ASCII is answered here because the reverse table begins with byte 0x80. The one lower byte in
  // it is the newline for U+2029.
  if (character <= 0x7F) {
    *byte = (unsigned char)character;
    return true;
  }
  return FindByteForUnicode(kKORVANOSReverse.pairs, kKORVANOSReverse.count, character, byte);
}

// ---------------------------------------------------------------------------
// 8-bit converters

// Each encoding's bytes for one character come from a form function
// (0 when the character has none); a converter is its form plus advancing
// the reader, and the conversion driver calls the forms directly on the
// reader's blocks.
typedef unsigned (*CharacterForm)(unichar c, unsigned char *bytes);

template <CharacterForm Form>
static inline unsigned ConvertOne(KRCharacterReader *reader, unsigned char *bytes) {
  unsigned n = Form(reader->current, bytes);
  // The reader moves only on success, so after a 0 the caller still finds the refused character in
  // current.
  if (n) KRAdvanceCharacterReader(reader);
  return n;
}

static inline unsigned ASCIIForm(unichar c, unsigned char *bytes) {
  // U+2029 is let through as the one character above the limit, and is written as a newline below.
  // The Latin 1 form does the same with a limit of 0xFF.
  if (c > 0x7F && c != 0x2029) return 0;
  bytes[0] = c == 0x2029 ? '\n' : (unsigned char)c;
  return 1;
}

static inline unsigned ISOLatin1Form(unichar c, unsigned char *bytes) {
  if (c > 0xFF && c != 0x2029) return 0;
  bytes[0] = c == 0x2029 ? '\n' : (unsigned char)c;
  return 1;
}

// Sets whose low characters convert to themselves have those in the index
// too, so mixed text takes one path; U+0000 is the one character whose
// byte is the index's "none".
static inline unsigned IndexForm(const DirectIndex &index, unichar c, unsigned char *bytes) {
  unsigned char b = LookUp(index, c);
  // A 0 from the index means no byte, except for U+0000, which is then written as byte 0.
  if (b == 0 && c != 0) return 0;
  bytes[0] = b;
  return 1;
}

static inline unsigned KORVANOSForm(unichar c, unsigned char *bytes) {
  return IndexForm(kKORVANOSIndex, c, bytes);  // 0x00-0x7F as themselves
}
static inline unsigned ISOLatin2Form(unichar c, unsigned char *bytes) {
  return IndexForm(kISOLatin2Index, c, bytes);  // 0x00-0x9F as themselves
}
static inline unsigned SymbolForm(unichar c, unsigned char *bytes) {
  // Without an identity range there is no exception for U+0000: it has no form in this set, and
  // neither does any other character that the index answers with 0. The dingbat form works the
  // same way.
  unsigned char b = LookUp(kSymbolIndex, c);
  bytes[0] = b;
  return b != 0;
}
static inline unsigned DingbatForm(unichar c, unsigned char *bytes) {
  unsigned char b = LookUp(kDingbatIndex, c);
  bytes[0] = b;
  return b != 0;
}

static inline unsigned InternalUnicodeToASCII(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<ASCIIForm>(reader, bytes);
}
static inline unsigned InternalUnicodeToISOLatin1(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<ISOLatin1Form>(reader, bytes);
}
static inline unsigned InternalUnicodeToKORVANOS(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<KORVANOSForm>(reader, bytes);
}
static inline unsigned InternalUnicodeToISOLatin2(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<ISOLatin2Form>(reader, bytes);
}
static inline unsigned InternalUnicodeToSymbol(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<SymbolForm>(reader, bytes);
}
static inline unsigned InternalUnicodeToDingbat(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<DingbatForm>(reader, bytes);
}

// ---------------------------------------------------------------------------
// EUC table files, loaded on first use and kept for the life of the process.
// While a file cannot be loaded every use tries again; the failure is logged
// once per table.

namespace {

// Turns a file of key and value pairs into a flat array, once. values() reads the published
// pointer without a lock; only while it is null do callers queue up in Load().
class ConversionTableFile {
 public:
  // Being constexpr, it lets the two global tables be initialized before any dynamic initializer
  // runs, so start-up code can already convert text. The name is kept as a pointer and must
  // outlive the object.
  explicit constexpr ConversionTableFile(const char *name) : name_(name) {}

  // The table as a direct array of 65536 values indexed by key (0 where
  // the file has no entry; the first of equal keys wins, as bisection
  // finds it), or null while the file cannot be loaded.
  const uint16_t *values() {
    // Pairs with the release store in Load(): a thread that sees the pointer also sees the
    // finished array behind it.
    const uint16_t *loaded = values_.load(std::memory_order_acquire);
    return loaded ? loaded : Load();
  }

 private:
  const uint16_t *Load() {
    std::lock_guard<std::mutex> hold(lock_);
    // Asked again under the lock, since another thread may have finished loading while this one
    // waited.
    const uint16_t *loaded = values_.load(std::memory_order_acquire);
    if (loaded) return loaded;
    std::string base = KRResolveResourcePath(KR_CHARACTER_SETS_FOLDER) + name_;
    // A host of one byte order first looks for the file of its own order.
    const char *suffix = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ".L" : ".B";
    size_t size = 0;
    // On a little-endian host this tries EUCToUnicode.data.L first and then the plain name. The
    // pairs are used in host byte order, with no swapping.
    void *data = ReadWholeFile((base + suffix).c_str(), &size);
    if (!data) data = ReadWholeFile(base.c_str(), &size);
    // A pair takes 4 bytes, so a file shorter than that counts as not loaded. calloc supplies the
    // zeros that stand for no entry.
    uint16_t *values = data && size / 4 > 0 ? (uint16_t *)calloc(65536, sizeof(uint16_t)) : nullptr;
    if (values) {
      const KR16BitPair *pairs = (const KR16BitPair *)data;
      // Goes from the last pair to the first so that the first of equal keys is written last and
      // stays. With one key at positions 5 and 9, the value from 5 wins. Odd bytes at the end of
      // the file are left out by the division.
      for (size_t i = size / 4; i-- > 0;) values[pairs[i].key] = pairs[i].value;
      pairs_ = pairs;  // kept for the life of the process
      // Published only after the array is complete, because other threads read it without taking
      // the lock.
      values_.store(values, std::memory_order_release);
      return values;
    }
    // Reached when the file was missing or too short or the array could not be allocated. Freeing
    // the buffer keeps repeated attempts from piling up memory.
    free(data);
    // Guarded by lock_, so the message comes out once even when several threads fail together.
    if (!logged_) {
      logged_ = true;
      std::string message =
          std::string("KRCharConversion: could not load EUC conversion table (") + name_ + ").\n";
      _KRCharConversionLog(message.c_str());
    }
    return nullptr;
  }

  // Returns a malloc'd buffer that the caller owns, or null. The size is set only on success.
  static void *ReadWholeFile(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    void *data = nullptr;
    // Accepts regular files from 1 byte to just under 16 MiB, so a directory, a device or a huge
    // file counts as a failed load.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 24)) {
      size_t want = (size_t)st.st_size, got = 0;
      data = malloc(want);
      // read may deliver less than asked or be interrupted by a signal, so it is repeated until
      // all bytes are in. An early end of file leaves got short, and the partial buffer is dropped
      // below.
      while (data && got < want) {
        ssize_t n = read(fd, (char *)data + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
      }
      if (data && got == want) {
        *size = want;
      } else {
        free(data);
        data = nullptr;
      }
    }
    close(fd);
    return data;
  }

  const char *name_;
  // Guards the loading itself, pairs_ and logged_; values_ is also read without it.
  std::mutex lock_;
  const KR16BitPair *pairs_ = nullptr;
  // Null until a load succeeds, and set once.
  std::atomic<const uint16_t *> values_{nullptr};
  bool logged_ = false;
};

// Keyed by the two EUC bytes, the first one times 256 plus the second; the value is the character.
ConversionTableFile gEUCToUnicode("EUCToUnicode.data");
// Keyed by the character; the value holds the first EUC byte in its upper half and the second in
// its lower half.
ConversionTableFile gUnicodeToEUC("UnicodeToEUC.data");

}  // namespace

// ---------------------------------------------------------------------------
// EUC

// The EUC bytes of one character (0 when it has none); the reader is not
// moved, so Shift-JIS can refuse the character after looking at its form.
static inline unsigned EUCFormOfCharacter(unichar c, unsigned char *bytes) {
  // Without the table no character has a form, not even ASCII, so a conversion fails as a whole
  // instead of losing some characters.
  const uint16_t *table = gUnicodeToEUC.values();
  if (!table) return 0;
  // A backslash stays ASCII even if the table has a form for it.
  if (c != '\\') {
    uint16_t code = table[c];
    if (code != 0) {
      // A code of 0xB0A1 is stored as B0, then A1.
      bytes[0] = (unsigned char)(code >> 8);
      bytes[1] = (unsigned char)code;
      return 2;
    }
  }
  // Reached by the backslash and by ASCII characters that the table does not list.
  if (c <= 0x7F) {
    bytes[0] = (unsigned char)c;
    return 1;
  }
  // The inverse of JIS0201ToUnicode: U+FF61 becomes 8E A1 and U+FF9F becomes 8E DF.
  if (c >= 0xFF61 && c <= 0xFF9F) {
    bytes[0] = 0x8E;
    bytes[1] = (unsigned char)(c - 0xFF61 + 0xA1);
    return 2;
  }
  if (c == 0x2029) {
    bytes[0] = '\n';
    return 1;
  }
  // The last resort, after the table, ASCII, katakana and U+2029. Only characters above 0x7F get
  // this far, so the byte found is from the upper half, as the reader of the extension requires.
  unsigned char korvanos = LookUp(kKORVANOSIndex, c);
  if (korvanos == 0) return 0;
  bytes[0] = 0xA0;  // our extension: a KORVANOS character
  bytes[1] = korvanos;
  return 2;
}

static inline unsigned InternalUnicodeToKorvanEUC(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<EUCFormOfCharacter>(reader, bytes);
}

static inline unsigned InternalKorvanEUCToUnicode(const unsigned char **bytes, unsigned remaining,
                                                  unichar *characters) {
  const uint16_t *table = gEUCToUnicode.values();
  // Every failure in this function returns 0 with *bytes unmoved, so the caller still points at
  // the sequence that did not decode.
  if (!table || remaining == 0) return 0;
  const unsigned char *p = *bytes;
  unsigned char first = p[0];
  if (first <= 0x7F) {
    characters[0] = first;
    *bytes = p + 1;
    return 1;
  }
  // The input ends in the middle of a pair.
  if (remaining < 2) return 0;
  // A pair that stands for no character does not decode: a second byte
  // outside the katakana row, the extension holding a byte that is ASCII
  // (written as itself), a pair the table does not know.
  unsigned char second = p[1];
  unichar c;
  // All three kinds of pair report "no character" as 0, so one test below covers them. For the
  // pair B0 A1 the table index is 0xB0 * 256 + 0xA1 = 0xB0A1.
  if (first == 0x8E)
    c = _KRJIS0201ToUniTable[second] == 0xFFFF ? 0 : _KRJIS0201ToUniTable[second];
  else if (first == 0xA0)
    c = second < 0x80 ? 0 : KRKORVANOSToPrecompUnicode(second);
  else
    c = table[first * 256 + second];
  if (c == 0) return 0;
  characters[0] = c;
  *bytes = p + 2;
  return 1;
}

// ---------------------------------------------------------------------------
// Shift-JIS, computed from the EUC form

static bool IsEUCByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// Writes the Shift-JIS form of the EUC character at source; false when it
// has none (the 0xA0 extension), after writing the '?' that stands for it.
static bool EUCToShiftJISForm(const unsigned char *source, unsigned length, unsigned char *destination,
                              unsigned *consumed, unsigned *written) {
  // Reads the first byte unchecked, so length must be at least 1; both callers make sure of that.
  unsigned char first = source[0];
  if (first < 0x80) {
    destination[0] = first;
    *consumed = 1;
    *written = 1;
    return true;
  }
  // Half-width katakana is a single byte in Shift-JIS, so the 0x8E prefix is dropped.
  if (length >= 2 && first == 0x8E && IsEUCByte(source[1])) {
    destination[0] = source[1];
    *consumed = 2;
    *written = 1;
    return true;
  }
  if (length >= 2 && IsEUCByte(first) && IsEUCByte(source[1])) {
    // Two EUC rows share one Shift-JIS lead byte. For B0 A1, a is 0x30 and t is 0x21; the even row
    // adds 0x7D for 0x9E, the step over 0x7F makes it 0x9F, and the lead is 15 / 2 + 0x81 = 0x88,
    // so the result is 88 9F.
    unsigned a = first & 0x7F, t = source[1] & 0x7F;
    t += (a & 1) ? 0x1F : 0x7D;
    // 0x7F is not a valid second byte, so values from there up move by one: 0x60 in an odd row
    // gives 0x7F and is stored as 0x80.
    if (t > 0x7E) t += 1;
    unsigned lead = (a - 0x21) / 2 + 0x81;
    // Leads continue at 0xE0 after 0x9F, because the bytes between include the single-byte
    // katakana.
    if (lead > 0x9F) lead += 0x40;
    destination[0] = (unsigned char)lead;
    destination[1] = (unsigned char)t;
    *consumed = 2;
    *written = 2;
    return true;
  }
  // Steps over the whole pair when there is one, so that its second byte is not taken for a
  // character of its own.
  destination[0] = '?';
  *consumed = length >= 2 ? 2 : 1;
  *written = 1;
  return false;
}

// Converts one character and returns the bytes written, at most 2. Input without a Shift-JIS form
// is not reported: it shows up as a '?' in the destination. Empty input consumes and writes
// nothing.
unsigned KREUCToShiftJIS(const unsigned char *source, unsigned length, unsigned char *destination,
                         unsigned *consumed) {
  if (length == 0) {
    *consumed = 0;
    return 0;
  }
  unsigned written;
  EUCToShiftJISForm(source, length, destination, consumed, &written);
  return written;
}

// Undoes the arithmetic of EUCToShiftJISForm for one character. A return of 0 comes with *consumed
// at 0 and means that the input is empty, cut short or not valid Shift-JIS.
static inline unsigned InternalShiftJISToEUC(const unsigned char *source, unsigned length,
                                             unsigned char *destination, unsigned *consumed) {
  *consumed = 0;
  if (length == 0) return 0;
  unsigned char lead = source[0];
  if (lead < 0x80) {
    destination[0] = lead;
    *consumed = 1;
    return 1;
  }
  // One byte in, two bytes out: single-byte katakana gets its EUC prefix back.
  if (lead >= 0xA1 && lead <= 0xDF) {
    destination[0] = 0x8E;
    destination[1] = lead;
    *consumed = 1;
    return 2;
  }
  bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  if (!isLead || length < 2) return 0;
  unsigned char second = source[1];
  // Second bytes run from 0x40 to 0xFC without 0x7F, the value the other direction steps over.
  if (second < 0x40 || second > 0xFC || second == 0x7F) return 0;
  *consumed = 2;
  if (lead >= 0xF0) {  // the user-defined area
    destination[0] = '?';
    destination[1] = '?';
    return 2;
  }
  // The two offsets close the gap between leads 0x9F and 0xE0; sums above 0xFF lose their upper
  // bits on purpose. For 88 9F, 0x88 + 0x8F keeps 0x17, and doubling plus one gives row 0x2F.
  unsigned char high = (unsigned char)(lead <= 0x9F ? lead + 0x8F : lead + 0x4F);
  high = (unsigned char)(high * 2 + 1);
  // Closes the gap left at 0x7F, so the second bytes run without a break: 0x9F becomes 0x9E.
  unsigned char t = second > 0x7F ? (unsigned char)(second - 1) : second;
  // Second bytes above 0x9D belong to the even row of the two. In the example 0x9E + 0x83 keeps
  // 0x21 and the row becomes 0x30, which gives B0 A1 once the top bits are set.
  if (t > 0x9D) {
    t = (unsigned char)(t + 0x83);
    high = (unsigned char)(high + 1);
  } else {
    t = (unsigned char)(t + 0xE1);
  }
  destination[0] = high | 0x80;
  destination[1] = t | 0x80;
  return 2;
}

// The Shift-JIS bytes of a character: its EUC form, rewritten. A form
// without a Shift-JIS equivalent (the 0xA0 extension) fails.
static unsigned ShiftJISFormThroughEUC(unichar c, unsigned char *bytes) {
  unsigned char euc[KRConverterBufferSize];
  unsigned n = EUCFormOfCharacter(c, euc);
  unsigned consumed, written;
  // The '?' written for a form without an equivalent is ignored here, so the conversion driver can
  // decide between failing and substituting.
  if (n == 0 || !EUCToShiftJISForm(euc, n, bytes, &consumed, &written)) return 0;
  return written;
}

// The same for every character, computed once the EUC table is loaded:
// 0 for none, 0x80nn for the single byte nn, else lead << 8 | trail (a
// two-byte lead is never 0x80).
static std::atomic<const uint16_t *> gShiftJISForms{nullptr};

static const uint16_t *BuildShiftJISFormTable() {
  static std::mutex lock;
  // Checked before building: without the EUC table every form would come out as 0, and that empty
  // result would be kept for good. Returning null lets a later call try again.
  if (!gUnicodeToEUC.values()) return nullptr;
  std::lock_guard<std::mutex> hold(lock);
  // Another thread may have built the table while this one waited for the lock.
  const uint16_t *table = gShiftJISForms.load(std::memory_order_acquire);
  if (table) return table;
  uint16_t *built = (uint16_t *)malloc(65536 * sizeof(uint16_t));
  if (!built) return nullptr;
  for (unsigned c = 0; c < 65536; c++) {
    unsigned char b[KRConverterBufferSize];
    unsigned n = ShiftJISFormThroughEUC((unichar)c, b);
    // "A" is stored as 0x8041 and a pair 88 9F as 0x889F. The 0x80 mark also keeps a single zero
    // byte (0x8000) apart from 0, which means no form.
    built[c] = n == 0 ? 0 : n == 1 ? (uint16_t)(0x8000 | b[0]) : (uint16_t)(b[0] << 8 | b[1]);
  }
  gShiftJISForms.store(built, std::memory_order_release);
  return built;
}

static inline const uint16_t *ShiftJISFormTable() {
  // The usual path is this one atomic load; the lock is taken only until the table has been
  // published.
  const uint16_t *table = gShiftJISForms.load(std::memory_order_acquire);
  return table ? table : BuildShiftJISFormTable();
}

static inline unsigned ShiftJISForm(unichar c, unsigned char *bytes) {
  const uint16_t *table = ShiftJISFormTable();
  if (!table) return 0;
  uint16_t form = table[c];
  if (form == 0) return 0;
  if ((form >> 8) == 0x80) {
    bytes[0] = (unsigned char)form;
    return 1;
  }
  bytes[0] = (unsigned char)(form >> 8);
  bytes[1] = (unsigned char)form;
  return 2;
}

static inline unsigned InternalUnicodeToShiftJIS(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<ShiftJISForm>(reader, bytes);
}

static inline unsigned InternalShiftJISToUnicode(const unsigned char **bytes, unsigned remaining,
                                                 unichar *characters) {
  // Two bytes are enough, as InternalShiftJISToEUC writes no more.
  unsigned char euc[2];
  unsigned consumed;
  unsigned n = InternalShiftJISToEUC(*bytes, remaining, euc, &consumed);
  if (n == 0) return 0;
  const unsigned char *e = euc;
  if (InternalKorvanEUCToUnicode(&e, n, characters) == 0) return 0;
  *bytes += consumed;
  return 1;
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {
// Indexed by the number of continuation bytes: the sum of all the marker bits that pile up when
// whole bytes are added together, taken off in one subtraction.
constexpr uint32_t kUTF8Offsets[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};
// Indexed by the length of the sequence in bytes.
constexpr unsigned char kUTF8FirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

constexpr unsigned UTF8ContinuationCount(unsigned char lead) {
  // Also gives 0 for 0x80-0xBF, which cannot start a sequence; the reader turns those away before
  // asking.
  return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}
}  // namespace

static inline unsigned UTF8BytesOfValue(uint32_t c, unsigned char *bytes) {
  unsigned length = c <= 0x7F ? 1 : c <= 0x7FF ? 2 : c <= 0xFFFF ? 3 : 4;
  // Fills from the last byte back, six bits at a time. For U+20AC the length is 3: AC, then 82,
  // and the 2 that is left joins the mark 0xE0 as E2.
  for (unsigned i = length - 1; i > 0; i--) {
    bytes[i] = (unsigned char)(0x80 | (c & 0x3F));
    c >>= 6;
  }
  bytes[0] = (unsigned char)(c | kUTF8FirstByteMark[length]);
  return length;
}

static inline bool IsHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
static inline bool IsLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

static inline unsigned InternalUnicodeToUTF8(KRCharacterReader *reader, unsigned char *bytes) {
  uint32_t c = reader->current;
  // Moves on before looking for a partner, since current then shows the following character. Every
  // value can be written, so the reader does not have to stay put as it does in ConvertOne.
  KRAdvanceCharacterReader(reader);
  if (IsHighSurrogate(c) && IsLowSurrogate(reader->current)) {
    // Each half carries 10 bits: D83D DE00 gives 0x3D * 1024 + 0x200 + 0x10000 = 0x1F600. A
    // surrogate without a partner skips this and is written as a three-byte sequence.
    c = (c - 0xD800) * 1024 + (reader->current - 0xDC00) + 0x10000;
    KRAdvanceCharacterReader(reader);
  }
  return UTF8BytesOfValue(c, bytes);
}

// Strict reading: a stray continuation byte, a continuation byte that is
// not 10xxxxxx, a value written with more bytes than it needs (an
// overlong form, such as C0 AF for "/") and an encoded surrogate do not
// decode, so text checked after decoding is the text the bytes mean.
// Values above U+10FFFF, which the older long forms can write, read as
// U+FFFD.
static inline unsigned InternalUTF8ToUnicode(const unsigned char **bytes, unsigned remaining,
                                             unichar *characters) {
  // The smallest value of each sequence length, by continuation count.
  static constexpr uint32_t kSmallest[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (remaining == 0) return 0;
  const unsigned char *p = *bytes;
  if (p[0] >= 0x80 && p[0] < 0xC0) return 0;
  unsigned k = UTF8ContinuationCount(p[0]);
  // A sequence cut off by the end of the input does not decode.
  if (remaining < k + 1) return 0;
  uint32_t v = p[0];
  for (unsigned i = 1; i <= k; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    // The marker bits stay in for now and are subtracted after the loop. C3 A9 adds up to 195 * 64
    // + 169 = 12649, and less 0x3080 (12416) that is 233, U+00E9.
    v = v * 64 + p[i];
  }
  v -= kUTF8Offsets[k];
  // C0 AF comes to 0x2F, below the 0x80 that two bytes must at least express, so it is refused.
  if (v < kSmallest[k] || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *bytes = p + k + 1;
  if (v <= 0xFFFF) {
    characters[0] = (unichar)v;
    return 1;
  }
  if (v > 0x10FFFF) {
    characters[0] = 0xFFFD;
    return 1;
  }
  // The reverse of joining a pair: 0x1F600 leaves 0xF600, whose quotient 0x3D and remainder 0x200
  // give D83D DE00. Four bytes make two characters here.
  v -= 0x10000;
  characters[0] = (unichar)(0xD800 + v / 1024);
  characters[1] = (unichar)(0xDC00 + v % 1024);
  return 2;
}

// ---------------------------------------------------------------------------
// Non-lossy ASCII

static inline unsigned NonLossyASCIIForm(unichar c, unsigned char *bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  unsigned n;
  // Printable ASCII without the backslash, plus newline, return and tab, stays readable.
  // Everything else gets an escape, so every character has a form and the function does not return
  // 0.
  if ((c >= 0x20 && c <= 0x7E && c != '\\') || c == '\n' || c == '\r' || c == '\t') {
    bytes[0] = (unsigned char)c;
    n = 1;
  } else if (c == '\\') {
    bytes[0] = bytes[1] = '\\';
    n = 2;
  } else if (c <= 0xFF) {
    bytes[0] = '\\';
    // Three octal digits: 0xE9 is 233, which gives 3, 5 and 1, written as \351.
    bytes[1] = (unsigned char)('0' + c / 64);
    bytes[2] = (unsigned char)('0' + (c / 8) % 8);
    bytes[3] = (unsigned char)('0' + c % 8);
    n = 4;
  } else {
    bytes[0] = '\\';
    bytes[1] = 'U';
    // Shifts of 12, 8, 4 and 0 pick the hex digits from the left, so U+20AC is written as \U20AC.
    for (int i = 0; i < 4; i++) bytes[2 + i] = (unsigned char)kHex[(c >> (12 - 4 * i)) & 0xF];
    n = 6;
  }
  return n;
}

static inline unsigned InternalUnicodeToNonLossyASCII(KRCharacterReader *reader, unsigned char *bytes) {
  return ConvertOne<NonLossyASCIIForm>(reader, bytes);
}

static int HexDigitValue(unsigned char b) {
  if (b >= '0' && b <= '9') return b - '0';
  // The writer uses capitals only, but small letters are read too.
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

static inline unsigned InternalNonLossyASCIIToUnicode(const unsigned char **bytes, unsigned remaining,
                                                      unichar *characters) {
  if (remaining == 0) return 0;
  const unsigned char *p = *bytes;
  // Any byte but the backslash stands for its own value, including those above 0x7F.
  if (p[0] != '\\') {
    characters[0] = p[0];
    *bytes = p + 1;
    return 1;
  }
  if (remaining < 2) return 0;
  unsigned used, value = 0;
  if (p[1] == '\\') {
    value = '\\';
    used = 2;
  } else if (p[1] == 'U') {
    if (remaining < 6) return 0;
    // Exactly four digits are read, so a hex digit that follows the escape in the text is not
    // drawn into it.
    for (int i = 2; i < 6; i++) {
      int digit = HexDigitValue(p[i]);
      if (digit < 0) return 0;
      value = value * 16 + (unsigned)digit;
    }
    used = 6;
  } else {
    if (remaining < 4) return 0;
    // Three octal digits are required. The first may go up to 7, so values up to 511 are read
    // although the writer stops at \377.
    for (int i = 1; i < 4; i++) {
      if (p[i] < '0' || p[i] > '7') return 0;
      value = value * 8 + (unsigned)(p[i] - '0');
    }
    used = 4;
  }
  characters[0] = (unichar)value;
  *bytes = p + used;
  return 1;
}

// ---------------------------------------------------------------------------
// Encoding 0 input

unsigned KRUnicodeBytesToCharacters(const unsigned char *bytes, unsigned length, unichar *characters) {
  // Without a marker the bytes are taken as big-endian.
  bool littleEndian = false;
  // A marker is dropped from the output: FF FE 41 00 yields the single character U+0041.
  if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    littleEndian = bytes[0] == 0xFF;
    bytes += 2;
    length -= 2;
  }
  // An odd byte at the end is ignored.
  unsigned n = length / 2;
  for (unsigned i = 0; i < n; i++) {
    unsigned char a = bytes[2 * i], b = bytes[2 * i + 1];
    characters[i] = littleEndian ? (unichar)(a | b << 8) : (unichar)(a << 8 | b);
  }
  return n;
}

// ---------------------------------------------------------------------------
// Drivers

KRCharacterConverter KRConverterForEncoding(KRStringEncoding encoding) {
  // Null for encoding 0 as well as for unknown ones, so the driver tests for encoding 0
  // separately. This list and the one in WithForm must name the same encodings: one found only
  // here would pass the driver's check and then convert nothing while reporting success.
  switch (encoding) {
    case KRASCIIStringEncoding: return KRUnicodeToASCII;
    case KRKORVANOSStringEncoding: return KRUnicodeToKORVANOS;
    case KREUCStringEncoding: return KRUnicodeToKorvanEUC;
    case KRUTFStringEncoding: return KRUnicodeToUTF8;
    case KRISOLatin1StringEncoding: return KRUnicodeToISOLatin1;
    case KRSymbolStringEncoding: return KRUnicodeToSymbol;
    case KRNonLossyASCIIStringEncoding: return KRUnicodeToNonLossyASCII;
    case KRShiftJISStringEncoding: return KRUnicodeToShiftJIS;
    case KRISOLatin2StringEncoding: return KRUnicodeToISOLatin2;
    default: return nullptr;
  }
}

namespace {

// Writes one 16-bit unit by itself; joining surrogate pairs is left to ConvertByBlocks.
static inline unsigned UTF8Form(unichar c, unsigned char *bytes) { return UTF8BytesOfValue(c, bytes); }

// Calls f with the form function of encoding as a template argument, so
// each conversion loop is compiled with its form inlined; kPairs marks
// UTF-8, which writes a surrogate pair as one sequence.
template <class F>
bool WithForm(KRStringEncoding encoding, F &&f) {
  // Returns false without calling f when the encoding has no form.
  switch (encoding) {
    case KRASCIIStringEncoding: f.template operator()<ASCIIForm, false>(); return true;
    case KRKORVANOSStringEncoding: f.template operator()<KORVANOSForm, false>(); return true;
    case KREUCStringEncoding: f.template operator()<EUCFormOfCharacter, false>(); return true;
    case KRUTFStringEncoding: f.template operator()<UTF8Form, true>(); return true;
    case KRISOLatin1StringEncoding: f.template operator()<ISOLatin1Form, false>(); return true;
    case KRSymbolStringEncoding: f.template operator()<SymbolForm, false>(); return true;
    case KRNonLossyASCIIStringEncoding: f.template operator()<NonLossyASCIIForm, false>(); return true;
    case KRShiftJISStringEncoding: f.template operator()<ShiftJISForm, false>(); return true;
    case KRISOLatin2StringEncoding: f.template operator()<ISOLatin2Form, false>(); return true;
    default: return false;
  }
}

// Encoding 0: the marker FF FE, then as many little-endian units as fit.
// A buffer too small for the marker gets nothing at all.
void ConvertToUnicodeBytes(id string, unsigned location, unsigned length, unsigned char *buffer,
                           unsigned maxLength, unsigned *written, unsigned *consumed) {
  if (maxLength < 2) {
    *written = *consumed = 0;
    return;
  }
  unsigned n = length;
  // Computed in 64 bits, as doubling a large length would wrap. With 5 characters and 7 bytes, 12
  // is too many, so n becomes (7 - 2) / 2 = 2: 6 bytes written, 2 characters consumed.
  if (2 * (uint64_t)n + 2 > maxLength) n = (maxLength - 2) / 2;
  *written = 2 * n + 2;
  *consumed = n;
  // A null buffer asks only for the sizes, which are already set.
  if (!buffer) return;
  buffer[0] = 0xFF;
  buffer[1] = 0xFE;
  unsigned char *out = buffer + 2;
  unichar block[256];
  for (unsigned done = 0; done < n;) {
    unsigned chunk = n - done < 256 ? n - done : 256;
    // Characters are fetched up to 256 at a time, which spares a call for each one.
    _KRCharacterReaderFetch(string, block, location + done, chunk);
    for (unsigned i = 0; i < chunk; i++) {
      *out++ = (unsigned char)block[i];
      *out++ = (unsigned char)(block[i] >> 8);
    }
    done += chunk;
  }
}

// The loop of every other encoding, over the reader's blocks of 20. Bytes
// go straight into the buffer while it has room for the longest
// character, else through scratch so that a character that does not fit
// is not stored at all. Consumption is counted in characters read, so a
// surrogate pair counts as the two characters it is.
template <CharacterForm Form, bool kPairs>
KRConversionStatus ConvertByBlocks(id string, unsigned location, unsigned length, bool lossy,
                                   unsigned char *buffer, unsigned maxLength, unsigned *written,
                                   unsigned *consumed) {
  KRCharacterReader reader;
  KRStartCharacterReader(&reader, string, location, location + length);
  unsigned char scratch[KRConverterBufferSize];
  // Stays at or below maxLength throughout, so the unsigned difference maxLength - w cannot wrap.
  unsigned w = 0;
  while (reader.count > 0) {
    // Local copies: stores through the byte buffer could otherwise alias
    // the reader and force a reload after every byte.
    const unsigned count = reader.count, position = reader.position;
    unichar block[KRCharacterReaderBlockSize];
    memcpy(block, reader.buffer, sizeof block);
    // Need not be 0: when a pair straddled two blocks, the reader has already used the first
    // character of this one.
    unsigned i = reader.index;
    // Space for a full block of the longest forms means no single character has to be checked. A
    // null buffer goes to the careful loop, which can count without storing.
    if (buffer && maxLength - w >= (unsigned)KRCharacterReaderBlockSize * (unsigned)KRConverterBufferSize) {
      // Room for the whole block: no limit checks. Surrogates are left to
      // the careful loop below.
      unsigned char *out = buffer + w;
      for (; i < count; i++) {
        unichar c = block[i];
        // Leaves i on the surrogate, and the careful loop picks up from there.
        if (kPairs && c >= 0xD800 && c <= 0xDFFF) break;
        unsigned n = Form(c, out);
        if (n == 0) {
          // A refused character ends the whole call, and the caller's counts are left unset.
          if (!lossy) return KRConversionUnrepresentable;
          out[0] = '?';
          n = 1;
        }
        out += n;
      }
      w = (unsigned)(out - buffer);
    }
    while (i < count) {
      unichar c = block[i];
      unsigned at = position + i;  // absolute index of c
      // Scratch serves two cases: a buffer with too little room for the longest form, and no
      // buffer at all, where only the byte count matters.
      unsigned char *out = buffer && maxLength - w >= KRConverterBufferSize ? buffer + w : scratch;
      unsigned n, used = 1;
      bool refilled = false;
      if (kPairs && IsHighSurrogate(c)) {
        if (i + 1 < count) {
          unichar low = block[i + 1];
          if (IsLowSurrogate(low)) {
            n = UTF8BytesOfValue((c - 0xD800) * 1024u + (low - 0xDC00) + 0x10000, out);
            used = 2;
          } else {
            n = Form(c, out);
          }
        } else {
          // The pair may straddle two blocks: let the reader look ahead.
          reader.index = i;
          reader.current = c;
          n = InternalUnicodeToUTF8(&reader, out);
          refilled = true;
        }
      } else {
        // Also takes low surrogates that have no high one before them; the UTF-8 form writes them
        // by themselves.
        n = Form(c, out);
        if (n == 0) {
          if (!lossy) return KRConversionUnrepresentable;
          out[0] = '?';
          n = 1;
        }
      }
      // A full buffer is not an error. The call stops before this character, or before the whole
      // pair, and reports how far it got so that the caller can go on from there.
      if (n > maxLength - w) {
        *written = w;
        *consumed = at - location;
        return KRConversionSucceeded;
      }
      if (buffer && out == scratch) memcpy(buffer + w, scratch, n);
      w += n;
      // The reader now holds a different block, so the local copy is out of date. i is still below
      // count, which keeps the refill below from running a second time.
      if (refilled) break;  // the reader has moved on by itself
      i += used;
    }
    if (i >= count) {  // block used up (a pair may end exactly at its end)
      // Position is the index of the block's first character, so it moves by the whole block
      // before the next one is fetched. A count of 0 after that ends the loop.
      reader.position += count;
      KRRefillCharacterReader(&reader);
    }
  }
  *written = w;
  *consumed = reader.position - location;
  return KRConversionSucceeded;
}

}  // namespace

KRConversionStatus KRConvertCharactersToBytes(id string, unsigned stringLength, unsigned location,
                                              unsigned length, KRStringEncoding encoding,
                                              bool allowLossyConversion, unsigned char *buffer,
                                              unsigned maxLength, unsigned *filledLength,
                                              unsigned *remainingLocation, unsigned *remainingLength) {
  if (encoding != KRUnicodeStringEncoding && !KRConverterForEncoding(encoding))
    return KRConversionUnknownEncoding;
  // Compares with a subtraction because location + length could wrap: 5 plus 0xFFFFFFFF would come
  // out as 4 and pass.
  if (location > stringLength || length > stringLength - location) return KRConversionRangeOutOfBounds;

  unsigned written = 0, consumed = 0;
  KRConversionStatus status = KRConversionSucceeded;
  if (encoding == KRUnicodeStringEncoding) {
    ConvertToUnicodeBytes(string, location, length, buffer, maxLength, &written, &consumed);
  } else {
    // The template arguments choose the loop; status, written and consumed come back through the
    // captured references.
    WithForm(encoding, [&]<CharacterForm Form, bool kPairs>() {
      status = ConvertByBlocks<Form, kPairs>(string, location, length, allowLossyConversion, buffer,
                                             maxLength, &written, &consumed);
    });
  }
  // On failure none of the three results is stored. On success each is optional, and null skips
  // it.
  if (status != KRConversionSucceeded) return status;
  if (filledLength) *filledLength = written;
  // What is left of the range starts here; a remaining length above 0 means that the buffer filled
  // up first.
  if (remainingLocation) *remainingLocation = location + consumed;
  if (remainingLength) *remainingLength = length - consumed;
  return KRConversionSucceeded;
}

bool KRCharactersCanBeConverted(id string, unsigned stringLength, KRStringEncoding encoding) {
  // The forms of these encodings accept every character, so there is no need to read the string.
  if (encoding == KRUnicodeStringEncoding || encoding == KRUTFStringEncoding ||
      encoding == KRNonLossyASCIIStringEncoding)
    return true;
  bool converts = false;
  bool known = WithForm(encoding, [&]<CharacterForm Form, bool kPairs>() {
    KRCharacterReader reader;
    KRStartCharacterReader(&reader, string, 0, stringLength);
    unsigned char scratch[KRConverterBufferSize];
    // Every character counts, U+FFFF too: the reader's end is its own.
    while (!KRCharacterReaderAtEnd(&reader))
      if (ConvertOne<Form>(&reader, scratch) == 0) return;
    converts = true;
  });
  return known && converts;
}

bool KRMaximumBytesForEncoding(KRStringEncoding encoding, unsigned length, uint64_t *capacity) {
  // Widened first so that even 6 times the largest length fits. The results are upper limits, not
  // exact sizes.
  uint64_t n = length;
  switch (encoding) {
    // Two bytes for each character plus the two of the marker.
    case KRUnicodeStringEncoding: *capacity = 2 * n + 2; return true;
    case KRASCIIStringEncoding:
    case KRKORVANOSStringEncoding:
    case KRISOLatin1StringEncoding:
    case KRSymbolStringEncoding:
    case KRISOLatin2StringEncoding: *capacity = n; return true;
    case KREUCStringEncoding:
    case KRShiftJISStringEncoding: *capacity = 2 * n; return true;
    // Three bytes is the most for one 16-bit character; a four-byte sequence uses up two of them.
    case KRUTFStringEncoding: *capacity = 3 * n; return true;
    // The longest escape, \U with four hex digits, takes six bytes.
    case KRNonLossyASCIIStringEncoding: *capacity = 6 * n; return true;
    default: return false;
  }
}

namespace {

// The direct table of a one-byte-per-character encoding, or null.
const unichar *ByteTableForEncoding(KRStringEncoding encoding) {
  // Shared by ASCII and ISO Latin 1, so bytes above 0x7F are accepted for ASCII too and keep their
  // value.
  static constexpr Table256 kIdentity = [] {
    Table256 t{};
    for (int b = 0; b < 256; b++) t.map[b] = (unichar)b;
    return t;
  }();
  switch (encoding) {
    case KRASCIIStringEncoding:
    case KRISOLatin1StringEncoding: return kIdentity.map;
    case KRKORVANOSStringEncoding: return kKORVANOS.map;
    case KRSymbolStringEncoding: return kSymbol.map;
    case KRISOLatin2StringEncoding: return kISOLatin2.map;
    // Null sends the caller on to the step functions of the encodings that use several bytes for a
    // character.
    default: return nullptr;
  }
}

// Every step uses at least as many bytes as it yields characters, so
// characters (length units) cannot overflow.
template <unsigned (*Step)(const unsigned char **, unsigned, unichar *)>
KRConversionStatus DecodeWithSteps(const unsigned char *bytes, unsigned length, unichar *characters,
                                   unsigned *characterCount) {
  const unsigned char *p = bytes, *end = bytes + length;
  unsigned produced = 0;
  while (p < end) {
    // The step moves p by itself and is told how many bytes are left, so that it can refuse a
    // sequence that is cut off.
    unsigned n = Step(&p, (unsigned)(end - p), characters + produced);
    // One bad sequence fails the whole input, and *characterCount stays unset although characters
    // may already hold the part before it.
    if (n == 0) return KRConversionMalformedInput;
    produced += n;
  }
  *characterCount = produced;
  return KRConversionSucceeded;
}

}  // namespace

KRConversionStatus KRConvertBytesToCharacters(const unsigned char *bytes, unsigned length,
                                              KRStringEncoding encoding, unichar *characters,
                                              unsigned *characterCount) {
  // Empty input succeeds before the encoding is looked at, so an unknown encoding is not reported
  // for it.
  if (length == 0) {
    *characterCount = 0;
    return KRConversionSucceeded;
  }
  if (encoding == KRUnicodeStringEncoding) {
    *characterCount = KRUnicodeBytesToCharacters(bytes, length, characters);
    return KRConversionSucceeded;
  }
  // One byte makes one character, so this path cannot fail; bytes without a character come out as
  // 0xFFFD.
  if (const unichar *table = ByteTableForEncoding(encoding)) {
    for (unsigned i = 0; i < length; i++) characters[i] = table[bytes[i]];
    *characterCount = length;
    return KRConversionSucceeded;
  }
  switch (encoding) {
    case KREUCStringEncoding:
      return DecodeWithSteps<InternalKorvanEUCToUnicode>(bytes, length, characters, characterCount);
    case KRUTFStringEncoding:
      return DecodeWithSteps<InternalUTF8ToUnicode>(bytes, length, characters, characterCount);
    case KRNonLossyASCIIStringEncoding:
      return DecodeWithSteps<InternalNonLossyASCIIToUnicode>(bytes, length, characters, characterCount);
    case KRShiftJISStringEncoding:
      return DecodeWithSteps<InternalShiftJISToUnicode>(bytes, length, characters, characterCount);
    default: return KRConversionUnknownEncoding;
  }
}

// ---------------------------------------------------------------------------
// Scratch memory

static thread_local id gCurrentScratchChunk = nullptr;

id _KRCurrentScratchChunk(void) { return gCurrentScratchChunk; }
// A plain assignment to the calling thread's own variable: nothing is retained or released here,
// so the chunk's lifetime is the caller's business.
void _KRSetCurrentScratchChunk(id chunk) { gCurrentScratchChunk = chunk; }

// Decides only where n units should go and allocates nothing. If the chunk size were 1000 with 300
// left, a request for 400 would start a new current chunk (600 left), while one for 800 would get
// its own (only 200 left).
KRScratchChoice KRChooseScratchChunk(unsigned n, unsigned currentRemaining) {
  if (n > KRScratchChunkSize) return KRScratchOwnChunk;
  if (n <= currentRemaining) return KRScratchCurrentChunk;
  // Start a new current chunk only when it leaves more room than the old.
  if (KRScratchChunkSize - n > currentRemaining) return KRScratchNewCurrentChunk;
  return KRScratchOwnChunk;
}

// ---------------------------------------------------------------------------
// Decomposition

namespace {

// The file as host-order 16-bit words: word 2 is the number of index entries, and from word 4 each
// entry is a character followed by the position of its list, counted from the start of the file.
struct DecompositionTable {
  const uint16_t *words = nullptr;  // whole file
  unsigned wordCount = 0;
  unsigned entries = 0;  // index entries from word 4
  bool loaded = false;
};

// Written once inside call_once and only read afterwards, so readers need no lock as long as they
// go through KRReadDecompFile first.
DecompositionTable gDecomposition;
std::once_flag gDecompositionOnce;

// Every index entry must point inside the file at a zero-ended list no
// longer than the longest decomposition, so lookups never leave the file.
bool DecompositionTableIsSound(const uint16_t *words, unsigned wordCount, unsigned entries) {
  // Four header words plus two for each entry must fit: 3 entries need 10 words. The sum is done
  // in 64 bits so that it cannot wrap.
  if (wordCount < 4 || (uint64_t)4 + 2 * (uint64_t)entries > wordCount) return false;
  for (unsigned i = 0; i < entries; i++) {
    unsigned offset = words[4 + 2 * i + 1];
    unsigned n = 0;
    while (offset + n < wordCount && words[offset + n] != 0) n++;
    // Fails for a list that runs into the end of the file, is empty or is too long. The copy loop
    // in KRSimpleDecomposeCharacter has no limit of its own and relies on this.
    if (offset + n >= wordCount || n == 0 || n > KRMaximumDecompositionLength) return false;
  }
  return true;
}

void LoadDecompositionTable() {
  std::string path = KRResolveResourcePath(KR_CHARACTER_SETS_FOLDER "NonHangulDecomp.data");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  uint16_t *words = nullptr;
  size_t size = 0;
  if (fd >= 0) {
    struct stat st;
    // At least 8 bytes, so the four header words exist and words[2] can be read below; less than 1
    // MiB.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8 && st.st_size < (1 << 20)) {
      size = (size_t)st.st_size;
      words = (uint16_t *)malloc(size);
      size_t got = 0;
      while (words && got < size) {
        ssize_t n = read(fd, (char *)words + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
      }
      // Also true when malloc failed, because got is then still 0; freeing null does nothing.
      if (got != size) {
        free(words);
        words = nullptr;
      }
    }
    close(fd);
  }
  unsigned wordCount = (unsigned)(size / 2);
  if (words && DecompositionTableIsSound(words, wordCount, words[2])) {
    gDecomposition.words = words;
    gDecomposition.wordCount = wordCount;
    gDecomposition.entries = words[2];
    gDecomposition.loaded = true;
  } else {
    // The once flag is used up even on failure, so unlike the EUC tables this one is not tried
    // again and the warning comes once.
    free(words);
    _KRCharConversionLog("Warning: unable to load character decomposition table.\n");
  }
}

// The index position of c, or -1.
int FindDecomposition(unichar c) {
  // The table must be loaded, and its entries have to be in ascending order of character for the
  // bisection to find them.
  const uint16_t *index = gDecomposition.words + 4;
  unsigned low = 0, high = gDecomposition.entries;
  // The answer stays within low to high, and the loop ends on the first entry that is not below c.
  while (low < high) {
    unsigned mid = low + (high - low) / 2;
    if (index[2 * mid] < c)
      low = mid + 1;
    else
      high = mid;
  }
  return (low < gDecomposition.entries && index[2 * low] == c) ? (int)low : -1;
}

// The load comes first: FindDecomposition computes from the words pointer, which is null until
// then.
bool ListedInDecompositionTable(unichar c) { return KRReadDecompFile() && FindDecomposition(c) >= 0; }

// Appends to out (room characters left) the full decomposition of c;
// false when the table lacks a character the decomposable test accepts.
bool AppendFullDecomposition(unichar c, unichar *out, unsigned room, unsigned *written, unsigned depth) {
  unichar list[KRMaximumDecompositionLength];
  unsigned n = KRSimpleDecomposeCharacter(c, list);
  if (n == 0) return false;
  // A character that yields only itself ends the recursion. The depth limit ends it as well, so a
  // table whose entries lead back to each other cannot recurse forever.
  bool leaf = (n == 1 && list[0] == c) || depth >= KRMaximumDecompositionLength;
  for (unsigned i = 0; i < n; i++) {
    if (leaf) {
      // Characters beyond the room are dropped without an error.
      if (*written < room) out[(*written)++] = list[i];
    } else if (!AppendFullDecomposition(list[i], out, room, written, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A replaceable test that runs before the table is searched. One that accepts a character the
// table lacks makes KRSimpleDecomposeCharacter return 0.
KRDecomposableCharacterTest _KRIsDecomposableCharacter = ListedInDecompositionTable;

bool KRReadDecompFile(void) {
  // Threads that arrive during the first load wait here until it has finished, so the flag is
  // settled when it is read.
  std::call_once(gDecompositionOnce, LoadDecompositionTable);
  return gDecomposition.loaded;
}

unsigned KRSimpleDecomposeCharacter(unichar character, unichar *out) {
  // Without a table, or for a character that does not decompose, the character stands for itself
  // and the count is 1.
  if (!KRReadDecompFile() || !_KRIsDecomposableCharacter(character)) {
    out[0] = character;
    return 1;
  }
  int entry = FindDecomposition(character);
  if (entry < 0) return 0;
  const uint16_t *list = gDecomposition.words + gDecomposition.words[4 + 2 * entry + 1];
  unsigned n = 0;
  // The soundness check has made sure of the closing zero and the length, so out needs room for
  // KRMaximumDecompositionLength characters.
  while (list[n] != 0) {
    out[n] = list[n];
    n++;
  }
  return n;
}

unsigned KRDecomposeCharacter(unichar character, unichar *out) {
  unsigned written = 0;
  // A return of 0 means that some part could not be looked up; out may then already hold the parts
  // before it.
  if (!AppendFullDecomposition(character, out, KRMaximumDecompositionLength, &written, 0)) return 0;
  return written;
}

// ---------------------------------------------------------------------------
// Exported entry points of the converters and readers above; the drivers
// call the inline versions directly.

bool KRPrecompUnicodeToKORVANOS(unichar character, unsigned char *byte) {
  return InternalPrecompUnicodeToKORVANOS(character, byte);
}
unsigned KRUnicodeToASCII(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToASCII(reader, bytes);
}
unsigned KRUnicodeToISOLatin1(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToISOLatin1(reader, bytes);
}
unsigned KRUnicodeToKORVANOS(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToKORVANOS(reader, bytes);
}
unsigned KRUnicodeToISOLatin2(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToISOLatin2(reader, bytes);
}
unsigned KRUnicodeToSymbol(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToSymbol(reader, bytes);
}
// KRConverterForEncoding has no case for dingbats, so the conversion drivers do not reach this
// converter.
unsigned KRUnicodeToDingbat(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToDingbat(reader, bytes);
}
unsigned KRUnicodeToKorvanEUC(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToKorvanEUC(reader, bytes);
}
unsigned KRKorvanEUCToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters) {
  return InternalKorvanEUCToUnicode(bytes, remaining, characters);
}
unsigned KRShiftJISToEUC(const unsigned char *source, unsigned length, unsigned char *destination,
                         unsigned *consumed) {
  return InternalShiftJISToEUC(source, length, destination, consumed);
}
unsigned KRUnicodeToShiftJIS(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToShiftJIS(reader, bytes);
}
unsigned KRShiftJISToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters) {
  return InternalShiftJISToUnicode(bytes, remaining, characters);
}
// Can move the reader by two characters, as a surrogate pair is written as one four-byte sequence.
unsigned KRUnicodeToUTF8(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToUTF8(reader, bytes);
}
unsigned KRUTF8ToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters) {
  return InternalUTF8ToUnicode(bytes, remaining, characters);
}
unsigned KRUnicodeToNonLossyASCII(KRCharacterReader *reader, unsigned char *bytes) {
  return InternalUnicodeToNonLossyASCII(reader, bytes);
}
unsigned KRNonLossyASCIIToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters) {
  return InternalNonLossyASCIIToUnicode(bytes, remaining, characters);
}
