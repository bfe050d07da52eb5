// The Boost.Serialization side of bench_archiving: binary archives of the
// same three structures, each line "NAME SECONDS-PER-RUN ARCHIVE-BYTES".
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "shapes.h"

// A string object, so that shared values are tracked and written once (a
// plain std::string is a primitive to Boost and never tracked).
struct Text {
  std::string text;
  template <class A> void serialize(A &a, unsigned) { a &text; }
};

namespace {

template <class F> double median_seconds(F f, int rounds = 11) {
  std::vector<double> t;
  f();
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

template <class T> void measure(const char *name, const T &value) {
  std::string bytes;
  double save = median_seconds([&] {
    std::ostringstream out;
    boost::archive::binary_oarchive a(out);
    a << value;
    bytes = out.str();
  });
  double load = median_seconds([&] {
    std::istringstream in(bytes);
    boost::archive::binary_iarchive a(in);
    T back;
    a >> back;
  });
  printf("archive-%s %.9f %zu\nunarchive-%s %.9f %zu\n", name, save, bytes.size(), name, load, bytes.size());
}

}  // namespace

int main() {
  measure("data", std::vector<char>(shapes::kDataBytes, 'x'));
  std::vector<int> numbers(shapes::kNumbers);
  for (unsigned i = 0; i < shapes::kNumbers; i++) numbers[i] = int(i);
  measure("numbers", numbers);
  std::vector<std::shared_ptr<Text>> shared;
  for (unsigned i = 0; i < shapes::kSharedValues; i++) shared.push_back(std::make_shared<Text>(Text{shapes::value(i)}));
  std::map<std::string, std::shared_ptr<Text>> dictionary;
  for (unsigned i = 0; i < shapes::kEntries; i++) dictionary[shapes::key(i)] = shared[i % shapes::kSharedValues];
  measure("dictionary", dictionary);
  return 0;
}
