// The three workloads, shared by the benchmark and its Boost peer so that
// both build the same structures.
#pragma once
#include <stdio.h>

#include <string>

namespace shapes {
constexpr unsigned kDataBytes = 1u << 20;
constexpr unsigned kNumbers = 100000;
constexpr unsigned kEntries = 10000;
constexpr unsigned kSharedValues = 100;  // the dictionary's values repeat
inline std::string key(unsigned i) { return "key" + std::to_string(i); }
inline std::string value(unsigned i) { return "value number " + std::to_string(i % kSharedValues); }
}  // namespace shapes
