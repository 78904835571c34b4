/*
 * Checks the records that give a binder its place on a shelf: look-ups, shelf order, removal and
 * renumbering. Tests lay out a shelf with place(), which writes both the relation and the position
 * record, then call the position dao and mostly compare the "serverId:position" strings of
 * records().
 */
#include "dao_folvan_fixture.h"

namespace bindertest {
namespace {

using FolvanPositions = BinderStore;

TEST_F(FolvanPositions, EmptyShelfHasNoLastPositionAndPositionZeroCountsAsPlaced) {
  Shelves s = shelf("s1");
  Folvan a = binder("A");
  // -1 stands for no place, because 0 is a valid first position.
  EXPECT_EQ(positions().findLastPosition(s.id), -1);
  EXPECT_EQ(positions().findFolvanPosition(s.id, a.id), -1);
  EXPECT_FALSE(positions().findPosition(a.id, s.id));

  place(s, a, 0);
  EXPECT_EQ(positions().findLastPosition(s.id), 0);
  EXPECT_EQ(positions().findFolvanPosition(s.id, a.id), 0);
}

TEST_F(FolvanPositions, ShelfOrderIsAscendingWithTiesByRecord) {
  Shelves s = shelf("s1");
  Folvan a = binder("A"), b = binder("B"), c = binder("C");
  // C is placed before B at the same position 2, so it is listed first, although B was stored
  // first as a binder.
  place(s, c, 2);
  place(s, a, 5);
  place(s, b, 2);
  EXPECT_EQ(records(s.id), (std::vector<std::string>{"C:2", "B:2", "A:5"}));
  EXPECT_EQ(positions().findLastPosition(s.id), 5);
  // The id form must follow the same order as the record form, hence the comparison index by
  // index.
  auto ids = positions().findByShelves<int64_t>(s.id);
  auto full = positions().findByShelves<FolvanPosition>(s.id);
  ASSERT_EQ(ids.size(), full.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], full[i].id);
}

TEST_F(FolvanPositions, RemovePositionOnOneShelfOrEveryShelf) {
  Shelves s1 = shelf("s1"), s2 = shelf("s2"), s3 = shelf("s3");
  Folvan a = binder("A"), b = binder("B");
  for (Shelves* s : {&s1, &s2, &s3}) place(*s, a, 0);
  place(s1, b, 1);

  positions().removePosition(a.id, s1.id);
  EXPECT_EQ(records(s1.id), std::vector<std::string>{"B:1"});
  EXPECT_EQ(records(s2.id), std::vector<std::string>{"A:0"});
  EXPECT_EQ(records(s3.id), std::vector<std::string>{"A:0"});

  // Without a shelf id, A's remaining records on s2 and s3 both go, leaving only B:1.
  positions().removePosition(a.id);
  EXPECT_EQ(count<FolvanPosition>(), 1u);

  positions().removePositionsByShelves(s1.id);
  EXPECT_EQ(count<FolvanPosition>(), 0u);
}

TEST_F(FolvanPositions, SetPositionKeepsOneRecordPerPairAndRenumberSkipsGoneBinders) {
  Shelves s = shelf("s1");
  Folvan a = binder("A"), b = binder("B"), gone = binder("G");
  place(s, a, 4);
  place(s, gone, 6);
  positions().setPosition(s.id, b.id, 9);
  positions().setPosition(s.id, b.id, 7);
  // The position record stays behind at 6, with no binder to point to.
  raw().remove<Folvan>(gone.id);

  // The shelf order before this is A:4, the gone binder at 6, B:7. A becomes 0 and B becomes 1;
  // the gone binder uses up no number and keeps 6.
  positions().renumber(s.id);

  EXPECT_EQ(records(s.id), (std::vector<std::string>{"A:0", "B:1", "gone:6"}));
}

}  // namespace
}  // namespace bindertest
