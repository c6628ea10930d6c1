/*
 * Implements the byte array's members over its one vector. Concat, Append and InsertByte all go
 * through Insert, the only path that adds bytes and the only one that guards against a source
 * pointing into the array itself. Assign swaps in a copy. SaveToFile opens a create-mode
 * TFileStream and closes it explicitly, so a failed write or flush raises an error.
 */
#include "io/bytes_ex.h"

#include <functional>

#include "io/file_stream.h"

namespace {

// vector::insert must not read from the vector it grows.
bool Overlaps(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& storage) {
  // std::less_equal gives a total order over pointers, so comparing pointers into different
  // buffers is well defined. The span counts as overlapping when its first byte lies between the
  // storage's first and last byte.
  const std::less_equal<const std::uint8_t*> notAfter;
  return !bytes.empty() && !storage.empty() && notAfter(storage.data(), bytes.data()) &&
         notAfter(bytes.data(), storage.data() + storage.size() - 1);
}

}  // namespace

TBytesEx TBytesEx::FromString(std::string_view text) {
  TBytesEx result;
  result.Bytes.assign(text.begin(), text.end());
  return result;
}

TBytesEx TBytesEx::Concat(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  TBytesEx result;
  // One reservation for both parts, so the second Append does not reallocate.
  result.Bytes.reserve(first.size() + second.size());
  result.Append(first);
  result.Append(second);
  return result;
}

void TBytesEx::Append(std::span<const std::uint8_t> bytes) { Insert(bytes, std::ptrdiff_t(Bytes.size())); }

void TBytesEx::Insert(std::span<const std::uint8_t> bytes, std::ptrdiff_t index) {
  // Out-of-range indexes are ignored rather than raised: index -1 or Length()+1 leaves the array
  // unchanged.
  if (bytes.empty() || index < 0 || std::size_t(index) > Bytes.size())
    return;
  // A source inside Bytes could move as insert reallocates or shifts, so it is copied out first.
  if (Overlaps(bytes, Bytes)) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    Bytes.insert(Bytes.begin() + index, copy.begin(), copy.end());
  } else {
    Bytes.insert(Bytes.begin() + index, bytes.begin(), bytes.end());
  }
}

void TBytesEx::InsertByte(std::uint8_t value, std::ptrdiff_t index) { Insert({&value, 1}, index); }

void TBytesEx::SetLengthFill(std::size_t length, std::uint8_t fill) { Bytes.resize(length, fill); }

void TBytesEx::Assign(std::span<const std::uint8_t> bytes) {
  // A copy first: the source may be this array itself.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  Bytes.swap(copy);
}

std::size_t TBytesEx::SaveToStream(std::ostream& stream) const {
  if (Bytes.empty())
    return 0;
  stream.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  // The stream's fail state after write reports a short write, which is raised as EWriteError
  // without a path.
  if (!stream)
    throw EWriteError();
  return Bytes.size();
}

std::size_t TBytesEx::SaveToStream(TFileStream& stream) const {
  // WriteBuffer returns at once on a count of 0, so an empty array writes nothing and returns 0.
  stream.WriteBuffer(Bytes.data(), Bytes.size());
  return Bytes.size();
}

void TBytesEx::SaveToFile(const std::string& fileName) const {
  TFileStream stream(fileName, TFileStream::TMode::Create);
  SaveToStream(stream);
  stream.Close();
}
