/*
 * Maps a partition's system id byte to a short display name by a linear search of a constant
 * table. Several ids share a name, such as 02 and 03, so a name cannot be turned back into an id.
 */
#include "slyce/src/partition_types.h"

namespace slyce {
namespace {

struct TypeRow {
  uint8_t id;
  const char* name;
};

// Searched in order; the first row with the id wins.
constexpr TypeRow kTypeRows[] = {
    {0x00, "unused"},          {0x01, "DOS, 12 bit FAT"}, {0x02, "XENIX"},
    {0x03, "XENIX"},           {0x04, "DOS, 16 bit FAT"}, {0x05, "Extended DOS"},
    {0x06, "DOS, 16 bit FAT"}, {0x07, "OS/2 HPFS, QNX"},  {0x08, "AIX filesystem"},
    {0x09, "AIX, Coherent"},   {0x0A, "OS/2 Boot Mgr"},   {0x10, "OPUS"},
    {0x52, "CP/M, SysV/AT"},   {0x64, "Novell 2.xx"},     {0x65, "Novell 3.xx"},
    {0x75, "PCIX"},            {0x80, "Minix"},           {0x81, "Minix"},
    {0x82, "Linux"},           {0xA5, "386BSD"},          {0xA7, "KORVANOS"},
    {0xB7, "BSDI"},            {0xB8, "BSDI swap"},       {0xFF, "Bad Block Table"},
};

}  // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* partition_type_name(uint8_t system_id) {
  for (const TypeRow& row : kTypeRows)
    if (row.id == system_id) return row.name;
  return nullptr;
}

}  // namespace slyce
