// Property lists against JSON readers on the same tree: the text reader and
// writer against RapidJSON (2, 20 and 50 MB, to show the cost grows
// linearly) and against Python's json module; the serializer and
// deserializer against memcpy of the same bytes; and the installed
// `ondrel-plist check` against `python3 -m json.tool`, as whole processes.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "harness.h"
#include "ondrel/Ondrel.h"

namespace {

using kr::bench::Compare;
using kr::bench::DoNotOptimize;

// Byte i is (n * 31 + i * 7) & 0xFF, the same formula record_tree uses for its data, so both
// notations carry equal bytes; change the two together. For n = 1 the result starts with 1f26,
// from 31 and 38.
std::string hex16(unsigned n) {
  char out[40];
  // Size 3 is two digits and a terminator. Each step writes over the terminator of the one before,
  // and the last, at out[32], ends the string.
  for (int i = 0; i < 16; i++) snprintf(out + 2 * i, 3, "%02x", (n * 31 + i * 7) & 0xFF);
  return out;
}

// One record of the benchmark tree, in both notations: strings that need
// quotes and that do not, a short array, 16 bytes of data and a nested
// dictionary.
id record_tree(unsigned n) {
  char number[16], name[48];
  snprintf(number, sizeof number, "%u", n);
  snprintf(name, sizeof name, "record %u of the set", n);
  unsigned char bytes[16];
  for (int i = 0; i < 16; i++) bytes[i] = (unsigned char)((n * 31 + i * 7) & 0xFF);
  id tags[] = {KRSTR("alpha"), KRSTR("beta"), KRSTR("gamma delta")};
  id nestedKeys[] = {KRSTR("x"), KRSTR("y")};
  id nestedValues[] = {KRSTR("1"), KRStringWithCString(number)};
  id keys[] = {KRSTR("id"), KRSTR("name"), KRSTR("tags"), KRSTR("data"), KRSTR("nested")};
  id values[] = {KRStringWithCString(number), KRStringWithCString(name),
                 kr::autorelease(kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), tags, 3u)),
                 kr::dataWithBytes_length_(KR_CLASS(KRData), bytes, 16u),
                 kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), nestedValues, nestedKeys, 2u)};
  // The dictionary and its parts last until the enclosing pool is released, so a caller needs a
  // pool in place; sample() keeps the records by putting them in an array.
  return kr::dictionaryWithObjects_forKeys_count_(KR_CLASS(KRDictionary), values, keys, 5u);
}

// Has to describe the same record as record_tree, key for key, or the two sides no longer read the
// same tree. Even with ten-digit numbers the record fits in the 256 bytes.
std::string record_json(unsigned n) {
  char text[256];
  snprintf(text, sizeof text,
           "{\"data\": \"%s\", \"id\": \"%u\", \"name\": \"record %u of the set\", "
           "\"nested\": {\"x\": \"1\", \"y\": \"%u\"}, \"tags\": [\"alpha\", \"beta\", \"gamma delta\"]}",
           hex16(n).c_str(), n, n, n);
  return text;
}

// The tree of enough records for about `megabytes` of text, its text form
// and its JSON form.
struct Sample {
  // An owned reference that no destructor releases: whoever calls sample() releases it after the
  // last run that uses it.
  id tree = nil;
  std::string text, json;
};
// The size is measured on the JSON, not on the property list text. The loop stops at the first
// record that reaches the target, so the JSON passes it by about one record at most; for megabytes
// = 2 the target is 2 << 20 = 2097152 bytes.
Sample sample(unsigned megabytes) {
  Sample s;
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  // These pointers own nothing. They stay valid because the pool is released after the array has
  // taken the records.
  std::vector<id> records;
  s.json = "[";
  size_t target = size_t(megabytes) << 20;
  for (unsigned n = 0; s.json.size() < target; n++) {
    records.push_back(record_tree(n));
    s.json += (n ? ",\n" : "") + record_json(n);
  }
  s.json += "]";
  // An array from alloc and init belongs to this function and not to the pool, so it can be
  // returned after the pool is gone.
  s.tree = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), records.data(), unsigned(records.size()));
  id text = kr::description(s.tree);
  // Copies the characters while the pool still keeps the description alive.
  s.text.assign(kr::cString(text), kr::cStringLength(text));
  kr::release(pool);
  return s;
}

void compare_text(unsigned megabytes, int rounds) {
  Sample s = sample(megabytes);
  char name[64];
  snprintf(name, sizeof name, "read %u MB of text (%.1f MB JSON)", megabytes, s.json.size() / 1048576.0);
  Compare read(name, 1, rounds);
  read.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // The reader hands back an object the caller owns; releasing it inside the loop makes
      // freeing the tree part of the measured work, as on the peer's side.
      id tree = _KRNewPropertyListFromBytes(s.text.data(), unsigned(s.text.size()), nullptr, nullptr);
      DoNotOptimize(tree);
      kr::release(tree);
    }
  });
  read.peer("RapidJSON Document::Parse + free", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Declared inside the loop so that its destructor, which frees the arena, is measured too.
      rapidjson::Document d;
      d.Parse(s.json.c_str(), s.json.size());
      DoNotOptimize(d.IsArray());
    }
  });
  read.goal(2.0);
  read.why("every string, array, dictionary and data object is a counted object of the library, allocated "
           "and freed one by one, where RapidJSON puts values in one arena");
  read.run();

  snprintf(name, sizeof name, "write %u MB of text", megabytes);
  rapidjson::Document d;
  // Parsed once outside the measured work, so that the peer is charged for writing alone, just as
  // ours starts from a finished tree.
  d.Parse(s.json.c_str(), s.json.size());
  Compare write(name, 1, rounds);
  write.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // A pool for each pass frees that pass's text. Without it the texts, tens of megabytes each
      // for the larger samples, would pile up until the pool in main is released.
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      id text = kr::description(s.tree);
      DoNotOptimize(kr::cString(text));
      kr::release(pool);
    }
  });
  write.peer("RapidJSON Writer to a StringBuffer", [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      d.Accept(writer);
      DoNotOptimize(buffer.GetString());
    }
  });
  write.run();
  kr::release(s.tree);
}

