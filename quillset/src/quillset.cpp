// quillset: formats text files (or standard input) into one PostScript job
// and hands it to the spooler or leaves it in a file.
#include <getopt.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kx/KXDefaults.h"
#include "quillset/src/font_metrics.h"
#include "quillset/src/host_layer.h"
#include "quillset/src/job_output.h"
#include "quillset/src/page_output.h"
#include "quillset/src/settings.h"

using namespace qs;

namespace {

// The leading '+' makes GNU getopt stop at the first operand, so all words after the first file
// name are taken as file names, even those starting with '-'.
const char kOptions[] = "+12v:gGBlL:coqrRkKf:F:b:p:s:J:C:P:#:mhT:S:";

[[noreturn]] void usage() {
  fputs("Usage: quillset ", stderr);
  fputs("[-Pprinter][-Cclass][-Jjob][-m][-#copies] ", stderr);
  fputs("[-c][-G][-g][-B][-l][-Llines][-o][-q][-r][-R][-X]", stderr);
  fputs("[-ffont][-Fheaderfont][-bheader][-pfile][-ssize]", stderr);
  fputs("[-Sfeature=value][-Ttabsize][-h][-1][-2][-vcols]\n", stderr);
  exit(0);
}

// Uses _exit because exit would run exit handlers and flush stdio buffers in the middle of
// whatever the signal interrupted.
void on_signal(int) {
  remove_temp_output();
  _exit(1);
}

// A job started with interrupts ignored (in the background) keeps ignoring
// the keyboard's signals, but terminate always cleans up: otherwise only
// SIGKILL could stop it, leaving the job file behind.
void install_signal_handlers() {
  // signal answers the previous setting, so the handler has to be installed to learn whether
  // interrupts were ignored; in that case SIG_IGN is put back. SIGQUIT and SIGHUP follow what was
  // found for SIGINT.
  if (signal(SIGINT, on_signal) == SIG_IGN) {
    for (int s : {SIGINT, SIGQUIT, SIGHUP}) signal(s, SIG_IGN);
  } else {
    for (int s : {SIGQUIT, SIGHUP}) signal(s, on_signal);
  }
  signal(SIGTERM, on_signal);
}

// Runs before the options are parsed, so these values are starting points that options replace.
// The registered lists end with a null pair.
void read_user_defaults() {
  static const KXDefault system_defaults[] = {{"Printer", "Local_Printer"}, {nullptr, nullptr}};
  static const KXDefault global_defaults[] = {
      {"KXPaperType", "Letter"}, {"KXTabWidth", "8"}, {nullptr, nullptr}};
  KXRegisterDefaults("System", system_defaults);
  KXRegisterDefaults("GLOBAL", global_defaults);
  const char* printer = KXGetDefaultValue("System", "Printer");
  // An empty name leaves printer_known off, and then no description is looked for.
  if (printer && *printer) {
    settings.printer_name = printer;
    settings.printer_known = true;
  }
  if (const char* paper = KXGetDefaultValue("GLOBAL", "KXPaperType")) {
    settings.paper = paper_index(paper);
    settings.paper_name = paper;
  }
  if (const char* tab = KXGetDefaultValue("GLOBAL", "KXTabWidth")) settings.tab_size = atoi(tab);
}

// A variable that is set but empty counts as unset.
std::string nonempty_env(const char* name, const std::string& fallback) {
  const char* v = getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The library directory: PSLIBDIR, else the fixed one when it holds the
// prologue, else the installation's data folder.
std::string library_directory() {
  const char* v = getenv("PSLIBDIR");
  if (v && *v) return v;
  std::string fixed = rooted("/usr/lib/glyphane/");
  if (file_exists(fixed + "/quillset.pro")) return fixed;
  std::string data = install_data_dir();
  // When the prologue is in neither place that was tried, the fixed directory is still the answer,
  // so the result is not empty.
  return data.empty() ? fixed : data;
}

// A designator holds the index of its letter's font, or -1 while the letter has none. 'r' and 'h'
// get slots 0 and 1 here, before parsing, because the -f and -F options write into them.
void define_standard_fonts() {
  for (int& d : settings.designator) d = -1;
  settings.fonts[0].name = "Courier";
  settings.fonts[0].size = 10;
  settings.fonts[1].name = "Courier-Bold";
  settings.fonts[1].size = 10;
  settings.font_count = 2;
  settings.designator['r' - 'a'] = 0;
  settings.designator['h' - 'a'] = 1;
}

// Splits the value of QUILLSET into words; a word may be quoted with '"' or '\''.
std::vector<std::string> environment_words(const char* value) {
  // A quote counts only at the start of a word: [-f Courier "-bMy title"] gives three words, but
  // [-b"a b"] splits into [-b"a] and [b"]. A quote that is not closed takes the rest of the text,
  // and an empty pair gives an empty word.
  std::vector<std::string> words;
  const char* p = value;
  for (;;) {
    while (*p == ' ') p++;
    if (!*p) break;
    char terminator = ' ';
    if (*p == '"' || *p == '\'') terminator = *p++;
    const char* start = p;
    while (*p && *p != terminator) p++;
    words.emplace_back(start, p);
    // Steps over the blank or closing quote, but not over the end of the text.
    if (*p) p++;
  }
  return words;
}

// Checks the room before taking a slot. The limit of 49 characters for a key includes its leading
// '*'.
void add_request(const std::string& key, const std::string& value) {
  if (settings.request_count >= kMaxRequests)
    fail(1, "%s: too many feature requests (at most %d)\n", settings.prog, kMaxRequests);
  if (key.size() > 49 || value.size() > 49)
    fail(1, "%s: feature request too long: %s %s\n", settings.prog, key.c_str(), value.c_str());
  FeatureRequest& r = settings.requests[settings.request_count++];
  r.key = key;
  r.value = value;
}

// Without a designator the font becomes the 'r' font. With "-f-tTimes12" the letter 't' takes the
// next free slot, 2 if no other letter was added before, and "Times12" is parsed into it. Naming
// the same letter again reuses its slot.
void font_option(const char* arg) {
  if (arg[0] != '-') {
    parse_font_spec(arg, settings.designator['r' - 'a']);
    return;
  }
  char d = arg[1];
  if (d < 'a' || d > 'z') fail(1, "%s: '%c' isn't a valid font designator.\n", settings.prog, d);
  // A reference, so that giving a new slot below also records it for the letter.
  int& slot = settings.designator[d - 'a'];
  if (slot < 0) {
    if (settings.font_count >= kMaxFonts)
      fail(1, "%s: too many fonts (at most %d)\n", settings.prog, kMaxFonts);
    slot = settings.font_count++;
  }
  parse_font_spec(arg + 2, slot);
}

// The first letter is raised because paper_index and the feature lookup compare names exactly:
// "a4" becomes "A4". The size is kept both as a layout setting and as a feature request, so that
// the printer is asked for the same paper.
void paper_option(const char* arg) {
  std::string size = arg;
  if (!size.empty() && islower(static_cast<unsigned char>(size[0])))
    size[0] = static_cast<char>(toupper(static_cast<unsigned char>(size[0])));
  add_request("*PageSize", size);
  settings.paper = paper_index(size.c_str());
  settings.paper_name = size;
}

// Splits at the first '=': "Duplex=None" becomes key "*Duplex" with value "None". Without '=' the
// value is "True".
void feature_option(const char* arg) {
  const char* eq = strchr(arg, '=');
  std::string key = "*";
  key.append(arg, eq ? static_cast<size_t>(eq - arg) : strlen(arg));
  add_request(key, eq ? eq + 1 : "True");
}

// Text that is no number gives 0 from atoi and so ends up as one column.
int columns_from(const char* arg) {
  int n = atoi(arg);
  return n < 1 ? 1 : n;
}

// Options take effect in the order given, so a later one replaces an earlier one. For example
// "-L60 -l" ends with 66 lines per page, but "-l -L60" ends with 60.
void apply_option(int opt, const char* arg) {
  switch (opt) {
    case '1': settings.columns = 1; break;
    case '2': settings.columns = 2; break;
    case 'v': settings.columns = columns_from(arg); break;
    case 'g': settings.accept_binary = true; break;
    case 'G':
      settings.gaudy = true;
      // Marks the texts as set although empty, which differs from not set. The test keeps a header
      // given earlier with -b, and a later -b still replaces the empty one.
      if (!settings.header_text.set) settings.header_text.assign("");
      if (!settings.title.set) settings.title.assign("");
      break;
    case 'B': settings.no_header = true; break;
    case 'l':
      settings.no_header = true;
      settings.lpr_mode = true;
      settings.lines_per_page = 66;
      break;
    case 'L': settings.lines_per_page = atoi(arg); break;
    case 'c': settings.wrap = false; break;
    case 'o': settings.report_missing = true; break;
    case 'q': settings.quiet = true; break;
    case 'r': settings.landscape = true; break;
    case 'R': settings.landscape = false; break;
    case 'k': settings.prefeed = true; break;
    case 'K': settings.prefeed = false; break;
    case 'f': font_option(arg); break;
    case 'F': parse_font_spec(arg, settings.designator['h' - 'a']); break;
    case 'b': settings.header_text.assign(arg); break;
    case 'p':
      if (strlen(arg) > static_cast<size_t>(kMaxOutputName))
        fail(1, "%s: output file name longer than %d characters\n", settings.prog,
             kMaxOutputName);
      settings.output_name.assign(arg);
      break;
    case 's': paper_option(arg); break;
    case 'S': feature_option(arg); break;
    case 'J': settings.job_name.assign(arg); break;
    case 'C': settings.job_class.assign(arg); break;
    case 'P':
      settings.printer_name = arg;
      settings.printer_known = true;
      break;
    case '#': settings.copies = arg; break;
    case 'm': settings.mail = true; break;
    case 'h': settings.no_banner = true; break;
    case 'T': settings.tab_size = atoi(arg); break;
    default: usage();
  }
}

// Parses the options; answers the index of the first file operand.
int parse_options(std::vector<char*>& argv) {
  // Silences getopt's own messages; the usage text is printed in their place.
  opterr = 0;
  optind = 1;
  // The vector ends with the null pointer getopt expects, which does not count as an argument.
  int argc = static_cast<int>(argv.size()) - 1;
  int opt;
  while ((opt = getopt(argc, argv.data(), kOptions)) != -1) {
    if (opt == '?' || opt == ':') usage();
    apply_option(opt, optarg);
  }
  return optind;
}

void format_file(const char* operand) {
  settings.file_name.assign(operand);
  settings.title.assign(operand);
  // Set before the file is opened: if no operand can be opened, main must not fall back to reading
  // standard input.
  job.file_seen = true;
  FILE* f = fopen(operand, "r");
  if (!f) {
    fprintf(stderr, "%s: can't open %s\n", settings.prog, operand);
    return;
  }
  struct stat st;
  bool examined = fstat(fileno(f), &st) == 0;
  if (examined && S_ISDIR(st.st_mode)) {
    // A folder opens for reading here but gives no text.
    fprintf(stderr, "%s: can't open %s\n", settings.prog, operand);
    fclose(f);
    return;
  }
  // The date is the file's last change, or the current time when that is not known.
  set_date_string(examined ? st.st_mtime : time(nullptr));
  process_file(f);
  fclose(f);
}

// Drops names left in the settings. In gaudy mode they are set but empty; otherwise they count as
// not set, and the spooler's job name becomes "stdin".
void format_standard_input() {
  if (settings.gaudy) {
    settings.file_name.assign("");
    settings.title.assign("");
  } else {
    settings.file_name.clear();
    settings.title.clear();
  }
  struct stat st;
  // Input redirected from a regular file has a useful change time; a pipe or terminal gets the
  // current time.
  bool regular = fstat(0, &st) == 0 && S_ISREG(st.st_mode);
  set_date_string(regular ? st.st_mtime : time(nullptr));
  process_file(stdin);
}

void report_statistics() {
  const char* p = settings.prog;
  if (counters.wrapped) fprintf(stderr, "%s: %d lines were wrapped because of length.\n", p, counters.wrapped);
  if (counters.omitted_long)
    fprintf(stderr, "%s: %d characters omitted because of long lines.\n", p, counters.omitted_long);
  if (counters.omitted_font)
    fprintf(stderr, "%s: %d characters omitted because of incomplete fonts.\n", p,
            counters.omitted_font);
  if (counters.tab_overlaps) {
    fprintf(stderr, "%s: %d tabs could overlap previous characters.\n", p, counters.tab_overlaps);
    fputs("Use '-T' to adjust the width of tabs.\n", stderr);
  }
}

// "[ N pages * M copies ] ", or nothing when no page was written; the line
// goes on with where the job went.
std::string page_count_text() {
  if (counters.pages == 0) return {};
  // Copies are kept as the text of the option and converted just to choose the ending: 3 pages
  // with copies "2" read "[ 3 pages * 2 copies ] ".
  bool several = atoi(settings.copies.c_str()) > 1;
  return "[ " + std::to_string(counters.pages) + " page" + (counters.pages > 1 ? "s" : "") +
         " * " + settings.copies + " cop" + (several ? "ies" : "y") + " ] ";
}

// Goes from the chosen name to the system default, then PRINTER, then the fixed name "PostScript".
std::string spool_printer() {
  if (!settings.printer_name.empty()) return settings.printer_name;
  const char* d = KXGetDefaultValue("System", "Printer");
  if (d && *d) return d;
  return nonempty_env("PRINTER", "PostScript");
}

// The first word is the program path, as argv[0] requires, and the job file comes last, after the
// options. Without -J the job is named after the last file formatted, since format_file overwrites
// file_name each time.
std::vector<std::string> spooler_words(const std::string& printer) {
  std::vector<std::string> words{settings.spooler};
  if (atoi(settings.copies.c_str()) > 1) words.push_back("-#" + settings.copies);
  words.push_back("-P" + printer);
  if (settings.job_class.set) words.push_back("-C" + settings.job_class.text);
  if (settings.job_name.set)
    words.push_back("-J" + settings.job_name.text);
  else
    words.push_back("-J" + (settings.file_name.set ? settings.file_name.text : "stdin"));
  if (settings.mail) words.push_back("-m");
  if (settings.no_banner) words.push_back("-h");
  words.push_back("-r");
  words.push_back(job.output_file);
  return words;
}

// Runs the spooler on the job file and waits for it. The job file goes
// either way; the report line only follows a spooler that succeeded.
void spool(const std::string& page_count) {
  std::string printer = spool_printer();
  std::vector<std::string> words = spooler_words(printer);
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until the spawn has been made.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  fflush(stderr);
  pid_t child;
  int e = posix_spawn(&child, settings.spooler.c_str(), nullptr, nullptr, argv.data(), environ);
  if (e != 0) fail(1, "%s: can't exec spooler: %s\n", settings.prog, strerror(e));
  int status;
  // A signal can interrupt the wait, so EINTR just waits again.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) fail(1, "%s: lost the spooler: %s\n", settings.prog, strerror(errno));
  // Done once the spooler has ended but before its status is checked, so that the failure exits
  // below leave no job file.
  remove_temp_output();
  if (WIFSIGNALED(status))
    fail(1, "%s: spooler ended by signal %d\n", settings.prog, WTERMSIG(status));
  if (WEXITSTATUS(status) != 0)
    fail(1, "%s: spooler failed with status %d\n", settings.prog, WEXITSTATUS(status));
  if (!settings.quiet) fprintf(stderr, "%sspooled to %s\n", page_count.c_str(), printer.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  settings.prog = argc > 0 && argv[0] ? argv[0] : "quillset";
  read_user_defaults();
  install_signal_handlers();
  define_standard_fonts();
  settings.spooler = rooted("/usr/ucb/lpr");
  settings.lib_dir = library_directory();
  settings.temp_dir = nonempty_env("PSTEMPDIR", "/tmp/");

  std::vector<std::string> extra;
  if (const char* env = getenv("QUILLSET")) extra = environment_words(env);
  // Counts the program name, the words from QUILLSET and the command line together, before the
  // vector is built.
  if (1 + extra.size() + (argc > 1 ? argc - 1 : 0) > static_cast<size_t>(kMaxArgs))
    fail(1, "%s: too many arguments (at most %d)\n", settings.prog, kMaxArgs);
  std::vector<char*> args{const_cast<char*>(settings.prog)};
  // Words from the environment come before the command line, so the command line wins where both
  // set the same thing. The vector extra must live as long as args and operands, which point into
  // it.
  for (std::string& w : extra) args.push_back(w.data());
  for (int i = 1; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  int first = parse_options(args);
  // Leaves off the null pointer at the end.
  const std::vector<const char*> operands(args.begin() + first, args.end() - 1);
  // Must come before the first file is formatted, since process_file opens the output on its first
  // call.
  refuse_output_over_input(operands);

  for (const char* operand : operands) format_file(operand);
  if (!job.file_seen) format_standard_input();

  // If no input got as far as opening the output, there is no trailer to write and nothing to
  // spool.
  if (job.prolog_written) {
    write_trailer();
    finish_output();
  }
  if (!settings.quiet) report_statistics();
  // Follows finish_output, because the spooler reads the job file by name.
  if (job.prolog_written) {
    const std::string page_count = page_count_text();
    if (!settings.output_name.set)
      spool(page_count);
    else if (!settings.quiet)
      fprintf(stderr, "%sleft in %s\n", page_count.c_str(), job.output_file.c_str());
  }
  return 0;
}
