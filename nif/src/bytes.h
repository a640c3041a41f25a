// Little-endian reading and writing of the raw values a NIF file is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nif/nif.h"

namespace nif::detail {

// Reads forward over a byte range. Every read is checked; running out of bytes throws NifError
// naming what was being read and where.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size, size_t pos = 0)
      : data_(data), size_(size), pos_(pos) {}

  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }

  void Need(size_t n, const char* what) const {
    if (n > left()) Fail(std::string("file ends while reading ") + what);
  }
  // Throws unless count elements of elem_size bytes each can fit in what is left.
  void NeedCount(uint64_t count, size_t elem_size, const char* what) const {
    if (elem_size != 0 && count > left() / elem_size) {
      Fail(std::string(what) + " count " + std::to_string(count) + " is larger than the file");
    }
  }
  uint8_t U8(const char* what) {
    Need(1, what);
    return data_[pos_++];
  }
  uint16_t U16(const char* what) {
    Need(2, what);
    uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    uint32_t v;
    std::memcpy(&v, data_ + pos_, 4);
    pos_ += 4;
    return v;
  }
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
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
};

inline void PutU8(std::vector<uint8_t>* out, uint8_t v) {
  out->push_back(v);
}
inline void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out->insert(out->end(), b, b + 4);
}
inline void PutBytes(std::vector<uint8_t>* out, const std::string& s) {
  out->insert(out->end(), s.begin(), s.end());
}
inline void PutSizedString(std::vector<uint8_t>* out, const std::string& s) {
  PutU32(out, uint32_t(s.size()));
  PutBytes(out, s);
}
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void SetU32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

}  // namespace nif::detail
