#include "ondrel/strings/KRCharacterReader.h"

#include <stdio.h>
#include <stdlib.h>

KRCharacterReaderFetchFunction _KRCharacterReaderFetch = nullptr;

void KRStartCharacterReader(KRCharacterReader *reader, id string, unsigned start, unsigned end) {
  reader->string = string;
  reader->end = end;
  reader->position = start;
  reader->index = 0;
  KRRefillCharacterReader(reader);
}

void KRRefillCharacterReader(KRCharacterReader *reader) {
  unsigned n = 0;
  if (reader->position < reader->end) {
    unsigned left = reader->end - reader->position;
    n = left < (unsigned)KRCharacterReaderBlockSize ? left : (unsigned)KRCharacterReaderBlockSize;
  }
  if (n > 0) {
    if (!_KRCharacterReaderFetch) {
      // A reader used before the string layer installed its fetch function
      // is a programming error; continuing would read nothing and look like
      // an empty string.
      fputs("KRCharacterReader: no fetch function installed\n", stderr);
      abort();
    }
    _KRCharacterReaderFetch(reader->string, reader->buffer, reader->position, n);
    reader->current = reader->buffer[0];
  } else {
    reader->current = 0xFFFF;
  }
  reader->count = n;
  reader->index = 0;
}
