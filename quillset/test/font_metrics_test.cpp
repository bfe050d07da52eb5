/*
 * Checks the AFM width reader and the splitting of font arguments into name and size. Reader cases
 * pass through read_text, which presents a string as a stream, so no metric files are needed on
 * disk. The tables print the failing input beside each mismatch.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quillset/src/font_metrics.h"
#include "quillset/src/settings.h"

namespace {

using qs::AfmStatus;

AfmStatus read_text(const std::string& text, double size, int widths[256], std::string& bad) {
  // The explicit size lets a NUL inside the text reach the reader as data. The cast only satisfies
  // the signature, as mode "r" never writes.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  AfmStatus st = qs::read_afm_widths(f, size, widths, bad);
  fclose(f);
  return st;
}

TEST(AfmReader, WidthsUseTheWholePointSizeAndStopAtCodeMinusOne) {
  int w[256];
  std::string bad;
  const std::string afm =
      "StartFontMetrics 3.0\nComment C 1 ; WX 1 ; ignored outside the block\n\n"
      "StartCharMetrics 4\nC 32 ; WX 600 ; N space ;\nC 48 ; WX 555 ; N zero ;\n"
      "C 300 ; WX 9 ; N big ;\nC -1 ; WX 700 ; N other ;\nC 65 ; WX 700 ; N A ;\n"
      "EndCharMetrics\n";
  ASSERT_EQ(read_text(afm, 7.5, w, bad), AfmStatus::ok);
  // The size 7.5 is cut to 7 before scaling, so 600 gives 84 and not 90; for 555, 3885 / 50 drops
  // its remainder to give 77.
  EXPECT_EQ(w[32], 7 * 600 / 50);
  EXPECT_EQ(w[48], 7 * 555 / 50);
  // Code 65 comes after the C -1 line, where reading stops, so it stays marked as missing.
  EXPECT_EQ(w[65], qs::kNoWidth);
  EXPECT_EQ(w[0], qs::kNoWidth);
}

TEST(AfmReader, WidthsBeyondSixteenBitsSaturate) {
  // A huge font's widths stay too wide for any line instead of wrapping round.
  int w[256];
  std::string bad;
  const std::string afm = "StartCharMetrics 3\nC 32 ; WX 600 ;\nC 33 ; WX -600 ;\nC 34 ; WX 1 ;\n";
  ASSERT_EQ(read_text(afm, 99999, w, bad), AfmStatus::ok);
  // 99999 * 600 / 50 is 1199988, held to 32767. That is one below kNoWidth, so a huge width cannot
  // pass for a missing character.
  EXPECT_EQ(w[32], 32767);
  EXPECT_EQ(w[33], -32767);
  EXPECT_EQ(w[34], 99999 / 50);
}

TEST(AfmReader, BadFilesGiveTheirStatus) {
  struct Case {
    const char* what;
    std::string text;
    AfmStatus status;
  } cases[] = {
      {"metrics line without numbers", "StartCharMetrics 1\nC space ; WX 1 ;\n", AfmStatus::trouble},
      {"line without line end", "StartCharMetrics 1\nC 32 ; WX 600 ;", AfmStatus::line_too_long},
      {"line of 1023 bytes", "Comment " + std::string(1015, 'x') + "\n", AfmStatus::line_too_long},
      {"NUL byte inside a line", std::string("Comm\0ent\n", 9), AfmStatus::line_too_long},
      {"second block is not counted", "StartCharMetrics 1\nStartCharMetrics 1\nwhatever\n",
       AfmStatus::ok},
      {"line of 1022 bytes is fine", "Comment " + std::string(1014, 'x') + "\n", AfmStatus::ok},
  };
  for (const Case& c : cases) {
    int w[256];
    std::string bad;
    EXPECT_EQ(read_text(c.text, 10, w, bad), c.status) << c.what;
  }
}

TEST(FontSpec, NameAndSizeSyntax) {
  struct Case {
    const char* arg;
    bool ok;
    const char* name;
    double size;
  } cases[] = {
      {"Courier-Bold10", true, "Courier-Bold", 10},
      {"Times-Roman7.5", true, "Times-Roman", 7.5},
      {"Helvetica 12", true, "Helvetica", 12},
      {"Courier", false, "", 0},
      {"Courier0", false, "", 0},
      {"Courier10x", false, "", 0},
      {"10", false, "", 0},
      {"Courier1.2.3", false, "", 0},
      {"Courier.", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string name;
    double size = 0;
    EXPECT_EQ(qs::split_font_spec(c.arg, name, size), c.ok) << c.arg;
    // Outputs are compared only on success; the empty name and zero size in the refused rows are
    // fillers.
    if (c.ok) {
      EXPECT_EQ(name, c.name) << c.arg;
      EXPECT_DOUBLE_EQ(size, c.size) << c.arg;
    }
  }
}

}  // namespace