// Returns the path of a new file holding the bytes, or an empty string if a step fails; the caller
// unlinks it. The suffix is added by renaming because mkstemp needs the six X's at the end of its
// template.
std::string temporary_file(const std::string &suffix, const std::string &bytes) {
  char path[] = "/tmp/bench-plist-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  // A short write counts as a failure, so a truncated file is never handed to a reader.
  bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  close(fd);
  std::string named = std::string(path) + suffix;
  if (!ok || rename(path, named.c_str()) != 0) return "";
  return named;
}

void compare_with_python(int rounds) {
  // Python is the peer of both comparisons here, so without it neither is run and no sample is
  // built.
  if (!kr::bench::peer_available("python3")) return;
  Sample s = sample(20);
  std::string json = temporary_file(".json", s.json);
  std::string plist = temporary_file(".plist", s.text);
  Compare read("read 20 MB of text vs Python json", 1, rounds);
  read.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      id tree = _KRNewPropertyListFromBytes(s.text.data(), unsigned(s.text.size()), nullptr, nullptr);
      DoNotOptimize(tree);
      kr::release(tree);
    }
  });
  // A whole process: its start-up and the file read (tens of
  // milliseconds) count on the peer's side.
  read.peer("python3 json.loads, whole process", kr::bench::process_work(
      {"python3", "-c", "import json,sys; json.loads(open(sys.argv[1], 'rb').read())", json}));
  read.run();

  std::string tool = kr::bench::installed_program("ondrel-plist");
  if (!tool.empty()) {
    // Both sides are processes here, so start-up and file reading weigh on each of them, unlike in
    // the comparison above.
    Compare check("ondrel-plist check 20 MB, whole process", 1, rounds);
    check.ours(kr::bench::process_work({tool, "check", plist}));
    check.peer("python3 -m json.tool on the JSON", kr::bench::process_work({"python3", "-m", "json.tool", json}));
    check.run();
  }
  unlink(json.c_str());
  unlink(plist.c_str());
  kr::release(s.tree);
}

// Serializing and deserializing against copying the serialized bytes.
void compare_serialization(const char *what, id tree, int rounds) {
  // Retained because the bytes serve as the source of the copy and the input of the deserializer
  // until the end of the function. The tree stays the caller's.
  id bytes = kr::retain(kr::serializePList_(KR_CLASS(KRSerializer), tree));
  unsigned length = kr::length(bytes);
  std::vector<char> copy(length);
  auto copy_work = [&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      memcpy(copy.data(), kr::bytes(bytes), length);
      // Makes the compiler treat the copied bytes as used; otherwise it could drop the memcpy.
      kr::bench::ClobberMemory();
    }
  };
  std::string name = std::string("serialize ") + what;
  Compare serialize(name, 1, rounds);
  serialize.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      // Results are autoreleased, so a pool for each pass both bounds the memory and charges the
      // freeing to our side.
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      DoNotOptimize(kr::serializePList_(KR_CLASS(KRSerializer), tree));
      kr::release(pool);
    }
  });
  serialize.peer("memcpy of the serialized bytes", copy_work);
  serialize.run();
  name = std::string("deserialize ") + what;
  Compare deserialize(name, 1, rounds);
  deserialize.ours([&](size_t n) {
    for (size_t i = 0; i < n; i++) {
      id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
      DoNotOptimize(kr::deserializePListFromData_mutableContainers_(KR_CLASS(KRDeserializer), bytes, NO));
      kr::release(pool);
    }
  });
  deserialize.peer("memcpy of the serialized bytes", copy_work);
  deserialize.run();
  kr::release(bytes);
}

}  // namespace

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  kr::bench::heading("property lists: the text form against JSON readers and writers on the same tree");
  compare_text(2, 11);
  compare_text(20, 5);
  compare_text(50, 3);
  compare_with_python(5);

  kr::bench::heading("property lists: the serialized form against memcpy of its bytes");
  std::vector<id> strings(1000000);
  char text[16];
  for (unsigned i = 0; i < strings.size(); i++) {
    snprintf(text, sizeof text, "s%u", i);
    strings[i] = _KRNewStringWithCStringLength(text, unsigned(strlen(text)));
  }
  id many = kr::initWithObjects_count_(kr::alloc(KR_CLASS(KRArray)), strings.data(), unsigned(strings.size()));
  // The array holds its own references, so dropping these leaves it the sole owner and the release
  // of many frees the strings.
  for (id s : strings) kr::release(s);
  compare_serialization("10^6 small strings", many, 5);
  kr::release(many);
  std::vector<char> blob(10u << 20);
  // The pattern repeats every 256 bytes and, 13 being odd, goes through all byte values: 0, 13,
  // 26, and at i = 20, 260 wraps to 4.
  for (size_t i = 0; i < blob.size(); i++) blob[i] = char(i * 13);
  // Autoreleased, unlike many above, so it goes with the pool and must not be released here.
  id data = kr::dataWithBytes_length_(KR_CLASS(KRData), blob.data(), unsigned(blob.size()));
  compare_serialization("10 MB of data", data, 11);
  kr::release(pool);
  return 0;
}
