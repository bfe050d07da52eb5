// The host's stand-in for the disk driver, kernel memory and the boot
// program file. Every fixed path is given in its logical form and opened
// under the root prefix named by SLYCE_ROOT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "slyce/src/mbr_sector.h"

namespace slyce {

constexpr const char* kIdeDisk = "/dev/rhd0h";
constexpr const char* kScsiDisk = "/dev/rsd0h";
constexpr const char* kKernelMemory = "/dev/kmem";
constexpr const char* kBootProgram = "/usr/standalone/i386/boot0";

// Where the kernel keeps its boot structure, and the fields read from it.
constexpr int64_t kBootStructOffset = 0x11000;
constexpr size_t kBootStructSize = 9468;
constexpr size_t kBootMagicOffset = 164;
constexpr uint32_t kBootMagic = 0xA7A7A7A7;
constexpr size_t kBiosDisksBeforeScsiOffset = 168;
constexpr size_t kBiosGeometryOffset = 316;
constexpr int kBiosDrives = 4;

using KernelBootStruct = std::array<uint8_t, kBootStructSize>;

std::string rooted_path(const std::string& logical_path);

// Opens an existing file, read-write or read-only; never creates one.
// -1 on failure.
int open_device(const std::string& logical_path, bool writable);

// Takes an exclusive lock on the open device without waiting; false when
// another program holds one.
bool lock_device(int fd);

// Block size and sector count of an image file or a block device.
bool query_block_size(int fd, uint32_t& block_size);
bool query_device_sectors(int fd, int64_t& sectors);

bool read_kernel_boot_struct(KernelBootStruct& out);
uint32_t boot_struct_word(const KernelBootStruct& boot, size_t offset);

// The 512 bytes of the standard boot program; false when unreadable.
bool read_boot_program(SectorBuffer& out);

// Sector 0 of the device; bytes past a short file stay zero. False on a
// read error.
bool read_first_sector(int fd, SectorBuffer& out);

// One pwrite of a whole sector at the given sector number, then fsync.
bool write_sector(int fd, int64_t sector_number, const SectorBuffer& data);

}  // namespace slyce
