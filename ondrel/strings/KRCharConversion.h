// KRCharConversion: conversion between Unicode characters and the bytes of
// the ten string encodings, the table files behind EUC and Shift-JIS, and
// character decomposition. Everything here works on plain buffers and on a
// KRCharacterReader; the string classes wrap these functions and turn the
// statuses below into their answers and exceptions.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "ondrel/strings/KRCharacterReader.h"

typedef unsigned KRStringEncoding;
enum {
  KRUnicodeStringEncoding = 0,
  KRASCIIStringEncoding = 1,
  KRKORVANOSStringEncoding = 2,
  KREUCStringEncoding = 3,
  KRUTFStringEncoding = 4,
  KRISOLatin1StringEncoding = 5,
  KRSymbolStringEncoding = 6,
  KRNonLossyASCIIStringEncoding = 7,
  KRShiftJISStringEncoding = 8,
  KRISOLatin2StringEncoding = 9,  // accepted by every conversion, not public
};

// ---------------------------------------------------------------------------
// Byte to character, 8-bit sets (direct tables indexed by byte)

unichar KRKORVANOSToPrecompUnicode(unsigned char byte);
unichar KRASCIIToPrecompUnicode(unsigned char byte);
unichar KRISOLatin1ToPrecompUnicode(unsigned char byte);
unichar KRISOLatin2ToPrecompUnicode(unsigned char byte);
unichar KRSymbolToPrecompUnicode(unsigned char byte);
unichar KRZapfDingbatToPrecompUnicode(unsigned char byte);
unichar KRPelixStandardToPrecompUnicode(unsigned char byte);

// Half-width katakana by the byte after 0x8E in EUC: 0xA1-0xDF give
// U+FF61-U+FF9F, every other byte U+FFFF.
extern const unichar _KRJIS0201ToUniTable[256];

// The character of one byte of 8-bit string storage (KORVANOS).
unichar __KRCStringCharToUnichar(unsigned char byte);

// 0x00-0x7F give themselves, the rest come from the KORVANOS reverse table.
bool KRPrecompUnicodeToKORVANOS(unichar character, unsigned char *byte);

// ---------------------------------------------------------------------------
// Character hashing: equal text hashes equally whether it is held as
// characters or as 8-bit storage. Only the first 63 characters are looked
// at, together with the full length.

unsigned KRHashCharacters(const unichar *characters, unsigned length);
unsigned KRHashCString(const unsigned char *bytes, unsigned length);

// ---------------------------------------------------------------------------
// Character to bytes. Every converter takes a reader positioned on the
// character to convert and a buffer of at least KRConverterBufferSize
// bytes. On success it writes the bytes of the current character (of a
// surrogate pair, for UTF-8), advances the reader past what it used and
// returns the byte count; a character without a representation gives 0
// and leaves the reader where it was.

enum { KRConverterBufferSize = 6 };
typedef unsigned (*KRCharacterConverter)(KRCharacterReader *reader, unsigned char *bytes);

