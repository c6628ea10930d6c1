// The growable byte array in which screen memory and tape data travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TFileStream;

struct TBytesEx {
  std::vector<std::uint8_t> Bytes;

  TBytesEx() = default;
  TBytesEx(std::initializer_list<std::uint8_t> bytes) : Bytes(bytes) {}
  explicit TBytesEx(std::span<const std::uint8_t> bytes) : Bytes(bytes.begin(), bytes.end()) {}

  static TBytesEx FromString(std::string_view text);
  static TBytesEx Concat(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

  std::size_t Length() const { return Bytes.size(); }
  void Append(std::span<const std::uint8_t> bytes);
  // Nothing happens for an empty array or an index outside 0 to Length;
  // an index equal to Length appends.
  void Insert(std::span<const std::uint8_t> bytes, std::ptrdiff_t index);
  void InsertByte(std::uint8_t value, std::ptrdiff_t index);
  void SetLengthFill(std::size_t length, std::uint8_t fill);
  void Assign(std::span<const std::uint8_t> bytes);

  // The number of bytes written; a short write raises "Stream write error".
  std::size_t SaveToStream(std::ostream& stream) const;
  std::size_t SaveToStream(TFileStream& stream) const;
  // Creates or replaces the file.
  void SaveToFile(const std::string& fileName) const;

  operator std::span<const std::uint8_t>() const { return Bytes; }
  std::uint8_t& operator[](std::size_t i) { return Bytes[i]; }
  std::uint8_t operator[](std::size_t i) const { return Bytes[i]; }
  bool operator==(const TBytesEx&) const = default;
};
