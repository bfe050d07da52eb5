// KRCharacterReader: reads a string front to back in blocks of 20
// characters, so that scanning algorithms never send one message per
// character.
#pragma once
#include <stdint.h>

struct objc_object;
typedef struct objc_object *id;
typedef uint16_t unichar;

enum { KRCharacterReaderBlockSize = 20 };

// The field order is part of the interface: other code lays readers out
// in its own records.
typedef struct KRCharacterReader {
  unsigned count;     // characters now in buffer
  unsigned index;     // position of the current character within buffer
  id string;          // the string read
  unsigned end;       // absolute index at which reading stops (exclusive)
  unsigned position;  // absolute index of buffer[0] in the string
  unichar buffer[KRCharacterReaderBlockSize];
  unichar current;    // the current character, or 0xFFFF once end is reached
} KRCharacterReader;

// The one place a reader gets characters from its string: copy the
// characters location .. location+length-1 of string into buffer. The
// string classes set it to send -getCharacters:range:; code that reads
// plain character arrays sets it to a copy from its own storage. The
// reader never asks for characters at or beyond its end.
typedef void (*KRCharacterReaderFetchFunction)(id string, unichar *buffer, unsigned location,
                                               unsigned length);
extern KRCharacterReaderFetchFunction _KRCharacterReaderFetch;

// Starts reading string at absolute index start, stopping before end.
void KRStartCharacterReader(KRCharacterReader *reader, id string, unsigned start, unsigned end);

// Fetches the next block from reader->position (at most 20 characters, none
// at or past end); current becomes its first character or 0xFFFF.
void KRRefillCharacterReader(KRCharacterReader *reader);

// Moves to the next character, refilling when the block is used up.
static inline void KRAdvanceCharacterReader(KRCharacterReader *reader) {
  reader->index += 1;
  if (reader->index < reader->count) {
    reader->current = reader->buffer[reader->index];
  } else {
    reader->position += reader->count;
    KRRefillCharacterReader(reader);
  }
}

// Whether every character up to end has been read. A scan must ask this
// rather than compare current with 0xFFFF, which is also a character a
// string may hold.
static inline int KRCharacterReaderAtEnd(const KRCharacterReader *reader) { return reader->count == 0; }

// Absolute index of the current character (end once the reader is done).
static inline unsigned KRCharacterReaderLocation(const KRCharacterReader *reader) {
  return reader->position + reader->index;
}
