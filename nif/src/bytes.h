// Little-endian reading and writing of the raw values a NIF file is made of. Every width goes
// byte by byte, so the host's byte order never matters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "nif/nif.h"

namespace nif::detail {

template <class T, size_t... K>
T GetLE(const uint8_t* p, std::index_sequence<K...>) {
  return T(((T(p[K]) << (8 * K)) | ...));
}

// One expression over every byte, which compilers turn into one load (a loop they do not).
template <class T>
T GetLE(const uint8_t* p) {
  static_assert(std::is_unsigned_v<T>);
  return GetLE<T>(p, std::make_index_sequence<sizeof(T)>());
}

// The bytes of v, least significant first.
template <class T>
std::array<uint8_t, sizeof(T)> LE(T v) {
  static_assert(std::is_unsigned_v<T>);
  std::array<uint8_t, sizeof(T)> b;
  for (size_t k = 0; k < sizeof(T); ++k) b[k] = uint8_t(v >> (8 * k));
  return b;
}

template <class T>
void SetLE(uint8_t* p, T v) {
  const auto b = LE(v);
  std::memcpy(p, b.data(), b.size());
}

template <class T>
void PutLE(std::vector<uint8_t>* out, T v) {
  const auto b = LE(v);
  out->insert(out->end(), b.begin(), b.end());
}

// A value whose width (1, 2, 4 or 8 bytes) is known only at run time, as in block layouts. The
// layouts give no other width to a number; one would be read past its end.
inline uint64_t GetLE(const uint8_t* p, size_t size) {
  switch (size) {
    case 1:
      return p[0];
    case 2:
      return GetLE<uint16_t>(p);
    case 4:
      return GetLE<uint32_t>(p);
    case 8:
      return GetLE<uint64_t>(p);
  }
  throw std::logic_error("no number is " + std::to_string(size) + " bytes wide");
}

inline void SetLE(uint8_t* p, size_t size, uint64_t v) {
  for (size_t k = 0; k < size; ++k) p[k] = uint8_t(v >> (8 * k));
}

inline uint32_t GetU32(const uint8_t* p) {
  return GetLE<uint32_t>(p);
}
inline void SetU32(uint8_t* p, uint32_t v) {
  SetLE(p, v);
}
inline void PutU8(std::vector<uint8_t>* out, uint8_t v) {
  PutLE(out, v);
}
inline void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  PutLE(out, v);
}
inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  PutLE(out, v);
}
inline void PutBytes(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
}
inline void PutSizedString(std::vector<uint8_t>* out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  PutBytes(out, s);
}

// Reads forward over a byte range. Every read is checked; running out of bytes throws NifError
// naming what was being read and where.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, size_t pos = 0)
      : data_(data), size_(size), pos_(pos) {}

  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }

  void Need(size_t n, const char* what) const {
    if (n > left()) Fail(std::string("file ends while reading ") + what);
  }
  // Throws unless count elements of elem_size bytes each can fit in what is left.
  void NeedCount(uint64_t count, size_t elem_size, const char* what) const {
    if (elem_size != 0 && count > left() / elem_size) {
      Fail(std::string(what) + " count " + std::to_string(count) + " is larger than the file");
    }
  }
  uint8_t U8(const char* what) { return Read<uint8_t>(what); }
  uint16_t U16(const char* what) { return Read<uint16_t>(what); }
  uint32_t U32(const char* what) { return Read<uint32_t>(what); }
  std::string Bytes(size_t n, const char* what) {
    Need(n, what);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string SizedString(const char* what) {
    uint32_t n = U32(what);
    return Bytes(n, what);
  }
  void Skip(size_t n, const char* what) {
    Need(n, what);
    pos_ += n;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw NifError(what + " at offset " + std::to_string(pos_));
  }

 private:
  template <class T>
  T Read(const char* what) {
    Need(sizeof(T), what);
    T v = GetLE<T>(data_ + pos_);
    pos_ += sizeof(T);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_;
};

}  // namespace nif::detail
