// Path operations on strings and the user's identity. The text operations
// work on the string's characters; standardizing, resolving and completion
// reach the file system through the C library with the path's bytes in the
// default C-string encoding, never through a fixed-size buffer.
#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ondrel/collections/KRArray.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/strings/KRPathUtilities.h"
#include "ondrel/strings/KRStringPrivate.h"

using namespace kr_strings;

namespace {

using Text = std::u16string;
using Components = std::vector<Text>;

// Symbolic links followed in one resolution before it gives up (a cycle).
constexpr int kMaxLinksFollowed = 40;

// ------------------------------------------------------------ characters

Text text_of(id s) {
  // A nil string gives an empty text. Working on a private copy lets the functions below cut and
  // compare without sending messages to the string.
  Text out(s ? kr::length(s) : 0, u'\0');
  if (!out.empty()) kr::getCharacters_range_(s, reinterpret_cast<unichar *>(out.data()), KRMakeRange(0, unsigned(out.size())));
  return out;
}
id string_of(const Text &t) { return KRStringWithCharacters(reinterpret_cast<const unichar *>(t.data()), unsigned(t.size())); }
// Used where an operation changes nothing. Copying rather than answering the receiver keeps the
// result independent if the receiver is mutable.
id copy_of(id s) { return kr::autorelease(kr::copy(s)); }

bool starts_with(const Text &t, const Text &prefix) { return t.compare(0, prefix.size(), prefix) == 0; }
bool ends_with(const Text &t, char16_t c) { return !t.empty() && t.back() == c; }

// Removes a single slash, so "/" becomes empty; callers for which the root is special must test
// for it first.
Text without_final_slash(const Text &t) { return ends_with(t, u'/') ? t.substr(0, t.size() - 1) : t; }

// The bytes the C library sees; false when the path has no form in the
// default C-string encoding (or holds a zero character).
bool bytes_of(const Text &t, std::string &out) {
  out = path_of(string_of(t));
  // An empty result from path_of means failure unless the text was empty to begin with.
  return !out.empty() || t.empty();
}
Text text_of_bytes(const std::string &bytes) { return text_of(KRStringWithCStringLength(bytes.data(), unsigned(bytes.size()))); }

// ------------------------------------------------------------ components

Text extension_of(const Text &path) {
  // A final slash does not hide the extension: "a/b.txt/" gives "txt".
  Text p = without_final_slash(path);
  size_t dot = p.rfind(u'.');
  if (dot == Text::npos) return Text();
  size_t slash = p.rfind(u'/');
  // The dot must belong to the last component and must not begin it: "x.d/file" and "/x/.profile"
  // have no extension.
  if (slash != Text::npos && (slash > dot || dot == slash + 1)) return Text();
  return p.substr(dot + 1);
}

// "/a/b/" gives "b" and "a" gives "a". The root has no last component and gives an empty text.
Text last_component(const Text &path) {
  if (path == u"/") return Text();
  Text p = without_final_slash(path);
  size_t slash = p.rfind(u'/');
  return slash == Text::npos ? p : p.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and the root is its own parent. A single relative name gives
// an empty text, which callers take as the current folder.
Text deleting_last_component(const Text &path) {
  if (path == u"/") return path;
  Text p = without_final_slash(path);
  size_t slash = p.rfind(u'/');
  if (slash == Text::npos) return Text();
  if (slash == 0) return u"/";
  return p.substr(0, slash);
}

// Joins with exactly one slash where the two meet: "a/" and "/b" give "a/b", as "a" and "b" do. An
// empty path gives the component alone, so that it does not become absolute.
Text appending_component(const Text &path, const Text &component) {
  if (path.empty()) return component;
  Text out = path;
  bool slashAtEnd = ends_with(out, u'/'), slashAtStart = !component.empty() && component[0] == u'/';
  if (slashAtEnd && slashAtStart) out.pop_back();
  else if (!slashAtEnd && !slashAtStart) out.push_back(u'/');
  return out + component;
}

// Splits at every slash and keeps the empty pieces. With leading an extra empty part comes first,
// so "/a" becomes "", "", "a"; resolving_links strips these empty parts before it builds its
// result.
Components explode(const Text &path, bool leading) {
  Components parts;
  if (leading) parts.emplace_back();
  size_t start = 0;
  for (;;) {
    size_t slash = path.find(u'/', start);
    parts.push_back(path.substr(start, slash == Text::npos ? Text::npos : slash - start));
    if (slash == Text::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Joins the first n parts only, which lets resolving_links look at a path one component at a time.
// With leading a slash precedes the first part too.
Text implode(const Components &parts, size_t n, bool leading) {
  Text out;
  for (size_t i = 0; i < n; i++) {
    if (leading || i > 0) out.push_back(u'/');
    out += parts[i];
  }
  return out;
}

// Drops "." and empty components and folds "name/..". In an absolute
// path a leading ".." is dropped as well: the parent of "/" is "/".
void standardize_components(Components &parts, bool absolute) {
  // After an erase i stays where it is, since the next part has moved there. An empty part at
  // index 0 is kept, so the caller removes leading ones first.
  size_t i = 0;
  while (i < parts.size()) {
    const Text &c = parts[i];
    if (c == u".") {
      parts.erase(parts.begin() + long(i));
    } else if (c == u".." && i == 0 && absolute) {
      parts.erase(parts.begin());
    } else if (i > 0 && c == u".." && parts[i - 1] != u"..") {
      // Removes the name and the ".." after it, then steps back to the part that followed them: in
      // "a", "b", "..", "c" the scan goes on at "c", now index 1. A ".." behind another ".." is
      // kept, as a relative path may climb several levels.
      parts.erase(parts.begin() + long(i) - 1, parts.begin() + long(i) + 1);
      i--;
    } else if (i > 0 && c.empty()) {
      parts.erase(parts.begin() + long(i));
    } else {
      i++;
    }
  }
}

// ------------------------------------------------------------ the user

struct UserCache {
  id homeDirectory = nil;
  id userName = nil;
  // The value -2 means that no identity has been looked up yet.
  int lastKnownUid = -2;
};
// One cache for the whole process, built at the first call. It owns a reference to each string it
// holds.
UserCache &user_cache() {
  static UserCache cache;
  return cache;
}

// A variable that is unset or empty counts as missing. The string is retained because it outlives
// the autorelease pool of the call that reads it.
id retained_env(const char *name) {
  const char *value = getenv(name);
  return value && *value ? kr::retain(KRStringWithCString(value)) : nil;
}
// Takes over the caller's reference to value. Literal strings may be stored without a retain,
// since releasing them does nothing.
void replace_cached(id &slot, id value) {
  if (slot) kr::release(slot);
  slot = value;
}

void get_and_cache_user_info() {
  UserCache &c = user_cache();
  uid_t effective = geteuid();
  // The effective user counts unless it is root; then the real user does, so a program that runs
  // with root's rights for somebody finds that person's home.
  int identity = int(effective != 0 ? effective : getuid());
  // The environment comes first only on the first lookup, and only when both HOME and USER are
  // set; the identity is then recorded and the user database is not asked.
  if (c.lastKnownUid == -2 && !c.homeDirectory && !c.userName) {
    c.homeDirectory = retained_env("HOME");
    if (c.homeDirectory) {
      c.userName = retained_env("USER");
      if (c.userName) c.lastKnownUid = identity;
    }
  }
  // Reached when the environment was incomplete or the process has changed its identity since. Now
  // the user database comes first and the environment only fills in what it lacks.
  if (c.lastKnownUid != identity) {
    struct passwd *entry = getpwuid(uid_t(identity));
    id home = entry && entry->pw_dir ? kr::retain(KRStringWithCString(entry->pw_dir)) : retained_env("HOME");
    id name = entry && entry->pw_name ? kr::retain(KRStringWithCString(entry->pw_name)) : retained_env("USER");
    replace_cached(c.homeDirectory, home ? home : KRSTR("/"));
    replace_cached(c.userName, name ? name : KRSTR("nobody"));
    c.lastKnownUid = identity;
  }
  if (!c.homeDirectory) c.homeDirectory = KRSTR("/");
}

// The home of a user name in the text of a path; false for no such user.
bool home_of_user(const Text &name, Text &home) {
  id h = KRHomeDirectoryForUser(string_of(name));
  if (!h) return false;
  home = text_of(h);
  return true;
}

// Whether path lies in the folder home: the whole of it, or it followed by
// "/". A home of "/" (or nothing) contains everything and so says nothing.
bool is_under_home(const Text &path, const Text &home, Text &rest) {
  Text h = without_final_slash(home);
  // A home of "/" has become empty by now and is refused, otherwise every absolute path would be
  // abbreviated.
  if (h.empty() || !starts_with(path, h)) return false;
  // The prefix must end at a component border: "/home/user2" is not inside "/home/user".
  if (path.size() > h.size() && path[h.size()] != u'/') return false;
  // The rest is empty or starts with a slash, so callers can put it directly behind "~" or
  // "~name".
  rest = path.substr(h.size());
  return true;
}

// ------------------------------------------------------------ tilde

Text expanding_tilde(const Text &path) {
  if (path.empty() || path[0] != u'~') return path;
  size_t slash = path.find(u'/');
  // Takes the name between the tilde and the first slash: in "~root/x" the slash is at 5, so four
  // characters from 1 give "root". A bare "~" or "~/x" leaves the name empty and means the current
  // user.
  Text name = path.substr(1, slash == Text::npos ? Text::npos : slash - 1);
  Text home;
  if (name.empty()) home = text_of(KRHomeDirectory());
  else if (!home_of_user(name, home)) return path;
  Text out = slash == Text::npos ? home : home + path.substr(slash);
  // A home of "/" joined to "/x" would begin with two slashes.
  if (starts_with(out, u"//")) out.erase(0, 1);
  return out;
}

// "~user" for the first component of the path that names a user whose home
// holds the path.
bool abbreviate_for_components(const Text &path, Text &out) {
  Components parts = explode(path, !path.empty() && path[0] == u'/');
  for (const Text &name : parts) {
    Text home, rest;
    // Asks the user database once for each component until one names a user. Only that user is
    // considered: for "/home/build/src" with a user build at home in "/home/build", the result is
    // "~build/src".
    if (name.empty() || !home_of_user(name, home)) continue;
    if (!is_under_home(path, home, rest)) return false;
    out = u"~" + name + rest;
    return true;
  }
  return false;
}

Text abbreviating_tilde(const Text &path) {
  Text rest, out;
  // The current user's home is tried first, so a path inside it gets the plain "~" and not
  // "~name".
  if (is_under_home(path, text_of(KRHomeDirectory()), rest)) return u"~" + rest;
  if (abbreviate_for_components(path, out)) return out;
  return path;
}

// ------------------------------------------------------------ the file system

enum class LinkRead { ok, notALink, missing, unreadable };

// What lstat and readlink say of a path; the whole target, however long.
LinkRead read_link(const Text &path, Text &target) {
  std::string bytes;
  struct stat st;
  // A path without a form in the default encoding cannot be handed to the C library and counts as
  // missing.
  if (!bytes_of(path, bytes) || lstat(bytes.c_str(), &st) != 0) return LinkRead::missing;
  if (!S_ISLNK(st.st_mode)) return LinkRead::notALink;
  // The two extra bytes leave the buffer larger than the target, which the test in the loop relies
  // on. A reported size of 0 still gives a buffer that can grow.
  std::string buffer(size_t(st.st_size) + 2, '\0');
  for (;;) {
    ssize_t n = readlink(bytes.c_str(), buffer.data(), buffer.size());
    if (n < 0) return LinkRead::unreadable;
    // readlink neither ends the target with a zero byte nor says that it cut it short. Only a
    // count below the buffer size proves that the whole target was read.
    if (size_t(n) < buffer.size()) {
      buffer.resize(size_t(n));
      break;
    }
    buffer.resize(buffer.size() * 2);  // the link grew since lstat
  }
  target = text_of_bytes(buffer);
  return LinkRead::ok;
}

// The outcomes stay apart because stringByResolvingSymlinksInPath answers an empty string for
// missing but nil for unreadable.
enum class Resolution { resolved, missing, unreadable };

Resolution resolving_links(const Text &path, Text &out) {
  bool leading = !path.empty() && path[0] == u'/';
  Components parts = explode(expanding_tilde(path), leading);
  // The first k parts form the prefix under examination. It grows by one part whenever it turns
  // out not to be a link.
  size_t k = 1;
  int followed = 0;
  for (;;) {
    Text p = implode(parts, k, leading);
    leading = !p.empty() && p[0] == u'/';
    Text target;
    switch (read_link(p, target)) {
      case LinkRead::missing: return Resolution::missing;
      case LinkRead::unreadable: return Resolution::unreadable;
      case LinkRead::ok: {
        // Counts across the whole path, not per component, so links that lead back to each other
        // end here.
        if (++followed > kMaxLinksFollowed) return Resolution::unreadable;
        Components pieces;
        if (!target.empty() && target[0] == u'/') {
          pieces = explode(target, true);
          // An absolute target replaces everything up to and including the link. The walk starts
          // again at the first part, because the target may pass through links of its own.
          parts.erase(parts.begin(), parts.begin() + long(k));
          parts.insert(parts.begin(), pieces.begin(), pieces.end());
          leading = true;
          k = 1;
        } else {
          pieces = explode(target, false);
          // A relative target takes the place of the link's own name only. k stays, so the first
          // piece of the target is examined next, in the same folder.
          parts.erase(parts.begin() + long(k) - 1);
          parts.insert(parts.begin() + long(k) - 1, pieces.begin(), pieces.end());
        }
        // Continues the outer loop, not the switch: the new prefix must be read before k may grow.
        continue;
      }
      case LinkRead::notALink: break;
    }
    if (k >= parts.size()) break;
    k++;
  }
  size_t empties = 0;
  while (empties < parts.size() && parts[empties].empty()) empties++;
  parts.erase(parts.begin(), parts.begin() + long(empties));
  // Folding "name/.." is right only now that the links are replaced. If "/tmp/l" links to
  // "/var/x", then "/tmp/l/.." is "/var" and not "/tmp".
  standardize_components(parts, leading);
  out = implode(parts, parts.size(), leading);
  return Resolution::resolved;
}

// ------------------------------------------------------------ standardizing

void replace_all(Text &s, const Text &target, const Text &replacement) {
  // Searches from the start after each replacement, so longer runs collapse as well: "a///b"
  // becomes "a//b", then "a/b". The replacement must not contain the target, or the loop would not
  // end.
  for (size_t at; (at = s.find(target)) != Text::npos;) s.replace(at, target.size(), replacement);
}

// The first "/.." that is a whole component.
size_t find_parent_step(const Text &s) {
  // A name that merely begins with two dots, as in "/..x", is passed over.
  for (size_t at = s.find(u"/.."); at != Text::npos; at = s.find(u"/..", at + 1))
    if (at + 3 == s.size() || s[at + 3] == u'/') return at;
  return Text::npos;
}

// The shorter path beneath "/private", when it names the same thing.
Text without_private(const Text &s) {
  if (s == u"/private") return u"/";
  if (s == u"/private/Net") return u"/Net";
  if (!starts_with(s, u"/private/")) return s;
  Text shorter = s.substr(8);
  std::string bytes;
  // Dropping eight characters leaves the slash behind "/private". The shorter form is taken only
  // if something exists there.
  return bytes_of(shorter, bytes) && access(bytes.c_str(), F_OK) == 0 ? shorter : s;
}

Text standardizing(const Text &path) {
  Text s = expanding_tilde(path);
  // Double slashes go first, so that "/.//" is also reduced completely by the "/./" step.
  replace_all(s, u"//", u"/");
  replace_all(s, u"/./", u"/");
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, u"/.") == 0) s.erase(s.size() - 2);
  // The root must leave here, as the next step would cut its only slash.
  if (s == u"/") return s;
  if (ends_with(s, u'/')) s.pop_back();
  if (starts_with(s, u"./")) s.erase(0, 2);
  // Only absolute paths have a known parent; a tilde left unexpanded is as
  // relative as any other name.
  if (!s.empty() && s[0] == u'/') {
    // Each round removes the first "/.." and the component before it. For "/a/b/../c" without
    // links, before is "/a/b", after is "/c" and the result "/a/c". The part before is resolved
    // first because the parent of a link is the parent of its target.
    for (size_t at; (at = find_parent_step(s)) != Text::npos;) {
      Text before = s.substr(0, at), after = s.substr(at + 3), resolved;
      // A part that cannot be resolved is taken as written rather than
      // dropped, so the result still names the same place.
      if (resolving_links(before, resolved) != Resolution::resolved || resolved.empty()) resolved = before;
      Text parent = deleting_last_component(resolved);
      if (parent.empty()) parent = u"/";
      // If the parent is the root, the slash that begins after is dropped, so "/a/../c" gives "/c"
      // and not "//c".
      s = ends_with(parent, u'/') && !after.empty() ? parent + after.substr(1) : parent + after;
    }
    if (s.empty()) s = u"/";
  }
  return without_private(s);
}

// ------------------------------------------------------------ completion

bool is_directory(const Text &folder, const Text &name) {
  std::string bytes;
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  return bytes_of(folder + u"/" + name, bytes) && stat(bytes.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool has_extension_in(id extensions, const Text &name) {
  id ext = string_of(extension_of(name));
  // The extensions are compared exactly and stand in the list without their dot.
  for (unsigned i = 0, n = kr::count(extensions); i < n; i++)
    if (kr::isEqualToString_(kr::objectAtIndex_(extensions, i), ext)) return true;
  return false;
}

// Gathers the candidates of one completion, from user names or from a folder. offer keeps the
// count and the common prefix, while the scanning function fills the list, because only it knows
// the form of an entry.
struct Completion {
  Text partial;
  unsigned options = 0;
  id list = nil;      // the match list being built, or nil
  id prefix = nil;    // the common prefix so far
  unsigned count = 0;

  // Counts a candidate that starts with the partial name; false once the
  // count can no longer change what is answered.
  bool offer(const Text &name) {
    // A name that does not match is no reason to stop, so the answer is true; the callers test for
    // a match again before they add to the list.
    if (!partial.empty() && !starts_with(name, partial)) return true;
    count++;
    id candidate = string_of(name);
    prefix = prefix ? kr::commonPrefixWithString_options_(prefix, candidate, options) : copy_of(candidate);
    // Without a list the scan can stop once the prefix has shrunk to what was typed. For "re", the
    // names "read" and "real" leave "rea"; "red" cuts it to "re" and ends the scan, so the count
    // may fall short of all matches.
    return list || kr::length(prefix) > partial.size();
  }
};

unsigned complete_user_names(Completion &c) {
  setpwent();
  for (struct passwd *entry; (entry = getpwent()) != nullptr;) {
    Text name = text_of(KRStringWithCString(entry->pw_name));
    if (!c.offer(name)) break;
    if (c.list && (c.partial.empty() || starts_with(name, c.partial))) {
      id entryPath = string_of(u"~" + name);
      // The user database can deliver a name more than once; the list shows it only once.
      if (kr::indexOfObject_(c.list, entryPath) == KRNotFound) kr::addObject_(c.list, entryPath);
    }
  }
  endpwent();
  return c.count;
}

bool complete_in_folder(Completion &c, const Text &folder, id filterTypes, DIR *dir) {
  bool filtered = filterTypes && kr::count(filterTypes) > 0;
  id folderString = string_of(folder);
  for (struct dirent *entry; (entry = readdir(dir)) != nullptr;) {
    Text name = text_of(KRStringWithCString(entry->d_name));
    bool matches = c.partial.empty() || starts_with(name, c.partial);
    // The extension matters only for names that match; the others count as wanted here and are
    // then ignored by offer.
    bool wanted = !filtered || !matches || has_extension_in(filterTypes, name);
    // A matching folder with another extension is still counted and shapes the common prefix,
    // since the file sought may lie inside it, but it is not listed. With the filter "txt" and
    // "no" typed, "notes.txt" is listed, a folder "nova" only counted and "note.c" skipped.
    if (matches && !wanted && !is_directory(folder, name)) continue;
    if (!c.offer(name)) break;
    if (c.list && matches && wanted)
      kr::addObject_(c.list, kr::stringByAppendingPathComponent_(folderString, string_of(name)));
  }
  return true;
}

// ------------------------------------------------------------ methods

id Path_pathExtension(id self, SEL) { return string_of(extension_of(text_of(self))); }
id Path_lastPathComponent(id self, SEL) { return string_of(last_component(text_of(self))); }
id Path_stringByDeletingPathExtension(id self, SEL) {
  Text t = text_of(self);
  if (extension_of(t).empty()) return copy_of(self);
  Text p = without_final_slash(t);
  // The extension is not empty here, so the last dot lies in the last component and the cut cannot
  // fall into a folder name.
  return string_of(p.substr(0, p.rfind(u'.')));
}
id Path_stringByAppendingPathExtension(id self, SEL, id extension) {
  return KRStringWithFormat(KRSTR("%@.%@"), self, extension);
}
id Path_stringByDeletingLastPathComponent(id self, SEL) { return string_of(deleting_last_component(text_of(self))); }
// An empty receiver gives a copy of the component; otherwise the result is a new mutable string
// with room for the joined text.
id Path_stringByAppendingPathComponent(id self, SEL, id component) {
  Text t = text_of(self);
  if (t.empty()) return copy_of(component);
  Text joined = appending_component(t, text_of(component));
  id m = kr::initWithCapacity_(kr::allocWithZone_(KR_CLASS(KRMutableString), kr::zone(self)), unsigned(joined.size()));
  kr::appendString_(m, string_of(joined));
  return kr::autorelease(m);
}
id Path_stringByExpandingTildeInPath(id self, SEL) {
  Text t = text_of(self);
  Text out = expanding_tilde(t);
  return out == t ? copy_of(self) : string_of(out);
}
id Path_stringByAbbreviatingWithTildeInPath(id self, SEL) {
  Text t = text_of(self);
  Text out = abbreviating_tilde(t);
  return out == t ? copy_of(self) : string_of(out);
}
id Path_stringByStandardizingPath(id self, SEL) { return string_of(standardizing(text_of(self))); }
// Answers an empty string if some part of the path does not exist, and nil if a link cannot be
// read or too many links follow one another.
id Path_stringByResolvingSymlinksInPath(id self, SEL) {
  Text out;
  switch (resolving_links(text_of(self), out)) {
    case Resolution::resolved: return string_of(out);
    case Resolution::missing: return string_of(Text());
    case Resolution::unreadable: break;
  }
  return nil;
}

unsigned Path_completePath(id self, SEL, id *completed, BOOL caseSensitive, id *matches, id filterTypes) {
  Text t = text_of(self);
  Completion c;
  c.options = caseSensitive ? 0u : unsigned(KRCaseInsensitiveSearch);
  // A tilde without any slash completes a user name; once there is a slash, the tilde part is
  // expanded and the rest completed as a file name.
  bool userMode = !t.empty() && t[0] == u'~' && t.find(u'/') == Text::npos;
  Text folder;
  DIR *dir = nullptr;
  if (userMode) {
    c.partial = t.substr(1);
  } else {
    // "src/" lists the whole folder, while "src/ma" looks in "src" for names that begin with "ma".
    if (ends_with(t, u'/')) folder = t;
    else c.partial = last_component(t), folder = deleting_last_component(t);
    folder = expanding_tilde(folder);
    std::string bytes;
    // An empty folder means the current one. If the folder cannot be opened, the answer is 0 and
    // the caller's variables are not touched.
    if (!bytes_of(folder.empty() ? Text(u".") : folder, bytes) || !(dir = opendir(bytes.c_str()))) return 0;
  }
  if (matches) c.list = kr::autorelease(kr::init(kr::alloc(KR_CLASS(KRMutableArray))));
  if (userMode) {
    complete_user_names(c);
  } else {
    complete_in_folder(c, folder, filterTypes, dir);
    closedir(dir);
  }
  // Without a match neither completed nor matches is written, so callers must look at the count
  // before they read them.
  if (!c.count) return 0;
  if (completed)
    *completed = userMode ? string_of(u"~" + text_of(c.prefix))
                          : kr::stringByAppendingPathComponent_(string_of(folder), c.prefix);
  if (matches) *matches = c.list;
  return c.count;
}

}  // namespace

extern "C" {

// The string belongs to the cache, which may release it when the user identity changes; a caller
// that keeps it must retain it.
id KRHomeDirectory(void) {
  get_and_cache_user_info();
  return user_cache().homeDirectory;
}
id KRUserName(void) {
  get_and_cache_user_info();
  return user_cache().userName;
}
// Asks the user database each time and does not use the cache. An empty name, an unknown user and
// an entry without a folder all give nil.
id KRHomeDirectoryForUser(id name) {
  std::string bytes = path_of(name);
  if (bytes.empty()) return nil;
  struct passwd *entry = getpwnam(bytes.c_str());
  return entry && entry->pw_dir ? KRStringWithCString(entry->pw_dir) : nil;
}

}  // extern "C"

// The methods are added to KRString itself, so they work on every kind of string; that is why they
// read the receiver through text_of and not from its storage.
KR_DEFINE_CATEGORY(KRString, KRStringPathExtensions,
    KR_METHOD("pathExtension", Path_pathExtension),
    KR_METHOD("lastPathComponent", Path_lastPathComponent),
    KR_METHOD("stringByDeletingPathExtension", Path_stringByDeletingPathExtension),
    KR_METHOD("stringByAppendingPathExtension:", Path_stringByAppendingPathExtension),
    KR_METHOD("stringByDeletingLastPathComponent", Path_stringByDeletingLastPathComponent),
    KR_METHOD("stringByAppendingPathComponent:", Path_stringByAppendingPathComponent),
    KR_METHOD("stringByExpandingTildeInPath", Path_stringByExpandingTildeInPath),
    KR_METHOD("stringByAbbreviatingWithTildeInPath", Path_stringByAbbreviatingWithTildeInPath),
    KR_METHOD("stringByStandardizingPath", Path_stringByStandardizingPath),
    KR_METHOD("stringByResolvingSymlinksInPath", Path_stringByResolvingSymlinksInPath),
    KR_METHOD("completePathIntoString:caseSensitive:matchesIntoArray:filterTypes:", Path_completePath));
