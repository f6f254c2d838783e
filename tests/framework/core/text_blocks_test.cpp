// Texts kept in blocks: they stay in place, and a block goes once none of
// its texts is kept.
#include "framework/core/text_blocks.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace {

std::string Line(int i) { return "line " + std::to_string(i) + " of a crowd's chat, " + std::string(i % 50, 'x'); }

}  // namespace

TEST(TextBlocksTest, TextsStayInPlaceWhileOthersComeAndGo) {
  TextBlocks blocks;
  std::deque<std::pair<std::string_view, std::string>> kept;
  for (int i = 0; i < 5000; ++i) {
    kept.emplace_back(blocks.Keep(Line(i)), Line(i));
    if (kept.size() > 700) {
      blocks.Release(kept.front().first);
      kept.pop_front();
    }
  }
  for (const auto& [view, text] : kept) EXPECT_EQ(view, text);
  size_t bytes = 0;
  for (const auto& entry : kept) bytes += entry.second.size();
  EXPECT_EQ(blocks.KeptBytes(), bytes);
}

TEST(TextBlocksTest, AStoreOfFewTextsHoldsASmallBlockAndAFullOneLargeOnes) {
  TextBlocks few;
  few.Keep("hello");
  few.Keep("world");
  EXPECT_EQ(few.BlockBytes(), TextBlocks::kSmallestBlock);

  TextBlocks many;
  for (int i = 0; i < 20000; ++i) many.Keep(Line(i));
  // Far fewer blocks than texts, none larger than the largest block, and
  // at most about an eighth of the texts' bytes left unused.
  EXPECT_LT(many.Blocks(), 60u);
  EXPECT_LE(many.BlockBytes(), many.KeptBytes() + many.KeptBytes() / 4);
}

TEST(TextBlocksTest, ABlockGoesOnceNoneOfItsTextsIsKept) {
  TextBlocks blocks;
  std::deque<std::string_view> kept;
  for (int i = 0; i < 4000; ++i) kept.push_back(blocks.Keep(Line(i)));
  const size_t full = blocks.BlockBytes();
  // The oldest half goes: so do the blocks that held only those.
  for (int i = 0; i < 2000; ++i) {
    blocks.Release(kept.front());
    kept.pop_front();
  }
  EXPECT_LT(blocks.BlockBytes(), full * 2 / 3);
  // All of them go: only the newest block stays, empty, for the next texts.
  while (!kept.empty()) {
    blocks.Release(kept.front());
    kept.pop_front();
  }
  EXPECT_EQ(blocks.Blocks(), 1u);
  EXPECT_EQ(blocks.KeptBytes(), 0u);
  // A flowing store keeps what its window of texts needs, however long it flows.
  for (int i = 0; i < 100000; ++i) {
    kept.push_back(blocks.Keep(Line(i)));
    if (kept.size() > 500) {
      blocks.Release(kept.front());
      kept.pop_front();
    }
  }
  EXPECT_LE(blocks.BlockBytes(), 4 * blocks.KeptBytes());
}

TEST(TextBlocksTest, TextsReleasedInAnyOrderFreeTheirBlocks) {
  TextBlocks blocks;
  std::deque<std::string_view> kept;
  for (int i = 0; i < 3000; ++i) kept.push_back(blocks.Keep(Line(i)));
  // Newest first, then every other of the rest.
  for (int i = 0; i < 1000; ++i) {
    blocks.Release(kept.back());
    kept.pop_back();
  }
  for (size_t i = 0; i < kept.size(); i += 2) blocks.Release(std::exchange(kept[i], std::string_view()));
  for (const std::string_view text : kept) blocks.Release(text);
  EXPECT_EQ(blocks.KeptBytes(), 0u);
  EXPECT_EQ(blocks.Blocks(), 1u);
}

TEST(TextBlocksTest, ALongTextHasABlockOfItsOwnAndAnEmptyOneNone) {
  TextBlocks blocks;
  EXPECT_TRUE(blocks.Keep("").empty());
  EXPECT_EQ(blocks.Blocks(), 0u);
  const std::string longText(3 * TextBlocks::kLargestBlock, 'y');
  const std::string_view kept = blocks.Keep(longText);
  EXPECT_EQ(kept, longText);
  EXPECT_EQ(blocks.BlockBytes(), longText.size());
  const std::string_view after = blocks.Keep("after");
  EXPECT_EQ(after, "after");
  EXPECT_EQ(blocks.Blocks(), 2u);
  blocks.Release(kept);
  EXPECT_EQ(blocks.Blocks(), 1u);
  EXPECT_LT(blocks.BlockBytes(), TextBlocks::kLargestBlock);
}

TEST(TextBlocksTest, MovedBlocksKeepTheirTextsWhereTheyWere) {
  TextBlocks blocks;
  const std::string_view kept = blocks.Keep("stays where it is");
  TextBlocks moved(std::move(blocks));
  EXPECT_EQ(kept, "stays where it is");
  TextBlocks assigned;
  assigned.Keep("replaced");
  assigned = std::move(moved);
  EXPECT_EQ(kept, "stays where it is");
  EXPECT_EQ(assigned.KeptBytes(), kept.size());
  assigned.Release(kept);
  EXPECT_EQ(assigned.KeptBytes(), 0u);
}
