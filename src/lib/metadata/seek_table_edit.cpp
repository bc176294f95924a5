// Editing SEEKTABLE blocks and building seek table templates.
#include <new>

#include "metadata/block_contents.h"
#include "format/allocation.h"
#include "velk/metadata.h"

namespace velk {

using namespace metadata_detail;

namespace {

SeekTable* seek_table_of(StreamMetadata& block) { return contents_as<SeekTable>(block, MetadataType::SEEKTABLE); }

// Needed after each change to the number of points. Overwriting a point in place keeps the count,
// so seek_table_set_point does without it.
void update_length(StreamMetadata& block, const SeekTable& table) {
  block.length = length_field(seek_table_length(table));
}

// Appends `count` points made by point_at(j); nothing changes when memory runs out.
template <typename PointAt>
bool append_points(StreamMetadata& block, std::uint64_t count, PointAt point_at) {
  SeekTable* table = seek_table_of(block);
  if (table == nullptr) return false;
  // Compared by subtraction, since adding a huge 64-bit count to the size could wrap. This relies
  // on the table holding at most UINT32_MAX points.
  if (count > UINT32_MAX - table->points.size()) return false;
  // All the memory is taken here, so the push_back calls below cannot fail halfway through. A
  // count of 0 succeeds and adds nothing.
  if (!allocating([&] { table->points.reserve(table->points.size() + count); })) {
    return false;
  }
  for (std::uint64_t j = 0; j < count; ++j) table->points.push_back(point_at(j));
  update_length(block, *table);
  return true;
}

// Only the sample number is known for a template point; the other two fields start at 0.
SeekPoint target_point(std::uint64_t sample_number) { return {sample_number, 0, 0}; }

}  // namespace

// Shrinking drops points from the end, and growing adds placeholders there.
bool seek_table_resize(StreamMetadata& block, std::uint32_t num_points) {
  SeekTable* table = seek_table_of(block);
  if (table == nullptr) return false;
  if (!allocating([&] {
        if (num_points == 0) {
          release(table->points);
        } else {
          table->points.resize(num_points, kPlaceholderSeekPoint);
        }
      })) {
    return false;
  }
  update_length(block, *table);
  return true;
}

// The order of the points is not checked here or in the other edits, so a table may be out of
// order between calls; seek_table_is_legal tells.
bool seek_table_set_point(StreamMetadata& block, std::uint32_t index, const SeekPoint& point) {
  SeekTable* table = seek_table_of(block);
  if (table == nullptr || index >= table->points.size()) return false;
  table->points[index] = point;
  return true;
}

bool seek_table_insert_point(StreamMetadata& block, std::uint32_t index, const SeekPoint& point) {
  SeekTable* table = seek_table_of(block);
  // An index equal to the size is allowed and appends; for setting or deleting a point it is
  // refused.
  if (table == nullptr || index > table->points.size() || table->points.size() >= UINT32_MAX) return false;
  if (!allocating([&] { table->points.insert(table->points.begin() + index, point); })) {
    return false;
  }
  update_length(block, *table);
  return true;
}

bool seek_table_delete_point(StreamMetadata& block, std::uint32_t index) {
  SeekTable* table = seek_table_of(block);
  if (table == nullptr || index >= table->points.size()) return false;
  table->points.erase(table->points.begin() + index);
  // A table that loses its last point is released just as when it is resized to 0.
  if (table->points.empty()) release(table->points);
  update_length(block, *table);
  return true;
}

bool seek_table_is_legal(const StreamMetadata& block) {
  const auto* table = contents_as<SeekTable>(block, MetadataType::SEEKTABLE);
  return table != nullptr && legal_seek_points(*table);
}

bool seek_table_add_placeholders(StreamMetadata& block, std::uint32_t count) {
  return append_points(block, count, [](std::uint64_t) { return kPlaceholderSeekPoint; });
}

bool seek_table_add_point(StreamMetadata& block, std::uint64_t sample_number) {
  return append_points(block, 1, [sample_number](std::uint64_t) { return target_point(sample_number); });
}

// The numbers are taken in the order given, without sorting or removing duplicates.
bool seek_table_add_points(StreamMetadata& block, std::span<const std::uint64_t> sample_numbers) {
  return append_points(block, sample_numbers.size(),
                       [sample_numbers](std::uint64_t j) { return target_point(sample_numbers[j]); });
}

bool seek_table_add_spaced_points(StreamMetadata& block, std::uint32_t count, std::uint64_t total_samples) {
  // total * j / count without the overflow of the 64-bit product: with total = q * count + r,
  // it is q * j + r * j / count, and r * j < count * count fits in 64 bits.
  const std::uint64_t quotient = count == 0 ? 0 : total_samples / count;
  // A count of 0 skips the division, and append_points then adds nothing.
  const std::uint64_t remainder = count == 0 ? 0 : total_samples % count;
  // For 10 samples and 4 points, quotient and remainder are both 2, which gives 0, 2 + 0 = 2, 4 +
  // 1 = 5 and 6 + 1 = 7. The first target is sample 0, and total_samples itself is not reached.
  return append_points(block, count,
                       [=](std::uint64_t j) { return target_point(quotient * j + remainder * j / count); });
}

bool seek_table_sort(StreamMetadata& block, bool compact) {
  SeekTable* table = seek_table_of(block);
  if (table == nullptr) return false;
  const std::uint32_t kept = sort_seek_points(*table);
  // The points to keep are the first `kept` after sorting, so cutting the end is enough. Without
  // compact the number of points, and so the block length, stays as it was.
  return compact ? seek_table_resize(block, kept) : true;
}

}  // namespace velk