unsigned KRUnicodeToASCII(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToKORVANOS(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToISOLatin1(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToISOLatin2(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToSymbol(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToDingbat(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToKorvanEUC(KRCharacterReader *reader, unsigned char *bytes);
// Characters EUC writes with its 0xA0 extension have no Shift-JIS form:
// they give 0 like any other character without a representation, so a
// conversion without lossy conversion fails instead of writing '?'.
unsigned KRUnicodeToShiftJIS(KRCharacterReader *reader, unsigned char *bytes);
unsigned KRUnicodeToUTF8(KRCharacterReader *reader, unsigned char *bytes);
// The escaping writer of encoding 7; never fails.
unsigned KRUnicodeToNonLossyASCII(KRCharacterReader *reader, unsigned char *bytes);

// The converter of an encoding (0 and unknown encodings have none).
KRCharacterConverter KRConverterForEncoding(KRStringEncoding encoding);

// A (Unicode, byte) pair of a reverse table, sorted by Unicode value.
typedef struct KRUnicodeBytePair {
  unichar unicode;
  unsigned char byte;
} KRUnicodeBytePair;

// The table part of the 8-bit converters: bisection over pairs; 1 and the
// byte written when the current character is in the table, else 0.
// Does not move the reader.
unsigned KRUnicodeTo8BitEncoding(const KRUnicodeBytePair *table, unsigned count,
                                 KRCharacterReader *reader, unsigned char *byte);

// A (key, value) pair of the EUC tables; files hold them in host order.
typedef struct KR16BitPair {
  uint16_t key;
  uint16_t value;
} KR16BitPair;

// Bisection over pairs sorted by key: the value, or 0 when key is absent.
uint16_t KR16To16BitEncoding(const KR16BitPair *table, unsigned count, uint16_t key);

// ---------------------------------------------------------------------------
// Bytes to characters. Each reader takes the address of a byte pointer,
// the bytes remaining and a buffer of at least 2 characters; it decodes
// one character (two for a surrogate pair), advances the pointer past the
// bytes used and returns the character count. 0 means the bytes do not
// decode (a sequence cut short by the end of the input, malformed or
// overlong UTF-8, an encoded surrogate, an EUC pair that stands for no
// character, bytes that are not Shift-JIS, a missing table); the pointer is
// then unchanged. None of them looks at a byte beyond the given count.

unsigned KRKorvanEUCToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters);
unsigned KRShiftJISToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters);
unsigned KRUTF8ToUnicode(const unsigned char **bytes, unsigned remaining, unichar *characters);
// The escape reader of encoding 7: \\ is a backslash, \U and four
// hexadecimal digits (either case) a character, \ and three octal digits
// a character up to 0777. An escape cut short or with other digits is 0.
unsigned KRNonLossyASCIIToUnicode(const unsigned char **bytes, unsigned remaining,
                                  unichar *characters);

// Shift-JIS and EUC forms of one character; each reads at most length
// source bytes, stores the source bytes used in *consumed and returns the
// destination bytes written (at most 2). KRShiftJISToEUC returns 0 for
// bytes that are not Shift-JIS or are cut short, and writes "??" for the
// user-defined area (leads 0xF0-0xFC). KREUCToShiftJIS writes '?' for an
// EUC form without a Shift-JIS equivalent (the 0xA0 extension) and returns
// 0 only for an empty source.
unsigned KREUCToShiftJIS(const unsigned char *source, unsigned length, unsigned char *destination,
                         unsigned *consumed);
unsigned KRShiftJISToEUC(const unsigned char *source, unsigned length, unsigned char *destination,
                         unsigned *consumed);

// Encoding 0: a leading FF FE (little-endian follows) or FE FF (big-endian
// follows) is skipped; without one the units are big-endian. An odd
// trailing byte is ignored. Returns the characters written to characters,
// which holds at least length / 2.
unsigned KRUnicodeBytesToCharacters(const unsigned char *bytes, unsigned length,
                                    unichar *characters);

// ---------------------------------------------------------------------------
// Drivers used by the string operations.

// Outcome of a driver call. The string layer maps each one onto its own
// answer as noted.
typedef enum KRConversionStatus {
  KRConversionSucceeded = 0,
  // A character has no representation and lossy conversion is off:
  // -getBytes:... answers NO, -dataUsingEncoding: nil, -cStringLength 0.
  KRConversionUnrepresentable,
  // The encoding is outside 0-9: NO / nil; -dataUsingEncoding: first logs
  // "Unknown encoding %d" with the encoding's value.
  KRConversionUnknownEncoding,
  // The range does not lie inside the string: raise KRRangeException
  // through +raise:format: with the format "%s %s: Out of bounds", filled
  // with the receiver's class name and the operation's selector name.
  KRConversionRangeOutOfBounds,
  // Bytes that do not decode: -initWithBytes:length:encoding: releases the
  // receiver and answers nil.
  KRConversionMalformedInput,
} KRConversionStatus;

// Converts the characters {location, length} of a string of stringLength
// characters, read through a KRCharacterReader, into at most maxLength
// bytes of encoding. buffer may be null: then nothing is stored but the
// counts are exactly those of a real conversion, so a caller can size its
// buffer with one call. On success *filledLength (when not null) is the
// byte count and *remainingLocation / *remainingLength (when not null) the
// characters not converted because the buffer was full (U+FFFF is an
// ordinary character, with a form in UTF-8 and non-lossy ASCII only);
// surrogate pairs
// that UTF-8 writes as one sequence count as the two characters they are.
// Without lossy conversion a character without a representation ends the
// call with KRConversionUnrepresentable and nothing more stored; with it
// the character becomes '?'. Encoding 0 writes FF FE then little-endian
// units, and only when the buffer holds at least the marker.
KRConversionStatus KRConvertCharactersToBytes(id string, unsigned stringLength, unsigned location,
                                              unsigned length, KRStringEncoding encoding,
                                              bool allowLossyConversion, unsigned char *buffer,
                                              unsigned maxLength, unsigned *filledLength,
                                              unsigned *remainingLocation,
                                              unsigned *remainingLength);

// Whether every character of {0, stringLength} converts to encoding
// (0, 4 and 7 always do; unknown encodings never).
bool KRCharactersCanBeConverted(id string, unsigned stringLength, KRStringEncoding encoding);

// The byte capacity -dataUsingEncoding: allocates for length characters;
// false for an unknown encoding.
bool KRMaximumBytesForEncoding(KRStringEncoding encoding, unsigned length, uint64_t *capacity);

// Decodes length bytes of encoding into characters, which holds at least
// length characters (no decoder yields more characters than bytes).
// *characterCount receives the count on success. No bytes succeed with no
// characters for every encoding value, the string layer answering its
// empty constant string.
KRConversionStatus KRConvertBytesToCharacters(const unsigned char *bytes, unsigned length,
                                              KRStringEncoding encoding, unichar *characters,
                                              unsigned *characterCount);

// ---------------------------------------------------------------------------
// Decomposition.

// The longest full decomposition KRDecomposeCharacter writes; out buffers
// of the decomposition functions hold at least this many characters.
enum { KRMaximumDecompositionLength = 18 };

// Loads "NonHangulDecomp.data" once; a failure is logged once
// ("Warning: unable to load character decomposition table.\n") and not
// retried. Returns whether the table is loaded.
bool KRReadDecompFile(void);

// One level of decomposition. A character outside the table gives itself
// (1). 0 means a character the decomposable test accepts is missing from
// the table: the string layer raises an exception without a name, reason
// "Internal error in KRSimpleDecomposeCharacter().".
unsigned KRSimpleDecomposeCharacter(unichar character, unichar *out);
// The full decomposition (each character of the list decomposed again).
// 0 as above, with the reason "Internal error in KRDecomposeCharacter().".
unsigned KRDecomposeCharacter(unichar character, unichar *out);

// Membership in the decomposable character set. Until the character-set
// layer installs its own test, a character is decomposable when the table
// lists it.
typedef bool (*KRDecomposableCharacterTest)(unichar character);
extern KRDecomposableCharacterTest _KRIsDecomposableCharacter;

// ---------------------------------------------------------------------------
// Per-thread scratch memory for C strings. The chunks are objects that
// live in autorelease pools (the string layer's KRAutoreleasedMallocMemory);
// this part decides which chunk serves a request and keeps each thread's
// current chunk.

enum { KRScratchChunkSize = 500 };

typedef enum KRScratchChoice {
  KRScratchCurrentChunk,     // the thread's current chunk has room
  KRScratchNewCurrentChunk,  // a new 500-byte chunk becomes current and serves
  KRScratchOwnChunk,         // a new chunk of exactly n bytes serves alone
} KRScratchChoice;

// Which chunk serves n bytes, given the room left in the thread's current
// chunk (0 when it has none).
KRScratchChoice KRChooseScratchChunk(unsigned n, unsigned currentRemaining);

// The calling thread's current chunk: a plain pointer in thread-local
// storage that does not keep the chunk alive; a chunk clears it when it is
// freed while current.
id _KRCurrentScratchChunk(void);
void _KRSetCurrentScratchChunk(id chunk);

// ---------------------------------------------------------------------------
// Diagnostics. The conversion code reports table problems through this
// function; the string layer points it at KRLog. The default writes the
// text to standard error.
typedef void (*KRCharConversionLogFunction)(const char *message);
extern KRCharConversionLogFunction _KRCharConversionLog;
