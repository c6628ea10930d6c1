// Each vector build of the row filters must write exactly the bytes of the
// one going a byte at a time (itself checked against libpng through whole
// files in png_rows_test.cpp), whichever build this processor would pick.
#include "raster/png_filters.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(PngFilters, VectorBuildsWriteTheBytesOfTheByteBuild) {
  constexpr struct {
    TPngFilters Build;
    const char* Name;
  } KBuilds[] = {{TPngFilters::Sse2, "SSE2"}, {TPngFilters::Avx2, "AVX2"}};
  // SSE2 runs on every x86-64 processor.
#if defined(__SSE2__)
  EXPECT_TRUE(HasPngFilters(TPngFilters::Sse2));
#endif
  std::mt19937 random(5);
  for (const auto& build : KBuilds) {
    if (!HasPngFilters(build.Build))
      continue;
    for (const int bpp : {3, 4}) {
      for (std::uint8_t filter = 0; filter <= KLastPngFilter; ++filter) {
        // One pixel, a few, and rows past a whole number of 16-byte vectors.
        for (const int pixels : {1, 5, 37}) {
          const std::size_t size = std::size_t(pixels * bpp);
          // A filter byte, the row, and the padding the filters may read.
          std::vector<std::uint8_t> row(1 + size + 16), up(size + 16);
          // Few distinct values half the time, so that Paeth's distances tie.
          const bool few = random() % 2;
          for (auto* bytes : {&row, &up})
            for (auto& b : *bytes)
              b = few ? std::uint8_t(random() % 3 * 127) : std::uint8_t(random());
          std::vector<std::uint8_t> expected = row, actual = row;
          UnfilterPngRow(filter, expected.data() + 1, up.data(), size, bpp, TPngFilters::Bytes);
          UnfilterPngRow(filter, actual.data() + 1, up.data(), size, bpp, build.Build);
          EXPECT_EQ(std::vector(actual.begin(), actual.begin() + long(size)),
                    std::vector(expected.begin(), expected.begin() + long(size)))
              << build.Name << ", " << bpp << " bytes a pixel, filter " << int(filter) << ", " << pixels << " pixels";
        }
      }
    }
  }
}

}  // namespace
