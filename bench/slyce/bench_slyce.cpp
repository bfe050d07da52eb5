// slyce inquiries against `sfdisk --dump` reading the same disk image, each
// run as a whole process of the installed program, so start-up, finding the
// geometry and reading the table all count.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

// The BIOS translation the sandbox reports: 100 cylinders of 16 heads and
// 63 sectors, a 49 MB disk.
constexpr unsigned kCylinders = 100, kHeads = 16, kSectors = 63;

void put_chs(unsigned char *at, unsigned sector) {
  unsigned per_cylinder = kHeads * kSectors, cylinder = sector / per_cylinder;
  at[0] = (unsigned char)(sector % per_cylinder / kSectors);
  at[1] = (unsigned char)((sector % kSectors + 1) | ((cylinder >> 2) & 0xC0));
  at[2] = (unsigned char)(cylinder & 0xFF);
}

void put_entry(unsigned char *sector0, int index, unsigned start, unsigned size, unsigned char type, bool active) {
  unsigned char *e = sector0 + 446 + 16 * index;
  e[0] = active ? 0x80 : 0;
  put_chs(e + 1, start);
  e[4] = type;
  put_chs(e + 5, start + size - 1);
  for (int i = 0; i < 4; i++) {
    e[8 + i] = (unsigned char)(start >> (8 * i));
    e[12 + i] = (unsigned char)(size >> (8 * i));
  }
}

// A sparse image whose table holds a DOS, an extended and a KORVANOS
// partition on whole cylinders, the rest of the disk free.
bool write_image(const std::string &path) {
  unsigned char sector0[512] = {0xEB, 0xFE};
  put_entry(sector0, 0, 63, 10017, 0x06, true);
  put_entry(sector0, 1, 10080, 20160, 0x05, false);
  put_entry(sector0, 2, 30240, 30240, 0xA7, false);
  sector0[510] = 0x55, sector0[511] = 0xAA;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(sector0, 1, sizeof sector0, f) == sizeof sector0 &&
            ftruncate(fileno(f), off_t(kCylinders) * kHeads * kSectors * 512) == 0;
  return fclose(f) == 0 && ok;
}

}  // namespace

int main() {
  kr::bench::heading("slyce: inquiries on a disk image, whole processes");
  std::string slyce = kr::bench::installed_program("slyce");
  std::string sandbox = kr::bench::installed_program("slyce-sandbox");
  if (slyce.empty() || sandbox.empty() || !kr::bench::peer_available("sfdisk")) return 0;
  char dir_template[] = "/tmp/bench-slyce-XXXXXX";
  if (!mkdtemp(dir_template)) {
    perror("bench_slyce: mkdtemp");
    return 0;
  }
  const std::string dir = dir_template, image = dir + "/disk.img", root = dir + "/root";
  if (!write_image(image) ||
      kr::bench::run_process({sandbox, root, image, std::to_string(kCylinders), std::to_string(kHeads),
                              std::to_string(kSectors)}) != 0) {
    fprintf(stderr, "bench_slyce: cannot lay out the disk image in %s\n", dir.c_str());
    return 0;
  }
  auto peer = kr::bench::process_work({"sfdisk", "--dump", image});
  for (const char *inquiry : {"-freeSpace", "-isDiskPartitioned", "-sizeofExtended"}) {
    kr::bench::Compare c(std::string("slyce /dev/rhd0h ") + inquiry, 20);
    c.ours(kr::bench::process_work({slyce, "/dev/rhd0h", inquiry}, {"SLYCE_ROOT=" + root}));
    c.peer("sfdisk --dump of the same image", peer);
    c.run();
  }
  if (kr::bench::run_process({"rm", "-rf", dir}) != 0) fprintf(stderr, "bench_slyce: cannot remove %s\n", dir.c_str());
  return 0;
}
