/*
 * Checks the value semantics of `Generic` and its payload type `GenericData`. A result succeeds
 * when its flag is true, so an absent flag and a false one both fail yet compare unequal. Equality
 * takes in the payload and its type, and a payload is read back under its stored type. The tests
 * build their values in place and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "repository/generic.h"

using repository::Generic;
using repository::GenericData;

namespace {

// With no operator== here, a payload of this type cannot be compared by value.
struct NoEquality {
  int value = 0;
};

}  // namespace

TEST(Generic, SuccessIsTrueOnlyWhenSetTrue) {
  EXPECT_FALSE(Generic{}.succeeded()) << "absent is no success";
  EXPECT_FALSE(Generic::failed().succeeded());
  EXPECT_TRUE(Generic::successful().succeeded());
  EXPECT_EQ(Generic::successful(), Generic{.success = true});
  EXPECT_EQ(Generic::failed(), Generic{.success = false});
  EXPECT_NE(Generic::failed(), Generic{}) << "false and absent differ";
}

TEST(Generic, ComparedByValueOverAllFields) {
  const std::map<std::string, long> ids{{"5e01", 3}, {"5e02", 4}};
  const Generic a{.success = true, .error = std::nullopt, .data = ids, .timestamp = 17};
  EXPECT_EQ(a, (Generic{.success = true, .data = std::map<std::string, long>(ids), .timestamp = 17}));
  EXPECT_NE(a, (Generic{.success = true, .data = ids, .timestamp = 18}));
  EXPECT_NE(a, (Generic{.success = true, .data = std::map<std::string, long>{{"5e01", 3}}, .timestamp = 17}));
  EXPECT_NE(a, (Generic{.success = true, .timestamp = 17})) << "data against none";
  EXPECT_NE((Generic{.success = false, .error = std::string("x")}), (Generic{.success = false, .error = std::string("y")}));
  EXPECT_NE((Generic{.data = 3}), (Generic{.data = 3L})) << "same number, other type";
}

TEST(Generic, DataIsReadBackByItsType) {
  const Generic count{.success = true, .data = 500};
  ASSERT_NE(count.dataAs<int>(), nullptr);
  EXPECT_EQ(*count.dataAs<int>(), 500);
  // No conversion takes place: the payload is an int, so asking for a long gives null although 500
  // would fit.
  EXPECT_EQ(count.dataAs<long>(), nullptr);
  EXPECT_EQ(Generic{}.dataAs<int>(), nullptr);

  // A payload without == is equal to itself (and its copies) only.
  const GenericData opaque = NoEquality{1};
  const GenericData copy = opaque;
  EXPECT_EQ(opaque, copy);
  EXPECT_NE(opaque, GenericData(NoEquality{1}));
  const GenericData records = std::map<std::string, NoEquality>{{"5e01", {}}};
  EXPECT_EQ(records, records);
  // std::map declares == for its elements, but using it needs == on `NoEquality`, so the map is
  // compared by identity too.
  EXPECT_NE(records, GenericData(std::map<std::string, NoEquality>{{"5e01", {}}}));
  EXPECT_EQ(copy.get<NoEquality>()->value, 1);
}
