/*
 * Exercises TBytesEx, a byte buffer whose vector is reached as Bytes: bounded inserts, inserts and
 * appends of the buffer into itself, resizing with a fill byte, Concat and Assign, building from a
 * string, and saving to files and streams. TempFolder gives each process a scratch folder that is
 * removed when it goes out of scope. ReadFile reads back what SaveToFile wrote, so the file's
 * bytes can be compared with Bytes. The Insert cases all start again from {1, 2, 3}, so each
 * expected list shows one call's effect alone.
 */
#include "io/bytes_ex.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "io/file_stream.h"

namespace {

namespace fs = std::filesystem;

using TList = std::vector<std::uint8_t>;

struct TempFolder {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders, and create_directories does not fail when the folder is already there.
  TempFolder() : Path(fs::temp_directory_path() / ("tessellon_bytes_" + std::to_string(::getpid()))) {
    fs::create_directories(Path);
  }
  // remove_all also deletes the files inside, and the destructor still runs when an EXPECT has
  // failed.
  ~TempFolder() { fs::remove_all(Path); }
  fs::path Path;
};

TList ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator reads raw bytes without skipping whitespace, and a file that cannot be
  // opened gives an empty list.
  return TList(std::istreambuf_iterator<char>(in), {});
}

TEST(BytesEx, InsertPlacesBytesInsideOrAtTheEndOnly) {
  const struct {
    const char* Name;
    TList Inserted;
    std::ptrdiff_t Index;
    TList Expected;
  } cases[] = {
      {"at the start", {9, 8}, 0, {9, 8, 1, 2, 3}},          {"in the middle", {9, 8}, 1, {1, 9, 8, 2, 3}},
      {"at the length appends", {9, 8}, 3, {1, 2, 3, 9, 8}}, {"past the length does nothing", {9, 8}, 4, {1, 2, 3}},
      {"negative does nothing", {9, 8}, -1, {1, 2, 3}},      {"empty array does nothing", {}, 1, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    TBytesEx bytes{1, 2, 3};
    bytes.Insert(c.Inserted, c.Index);
    EXPECT_EQ(bytes.Bytes, c.Expected) << c.Name;
  }

  TBytesEx bytes{1, 2};
  // Traced: {1, 2} with 7 at index 2, the length, appends to {1, 2, 7}; 6 at 0 gives {6, 1, 2, 7};
  // 5 at 9 lies past the length 4 and is ignored.
  bytes.InsertByte(7, 2);
  bytes.InsertByte(6, 0);
  bytes.InsertByte(5, 9);
  EXPECT_EQ(bytes.Bytes, (TList{6, 1, 2, 7}));
  TBytesEx empty;
  // On an empty buffer, index 0 equals the length, so the byte is appended.
  empty.InsertByte(4, 0);
  EXPECT_EQ(empty.Bytes, (TList{4}));
}

TEST(BytesEx, InsertAndAppendOfItselfCopyTheOldBytes) {
  // Room to grow in place, where an aliased insert would read moved bytes.
  TBytesEx bytes{1, 2, 3};
  bytes.Bytes.reserve(64);
  // Inserting {1, 2, 3} at 1 puts the whole old buffer between 1 and 2, giving {1, 1, 2, 3, 2, 3}.
  bytes.Insert(bytes, 1);
  EXPECT_EQ(bytes.Bytes, (TList{1, 1, 2, 3, 2, 3}));

  TBytesEx appended{4, 5};
  appended.Bytes.reserve(64);
  appended.Append(appended);
  EXPECT_EQ(appended.Bytes, (TList{4, 5, 4, 5}));

  TBytesEx part{1, 2, 3, 4};
  part.Bytes.reserve(64);
  // The span views bytes 2 and 3 ({3, 4}) of the same vector, which are then inserted in front of
  // everything.
  part.Insert(std::span<const std::uint8_t>(part.Bytes).subspan(2), 0);
  EXPECT_EQ(part.Bytes, (TList{3, 4, 1, 2, 3, 4}));
}

TEST(BytesEx, AppendSetLengthFillConcatAndAssign) {
  TBytesEx bytes{1};
  bytes.Append(TList{2, 3});
  bytes.Append(TList{});
  EXPECT_EQ(bytes.Bytes, (TList{1, 2, 3}));
  EXPECT_EQ(bytes.Length(), 3u);

  bytes.SetLengthFill(5, 0xAA);
  EXPECT_EQ(bytes.Bytes, (TList{1, 2, 3, 0xAA, 0xAA}));
  // Shrinking cuts the buffer to length 2, and the fill byte is not used.
  bytes.SetLengthFill(2, 0xBB);
  EXPECT_EQ(bytes.Bytes, (TList{1, 2}));
  bytes.SetLengthFill(0, 0);
  EXPECT_EQ(bytes.Length(), 0u);

  EXPECT_EQ(TBytesEx::Concat(TList{1, 2}, TList{3}).Bytes, (TList{1, 2, 3}));
  EXPECT_EQ(TBytesEx::Concat(TList{}, TList{}).Length(), 0u);

  TBytesEx target{9, 9, 9};
  target.Assign(TList{4, 5});
  EXPECT_EQ(target.Bytes, (TList{4, 5}));
  // Assigning a buffer to itself leaves its bytes as they are.
  target.Assign(target);
  EXPECT_EQ(target.Bytes, (TList{4, 5}));
  target.Assign(TList{});
  EXPECT_EQ(target.Length(), 0u);
}

TEST(BytesEx, FromStringTakesEveryByteOfTheString) {
  EXPECT_EQ(TBytesEx::FromString("").Length(), 0u);
  EXPECT_EQ(TBytesEx::FromString("AB").Bytes, (TList{'A', 'B'}));
  // The explicit length of 3 keeps the embedded zero, and the char 0xFF becomes the byte 255.
  EXPECT_EQ(TBytesEx::FromString(std::string("a\0\xFF", 3)).Bytes, (TList{'a', 0, 0xFF}));
  // "\r\n" counts as two bytes: 7 letters and 2 = 9.
  EXPECT_EQ(TBytesEx::FromString("bitmap:\r\n").Length(), 9u);
}

TEST(BytesEx, SaveToFileReplacesTheFileWithExactlyItsBytes) {
  TempFolder folder;
  const fs::path file = folder.Path / "screen.bin";
  TBytesEx long_bytes;
  long_bytes.SetLengthFill(6912, 0x5A);
  long_bytes.SaveToFile(file.string());
  EXPECT_EQ(ReadFile(file), long_bytes.Bytes);

  // Writing fewer bytes over the longer file must drop its old tail, not overlay it.
  const TBytesEx shorter{0, 1, 255};
  shorter.SaveToFile(file.string());
  EXPECT_EQ(ReadFile(file), shorter.Bytes);

  // An empty buffer still creates the file, with a size of 0.
  TBytesEx().SaveToFile(file.string());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(BytesEx, SaveToFileWhereNoFileCanBeCreatedRaises) {
  TempFolder folder;
  const TBytesEx bytes{1};
  // The parent folder is missing here; on the next line the path is a folder itself.
  EXPECT_THROW(bytes.SaveToFile((folder.Path / "missing" / "x.bin").string()), EFCreateError);
  EXPECT_THROW(bytes.SaveToFile(folder.Path.string()), EFCreateError);
}

TEST(BytesEx, SaveToStreamCountsTheBytesWritten) {
  std::ostringstream out;
  // SaveToStream returns the number of bytes written. The extra parentheses keep the braced list's
  // comma away from the macro.
  EXPECT_EQ((TBytesEx{7, 8}.SaveToStream(out)), 2u);
  EXPECT_EQ(TBytesEx().SaveToStream(out), 0u);
  EXPECT_EQ(out.str(), std::string("\x07\x08"));

  std::ostringstream broken;
  // With badbit set, the write fails, and that failure is expected to surface as EWriteError.
  broken.setstate(std::ios::badbit);
  EXPECT_THROW(TBytesEx{1}.SaveToStream(broken), EWriteError);
}

}  // namespace
