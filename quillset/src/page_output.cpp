/*
 * Lays out input text as pages of PostScript. process_file opens the output and writes the
 * document start on its first call, then sends bytes down one of three routes: place_simple_run
 * for runs of plain characters, put_char for the rest, and handlers for controls. They work on the
 * shared state L, where controls mostly move a pending position and the PostScript for a move is
 * written only when a character is placed. Pages open lazily through start_page and close through
 * end_page. write_trailer follows the last file, before the output is closed.
 */
#include "quillset/src/page_output.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "quillset/src/font_metrics.h"
#include "quillset/src/host_layer.h"
#include "quillset/src/job_output.h"
#include "quillset/src/printer_description.h"
#include "quillset/src/settings.h"

namespace qs {

// Lengths are in twentieths of a point: Letter is 612 by 792 points, hence 12240 by 15840. The
// nameless last entry is what paper_index answers for an unknown name, and write_setup stops the
// job if its dimensions are still zero then.
PaperSize papers[5] = {
    {"Letter", 12240, 15840, 360, 160, 11860, 15680},
    {"Legal", 12240, 20160, 300, 160, 11940, 20000},
    {"A4", 11900, 16840, 260, 200, 11540, 16640},
    {"B5", 10320, 14580, 420, 200, 10000, 14300},
    {"", 0, 0, 0, 0, 0, 0},
};

int paper_index(const char* name) {
  for (int i = 0; i < 4; i++)
    if (strcmp(name, papers[i].name) == 0) return i;
  return 4;
}

namespace {

constexpr int kMaxVisible = 229;       // visible characters per output line
constexpr long kNowhere = LONG_MIN;    // a current point no position equals
constexpr int kMaxNonText = 21;

// Where the page machinery stands.
struct Layout {
  // pend is where the next character should go, cur where the PostScript written so far leaves the
  // current point. Tabs, line ends and skipped blanks change pend alone; move_to_pending brings
  // the two together.
  long pend_x = 0, pend_y = 0;
  long cur_x = -1, cur_y = -1;
  long line_base = 0;
  long col_left = 0, min_left = 0;
  long right_limit = 0, bottom_limit = 0, top_limit = 0;
  int lines_left = 0;
  int column = 1;
  bool string_open = false;
  // Operator for the string that is open or comes next. It goes after the string, while its
  // coordinates go before: none for S, one for X or Y, two for B.
  char pending_op = 'S';
  bool page_open = false;
  bool ff_pending = false;
  int out_col = 1;
  int cur_font = 0;
  int file_font = 0;
  bool font_escape_seen = false;
  int page_in_file = 0;
  std::string date;
  bool date_is_ps = false;   // the date is PostScript strings of our own making
  bool no_clip = false;
  // Above zero while place_octal runs, so a backslash or digit missing from the font is dropped
  // instead of being expanded again without end.
  int nest = 0;
};

Layout L;
FILE* out = nullptr;

const PaperSize& paper() { return papers[settings.paper]; }
bool has_header() { return !settings.no_header; }

void put_string_char(int c) {
  if (c == '\\' || c == '(' || c == ')') {
    putc_unlocked('\\', out);
    putc_unlocked(c, out);
  } else if (c < 32 || c > 126) {
    // Always three digits, so a digit that follows is not read as part of the code: byte 233 gives
    // \351.
    fprintf(out, "\\%03o", c);
  } else {
    putc_unlocked(c, out);
  }
}

// Writes a decimal number; positions are written for nearly every line, so
// this avoids the cost of a formatted print.
void put_number(long v) {
  char buf[24];
  char* p = buf + sizeof buf;
  unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  for (; p < buf + sizeof buf; p++) putc_unlocked(*p, out);
}

void close_string() {
  if (!L.string_open) return;
  putc_unlocked(')', out);
  putc_unlocked(L.pending_op, out);
  putc_unlocked('\n', out);
  L.string_open = false;
  L.pending_op = 'S';
}

void open_string() {
  if (L.string_open) return;
  putc_unlocked('(', out);
  L.string_open = true;
}

void select_font(int slot) {
  close_string();
  L.cur_font = slot;
  fprintf(out, "%d F\n", slot);
}

void start_page();
void end_page();
void new_line();

void put_char(int c);

void place_octal(int c) {
  // Spells a missing character as four visible ones: 233 = 3*64 + 5*8 + 1 comes out as \351.
  // process_file counts one column for the byte, so three are added here.
  L.nest++;
  put_char('\\');
  put_char('0' + c / 64);
  put_char('0' + (c / 8) % 8);
  put_char('0' + c % 8);
  L.nest--;
  L.out_col += 3;
}

// Writes whatever move puts the current point at the pending position,
// preferring relative moves when one coordinate is unchanged.
void move_to_pending() {
  // The old string is closed first so that it gets its own operator before pending_op changes.
  // Going from (1260, 5000) to (1500, 5000) writes 240, and the string abc placed next comes out
  // as 240(abc)X.
  bool same_x = L.pend_x == L.cur_x, same_y = L.pend_y == L.cur_y;
  if (same_x && same_y) return;
  close_string();
  if (same_x) {
    put_number(L.pend_y - L.cur_y);
    L.pending_op = 'Y';
  } else if (same_y) {
    put_number(L.pend_x - L.cur_x);
    L.pending_op = 'X';
  } else {
    put_number(L.pend_x);
    putc_unlocked(' ', out);
    put_number(L.pend_y);
    L.pending_op = 'B';
  }
}

// A character wider than an empty line would be lost wherever it came.
[[noreturn]] void refuse_too_narrow_column() {
  const FontSlot& font = settings.fonts[L.cur_font];
  fail(1, "%s: column too narrow for a character of font %s%g\n", settings.prog,
       font.name.c_str(), font.size);
}

// c indexes the width table, so it has to be 0 to 255. The character is placed, turned into an
// octal escape, or dropped; when dropped for lack of room pend_x still advances, so the rest of
// the line stays beyond the limit until something moves it back.
void put_char(int c) {
  const FontSlot& font = settings.fonts[L.cur_font];
  int w = font.widths[c];
  if (w == kNoWidth) {
    counters.omitted_font++;
    if (settings.report_missing)
      fprintf(stderr, "%s: \\%03o not found in font %s\n", settings.prog, c, font.name.c_str());
    if (L.nest == 0) place_octal(c);
    return;
  }
  long new_x = L.pend_x + w;
  // A blank that would need a move first is folded into that move; one at the current point goes
  // into the string like any character.
  if (c == ' ' && (L.pend_x != L.cur_x || L.pend_y != L.cur_y)) {
    L.pend_x = new_x;
    return;
  }
  if (new_x > L.right_limit) {
    if (!L.no_clip && L.col_left + w > L.right_limit) refuse_too_narrow_column();
    // new_line may end the page as well as the line, hence the start_page before the position is
    // worked out afresh from the new column.
    if (settings.wrap && !L.no_clip) {
      new_line();
      counters.wrapped++;
      if (!L.page_open) start_page();
      new_x = L.pend_x + w;
    }
    if (new_x > L.right_limit && !L.no_clip) {
      if (!settings.wrap) counters.omitted_long++;
      L.pend_x = new_x;
      return;
    }
  }
  move_to_pending();
  open_string();
  put_string_char(c);
  L.cur_x = L.pend_x = new_x;
  L.cur_y = L.pend_y;
}

void place_header_text(const std::string& text) {
  int saved_col = L.out_col;
  L.no_clip = true;
  for (unsigned char c : text)
    if (c >= 32 && c <= 127) put_char(c);
  L.no_clip = false;
  L.out_col = saved_col;
}

void write_gaudy_header() {
  const PaperSize& P = paper();
  long left, box_y, box_w, length;
  // Letter upright gives left 360, box_y 15840 - 1080 = 14760 as its top margin of 160 is under
  // 360, and box_w 11860 - 360 = 11500 as its right margin of 380 is not. Landscape swaps the
  // axes.
  if (!settings.landscape) {
    left = std::max(P.llx, 360L);
    box_y = P.height - P.ury < 360 ? P.height - 1080 : P.ury - 720;
    box_w = P.width - P.urx < 360 ? P.width - (left + 360) : P.urx - left;
    length = P.width;
  } else {
    left = std::max(P.lly, 360L);
    box_y = P.width - P.urx < 360 ? P.width - 1080 : P.urx - 720;
    box_w = P.height - P.ury < 360 ? P.height - (left + 360) : P.ury - left;
    length = P.height;
  }
  L.page_in_file++;
  putc_unlocked('(', out);
  write_ps_string_text(out, settings.header_text.text);
  fputs(")(", out);
  write_ps_string_text(out, settings.title.text);
  fputs(")[", out);
  if (L.date_is_ps) {
    fputs(L.date.c_str(), out);
  } else {
    std::string d = L.date;
    if (!d.empty() && d.back() == '\n') d.pop_back();
    putc_unlocked('(', out);
    write_ps_string_text(out, d);
    putc_unlocked(')', out);
  }
  fprintf(out, "](%d) %ld %ld %ld ", L.page_in_file, left, box_y, box_w);
  fprintf(out, "%ld ", length);
  fputs("Gaudy\n", out);
  L.cur_x = L.cur_y = 0;
}

void write_plain_header() {
  select_font(1);
  // The header starts at the current point, so put_char would write no move; the coordinates are
  // written by hand and the first string is closed with B.
  fprintf(out, "%ld %ld ", L.cur_x, L.cur_y);
  L.pending_op = 'B';
  if (settings.header_text.set) {
    place_header_text(settings.header_text.text);
  } else {
    L.page_in_file++;
    std::string line = settings.title.set ? settings.title.text : std::string(14, ' ');
    line += "        " + L.date + "        " + std::to_string(L.page_in_file);
    place_header_text(line);
  }
  if (L.string_open) {
    close_string();
  } else {
    // An empty header (or one of bytes that are never placed) still uses up
    // the coordinates written above.
    fputs("()B\n", out);
    L.pending_op = 'S';
  }
}

// Sets the limits for the first column; next_column does it for later ones. Upright Letter with
// one column starts at 900, since llx 360 is below min_left, and ends at min(11860, 11808) =
// 11808; with two columns the first ends at 6120 - 86.4, cut to 6033. In landscape the text's x
// axis runs along the paper's height, so lly and ury bound the lines.
void set_page_frame() {
  const PaperSize& P = paper();
  const int hlh = metrics.header_line_height;
  const int cols = settings.columns;
  if (settings.landscape) {
    fprintf(out, "%ld Landscape\n", -P.width);
    L.pend_x = L.col_left = P.lly;
    L.min_left = 360;
    L.line_base = L.pend_y = P.urx - (3 * hlh) / 2;
    L.right_limit = cols > 1 ? static_cast<long>(P.height / cols - 86.4)
                             : std::min(P.ury, P.height - 432);
    L.bottom_limit = std::max(P.llx, 360L);
    L.top_limit = P.width - L.bottom_limit - (3 * hlh) / 2;
  } else {
    L.pend_x = L.col_left = P.llx;
    L.min_left = cols == 1 ? 900 : 432;
    L.line_base = L.pend_y = P.ury - hlh;
    L.right_limit = cols > 1 ? static_cast<long>(P.width / cols - 86.4)
                             : std::min(P.urx, P.width - 432);
    L.bottom_limit = std::max(P.lly, 360L);
    L.top_limit = P.height - L.bottom_limit - hlh;
  }
  if (L.col_left < L.min_left) L.col_left = L.pend_x = L.min_left;
  if (L.line_base > L.top_limit) L.line_base = L.pend_y = L.top_limit;
}

void start_page() {
  // write_plain_header switches to slot 1, so the font in force, perhaps one picked by an escape,
  // is selected again at the end.
  int remembered = L.cur_font;
  counters.pages++;
  fprintf(out, "%%%%Page: ? %d\nStartPage\n", counters.pages);
  L.cur_x = L.cur_y = -1;
  L.string_open = false;
  L.ff_pending = false;
  L.page_open = true;
  L.column = 1;
  set_page_frame();
  L.pending_op = 'S';
  L.cur_x = L.pend_x;
  L.cur_y = L.pend_y;
  if (!has_header()) {
    L.cur_x = L.cur_y = 0;
  } else if (settings.gaudy) {
    write_gaudy_header();
  } else {
    write_plain_header();
  }
  if (has_header()) {
    L.line_base += (settings.gaudy ? 4 : 2) * metrics.line_advance;
    L.pend_y = L.line_base;
    L.pend_x = L.col_left;
  }
  // Every line would lie below the page: its text would be lost.
  if (L.line_base < L.bottom_limit) fail(1, "%s: no line of text fits on the page\n", settings.prog);
  // When not set beforehand, this is worked out on the first page and kept for the job. With
  // line_base 14000, bottom_limit 360 and a line height of 220 it is 13640 / 220 = 62.
  if (settings.lines_per_page <= 0)
    settings.lines_per_page =
        static_cast<int>((L.line_base - L.bottom_limit) / metrics.body_line_height);
  L.lines_left = settings.lines_per_page;
  select_font(remembered);
}

void end_page() {
  close_string();
  if (L.page_open) fputs("EndPage\n", out);
  L.page_open = false;
}

// On the last column this only closes the page; the next one opens when something needs it, so a
// file whose final line fills the page leaves no blank one behind. Column 2 of 3 on upright Letter
// runs from 4080 + 86.4, cut to 4166, to 8160 - 86.4, cut to 8073.
void next_column() {
  const PaperSize& P = paper();
  const int cols = settings.columns;
  if (cols > 1 && L.column < cols) {
    const int k = L.column;
    const int hlh = metrics.header_line_height;
    const long length = settings.landscape ? P.height : P.width;
    L.line_base = settings.landscape ? P.urx - (3 * hlh) / 2 : P.ury - hlh;
    L.col_left = L.pend_x = L.min_left = static_cast<long>(k * length / cols + 86.4);
    L.column = k + 1;
    if (L.column < cols)
      L.right_limit = static_cast<long>((k + 1) * length / cols - 86.4);
    else
      L.right_limit = settings.landscape ? std::min(P.ury, P.height - 432)
                                         : std::min(P.urx, P.width - 432);
    if (L.line_base > L.top_limit) L.line_base = L.top_limit;
    if (has_header()) L.line_base += (settings.gaudy ? 4 : 2) * metrics.line_advance;
    L.pend_y = L.line_base;
  } else {
    end_page();
  }
  L.lines_left = settings.lines_per_page;
}

void new_line() {
  if (!L.page_open) start_page();
  L.line_base += metrics.line_advance;
  L.pend_y = L.line_base;
  L.pend_x = L.col_left;
  if (L.line_base < L.bottom_limit || --L.lines_left <= 0) next_column();
  L.out_col = 1;
}

// Ends a long output line; the next character placed starts with an
// absolute move (and none is written if no character follows).
void split_long_string() {
  close_string();
  // Both have to be set: with one still equal, move_to_pending would subtract kNowhere from the
  // other and overflow.
  L.cur_x = L.cur_y = kNowhere;
  L.out_col = 1;
}

void skip_rest_of_line(FILE* in) {
  int c;
  do c = getc_unlocked(in);
  while (c != EOF && c != '\n');
}

// Reads the text of an escape line: the rest of the input line, at most max
// bytes with its line end included when that fits. The rest of a longer
// line is dropped, so none of it turns into body text.
std::string read_escape_text(FILE* in, size_t max) {
  std::string s;
  int c;
  while (s.size() < max && (c = getc_unlocked(in)) != EOF) {
    s += static_cast<char>(c);
    if (c == '\n') return s;
  }
  // This also eats a line end that comes right after max bytes, so the escape line leaves no line
  // feed for the body.
  if (s.size() == max) skip_rest_of_line(in);
  return s;
}

std::string without_line_end(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void select_font_escape(FILE* in) {
  int letter = getc_unlocked(in);
  if (letter == EOF) return;
  if (letter < 'a' || letter > 'z')
    fail(1, "%s: bad font code in file: '%c'\n", settings.prog, letter);
  int slot = settings.designator[letter - 'a'];
  if (slot < 0) fail(1, "%s: font '%c' not defined\n", settings.prog, letter);
  select_font(slot);
  // Shuts the fast path for the rest of the file, because it measures with file_font rather than
  // cur_font.
  L.font_escape_seen = true;
}

void handle_escape(FILE* in) {
  int d = getc_unlocked(in);
  switch (d) {
    case '7':
      L.line_base -= metrics.line_advance;
      L.pend_y = L.line_base;
      L.pend_x = L.col_left;
      break;
    case '8':
      L.pend_y -= metrics.line_advance / 2;
      break;
    case '9':
      L.pend_y += metrics.line_advance / 2;
      break;
    case 'D':
      L.date = read_escape_text(in, 26);
      L.date_is_ps = false;
      break;
    case 'F':
      select_font_escape(in);
      break;
    case 'H':
      settings.title.assign(without_line_end(read_escape_text(in, 99)));
      end_page();
      L.page_in_file = 0;
      break;
    case 'U':
      settings.header_text.assign(without_line_end(read_escape_text(in, 99)));
      break;
    default:
      break;
  }
}

void handle_tab() {
  if (!L.page_open) start_page();
  // Columns count from 1 with stops at 9, 17, 25: out_col 5 becomes 9, and 9 becomes 17. The
  // offset for 9 is one tab_stop_width.
  L.out_col = ((L.out_col - 1) / 8 * 8) + 9;
  long offset;
  if (__builtin_mul_overflow(static_cast<long>((L.out_col - 1) / 8), metrics.tab_stop_width, &offset))
    offset = LONG_MAX / 2;
  long target = L.col_left + offset;
  if (L.pend_x > target) {
    counters.tab_overlaps++;
    L.pend_x += settings.fonts[L.file_font].widths[int{'0'}];
  } else {
    L.pend_x = target;
  }
}

void handle_form_feed() {
  // ff_pending is set at the start of a file and after a form feed, and start_page clears it. So
  // two form feeds in a row give a blank page in one column, while one that follows a page closed
  // by its last line adds none.
  if (!L.page_open && L.ff_pending) start_page();
  next_column();
  L.ff_pending = true;
  L.out_col = 1;
}

const char* input_name() {
  return settings.file_name.set && !settings.file_name.text.empty()
             ? settings.file_name.text.c_str()
             : "(stdin)";
}

void write_for_line() {
  struct passwd* pw = getpwuid(getuid());
  if (!pw) return;
  char host[64] = {0};
  gethostname(host, 41);
  host[40] = 0;
  fprintf(out, "%%%%For: %s:%s (%s)\n", comment_text(host).c_str(),
          comment_text(pw->pw_name).c_str(), comment_text(pw->pw_gecos ? pw->pw_gecos : "").c_str());
}

void write_fonts_needed() {
  fputs("%%DocumentNeededResources: font", out);
  for (int slot = settings.font_count - 1; slot >= 0; slot--)
    fprintf(out, " %s", settings.fonts[slot].name.c_str());
  // A continuation line of a resource list names its resource type again.
  if (settings.gaudy) fputs("\n%%+ font Times-Roman Times-Bold Helvetica-Bold", out);
  fputs("\n", out);
}

void write_prologue() {
  fputs("%%BeginProlog\n", out);
  std::string path = join_path(settings.lib_dir, "/quillset.pro", 256);
  if (copy_file_to_stream(path, out) != 0)
    fail(1, "%s: trouble copying prolog file\n", settings.prog);
  fputs("%%EndProlog\n", out);
}

void write_setup() {
  fputs("%%BeginSetup\n", out);
  for (int slot = settings.font_count - 1; slot >= 0; slot--) {
    const FontSlot& f = settings.fonts[slot];
    fprintf(out, "%%%%IncludeResource: font %s\n", f.name.c_str());
    // 20 * size matches the twentieths of a point used for positions: 10 points become 200.000.
    // Slots go down to 0, so slot 0 lies just under the count on the stack when SetUpFonts runs.
    fprintf(out, "%d %10.3f /%s\n", slot, 20 * f.size, f.name.c_str());
  }
  fprintf(out, "%d SetUpFonts\n", settings.font_count);
  if (settings.gaudy) fprintf(out, "%d InitGaudy\n", settings.columns);
  if (settings.prefeed) fputs("true DoPreFeed\n", out);
  FILE* ppd = open_printer_description();
  apply_feature_requests(ppd, out);
  // Checked only after the feature requests, because the printer description may supply the size
  // of a paper the table lacks; set_page_frame relies on it from the first page on.
  const PaperSize& P = paper();
  if (P.width <= 0 || P.height <= 0)
    fail(1, "%s: unknown paper size %s: no printer description gives its dimensions\n",
         settings.prog, settings.paper_name.c_str());
  fputs("%%EndSetup\n", out);
}

void write_document_start() {
  time_t now = time(nullptr);
  fputs("%!PS-Adobe-3.0\n", out);
  fputs("%%Creator: quillset\n", out);
  write_for_line();
  fprintf(out, "%%%%Title: %s\n",
          settings.file_name.set ? comment_text(settings.file_name.text).c_str() : "stdin");
  fprintf(out, "%%%%CreationDate: %s", ctime(&now));
  write_fonts_needed();
  fputs("%%Pages: (atend)\n", out);
  write_prologue();
  write_setup();
  job.prolog_written = true;
}

// Whether byte c may take the fast path: a simple character at the current
// point, on an open page, that fits the line.
inline bool fast_path_open(int c) {
  // These are the tests place_simple_run makes itself, so a yes here means it takes at least one
  // byte and the loop in process_file moves on.
  if (!metrics.simple[L.file_font][c] || L.font_escape_seen || !L.page_open) return false;
  if (L.pend_x != L.cur_x || L.pend_y != L.cur_y || L.out_col > kMaxVisible) return false;
  return L.pend_x + settings.fonts[L.file_font].widths[c] <= L.right_limit;
}

// Writes simple characters straight into the open string, starting with c,
// for as long as they fit; answers the first byte it did not take (or EOF).
// The position lives in locals here, so the loop costs a table look-up and
// an add per byte.
int place_simple_run(FILE* in, int c) {
  const unsigned char* simple = metrics.simple[L.file_font];
  const int* widths = settings.fonts[L.file_font].widths;
  const long limit = L.right_limit;
  long x = L.pend_x;
  int col = L.out_col;
  FILE* const o = out;
  open_string();
  do {
    long next = x + widths[c];
    if (!simple[c] || col > kMaxVisible || next > limit) break;
    putc_unlocked(c, o);
    x = next;
    col++;
    c = getc_unlocked(in);
  } while (c != EOF);
  L.pend_x = L.cur_x = x;
  L.out_col = col;
  return c;
}

}  // namespace

void write_ps_string_text(FILE* f, const std::string& text) {
  FILE* saved = out;
  out = f;
  for (unsigned char c : text) put_string_char(c);
  out = saved;
}

int copy_file_to_stream(const std::string& path, FILE* dest) {
  FILE* in = open_nonempty_regular_file(path);
  if (!in) return -1;
  char buf[8192];
  size_t n;
  int result = 0;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
    if (fwrite(buf, 1, n, dest) != n) {
      result = -2;
      break;
    }
  }
  if (result == 0 && ferror(in)) {
    perror("copyfile");
    result = -1;
  }
  fclose(in);
  return result;
}

void set_date_string(time_t when) {
  struct tm* t = localtime(&when);
  char buf[64];
  if (settings.gaudy) {
    snprintf(buf, sizeof buf, "(%02d/%02d/%02d)(%02d:%02d:%02d)", t->tm_year % 100,
             t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
    L.date_is_ps = true;
  } else {
    snprintf(buf, sizeof buf, "%.24s", asctime(t));
    L.date_is_ps = false;
  }
  L.date = buf;
}

void process_file(FILE* in) {
  L.out_col = 1;
  L.file_font = L.cur_font;
  if (!job.output_opened) {
    // The order matters: write_document_start writes to out, and the metrics have to be loaded
    // before the first page.
    open_output();
    out = job.out;
    load_font_metrics();
    write_document_start();
  }
  L.page_in_file = 0;
  L.ff_pending = true;
  L.page_open = false;
  L.font_escape_seen = false;
  int non_text = 0;
  bool any = false;
  int c = getc_unlocked(in);
  for (; c != EOF; c = getc_unlocked(in)) {
    any = true;
    while (c != EOF && fast_path_open(c)) c = place_simple_run(in, c);
    if (c == EOF) break;
    if (c >= 128 && !settings.accept_binary) {
      // Up to 21 such bytes per file are dropped; the 22nd stops the job.
      if (non_text == kMaxNonText)
        fail(1, "%s: \"%s\" not a text file? Try -g.\n", settings.prog, input_name());
      non_text++;
      continue;
    }
    if (c >= 32) {
      if (!L.page_open) start_page();
      if (L.out_col > kMaxVisible) split_long_string();
      put_char(c);
      L.out_col++;
      continue;
    }
    switch (c) {
      case 8:
        L.pend_x -= metrics.space_width;
        L.out_col--;
        break;
      case 9:
        handle_tab();
        break;
      case 10:
        new_line();
        break;
      case 12:
        handle_form_feed();
        break;
      case 13:
        // Back to the start of the same line, so what follows prints over it; half-line shifts are
        // undone too.
        L.pend_y = L.line_base;
        L.pend_x = L.col_left;
        break;
      case 27:
        handle_escape(in);
        break;
      default:
        if (!L.page_open) start_page();
        put_char(c);
        L.out_col++;
        break;
    }
  }
  if (ferror(in)) {
    int e = errno;
    fail(1, "%s: can't read %s: %s\n", settings.prog, input_name(), strerror(e));
  }
  if (!any) fail(1, "quillset: null input.\n");
  end_page();
  // The first write error is kept while its errno is known; finish_output reports it in preference
  // to later ones.
  if (fflush(out) != 0 && !job.write_errno) job.write_errno = errno;
}

void write_trailer() {
  fputs("%%Trailer\n", out);
  if (settings.prefeed) fputs("false DoPreFeed\n", out);
  fputs("end\n", out);
  fprintf(out, "%%%%Pages: %d\n", counters.pages);
}

}  // namespace qs
