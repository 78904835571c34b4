#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace objectstore {

namespace detail {

// One node of a condition tree. Leaves name their property by id; the store
// checks the property against the entity model when the query is built.
struct ConditionNode {
  enum class Op {
    And,
    Or,
    IsNull,
    NotNull,
    IntEquals,
    IntGreater,
    IntGreaterOrEqual,
    IntLess,
    IntLessOrEqual,
    IntBetween,
    BoolEquals,
    DoubleGreater,
    DoubleGreaterOrEqual,
    DoubleLess,
    DoubleLessOrEqual,
    DoubleBetween,
    StringEquals,
    StringContains,
    StringListContains,
    StringOneOf,
  };
  Op op = Op::And;
  uint32_t propertyId = 0;
  int64_t int1 = 0;
  int64_t int2 = 0;
  double double1 = 0;
  double double2 = 0;
  std::string text;
  std::vector<std::string> texts;  // StringOneOf: sorted, distinct
  std::vector<std::shared_ptr<const ConditionNode>> children;
};

using ConditionPtr = std::shared_ptr<const ConditionNode>;

inline ConditionPtr makeLeaf(ConditionNode::Op op, uint32_t propertyId) {
  auto n = std::make_shared<ConditionNode>();
  n->op = op;
  n->propertyId = propertyId;
  return n;
}

ConditionPtr combine(ConditionNode::Op op, const ConditionPtr& a, const ConditionPtr& b);

}  // namespace detail

// A condition on objects of entity T. A default-constructed condition is empty
// and matches every object; combining with an empty one gives the other side,
// so a condition can be grown step by step:
//   objectstore::Condition<File> c;
//   if (onlyMine) c = c & File_.user.equals(userId);
template <class T>
class Condition {
 public:
  Condition() = default;
  explicit Condition(detail::ConditionPtr node) : node_(std::move(node)) {}

  bool empty() const { return !node_; }
  const detail::ConditionPtr& node() const { return node_; }

  // All of the conditions (and) / any of them (or); groups nest to any depth.
  friend Condition operator&(const Condition& a, const Condition& b) {
    return Condition(detail::combine(detail::ConditionNode::Op::And, a.node_, b.node_));
  }
  friend Condition operator|(const Condition& a, const Condition& b) {
    return Condition(detail::combine(detail::ConditionNode::Op::Or, a.node_, b.node_));
  }
  Condition& operator&=(const Condition& other) { return *this = *this & other; }
  Condition& operator|=(const Condition& other) { return *this = *this | other; }

  static Condition all(const std::vector<Condition>& conditions) {
    Condition result;
    for (const auto& c : conditions) result &= c;
    return result;
  }
  static Condition any(const std::vector<Condition>& conditions) {
    Condition result;
    for (const auto& c : conditions) result |= c;
    return result;
  }

 private:
  detail::ConditionPtr node_;
};

// Query handles: each stands for one property of entity T by its property id
// (or, for ToManyProperty, one standalone relation by its relation id).
// Conditions, orders and links are built from them, e.g.
//   File_.tradeType.between(1, 4) & File_.serverId.equals("x")
template <class T>
class PropertyBase {
 public:
  constexpr explicit PropertyBase(uint32_t propertyId) : id_(propertyId) {}
  constexpr uint32_t id() const { return id_; }

  // No value stored for the property (an absent field).
  Condition<T> isNull() const { return leaf(detail::ConditionNode::Op::IsNull); }
  Condition<T> notNull() const { return leaf(detail::ConditionNode::Op::NotNull); }

 protected:
  Condition<T> leaf(detail::ConditionNode::Op op) const {
    return Condition<T>(detail::makeLeaf(op, id_));
  }
  Condition<T> intLeaf(detail::ConditionNode::Op op, int64_t a, int64_t b = 0) const {
    auto n = std::make_shared<detail::ConditionNode>();
    n->op = op;
    n->propertyId = id_;
    n->int1 = a;
    n->int2 = b;
    return Condition<T>(std::move(n));
  }
  Condition<T> doubleLeaf(detail::ConditionNode::Op op, double a, double b = 0) const {
    auto n = std::make_shared<detail::ConditionNode>();
    n->op = op;
    n->propertyId = id_;
    n->double1 = a;
    n->double2 = b;
    return Condition<T>(std::move(n));
  }
  Condition<T> textLeaf(detail::ConditionNode::Op op, std::string text) const {
    auto n = std::make_shared<detail::ConditionNode>();
    n->op = op;
    n->propertyId = id_;
    n->text = std::move(text);
    return Condition<T>(std::move(n));
  }

 private:
  uint32_t id_;
};

// A Long property (ids, dates, codes, integers).
template <class T>
class IntegerProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  constexpr explicit IntegerProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  Condition<T> equals(int64_t v) const { return this->intLeaf(Op::IntEquals, v); }
  Condition<T> greaterThan(int64_t v) const { return this->intLeaf(Op::IntGreater, v); }
  Condition<T> greaterOrEqual(int64_t v) const { return this->intLeaf(Op::IntGreaterOrEqual, v); }
  Condition<T> lessThan(int64_t v) const { return this->intLeaf(Op::IntLess, v); }
  Condition<T> lessOrEqual(int64_t v) const { return this->intLeaf(Op::IntLessOrEqual, v); }
  // Both bounds included.
  Condition<T> between(int64_t low, int64_t high) const {
    return this->intLeaf(Op::IntBetween, low, high);
  }
};

template <class T>
class DoubleProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  constexpr explicit DoubleProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  Condition<T> greaterThan(double v) const { return this->doubleLeaf(Op::DoubleGreater, v); }
  Condition<T> greaterOrEqual(double v) const {
    return this->doubleLeaf(Op::DoubleGreaterOrEqual, v);
  }
  Condition<T> lessThan(double v) const { return this->doubleLeaf(Op::DoubleLess, v); }
  Condition<T> lessOrEqual(double v) const { return this->doubleLeaf(Op::DoubleLessOrEqual, v); }
  // Both bounds included.
  Condition<T> between(double low, double high) const {
    return this->doubleLeaf(Op::DoubleBetween, low, high);
  }
};

template <class T>
class BoolProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  constexpr explicit BoolProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  Condition<T> equals(bool v) const { return this->intLeaf(Op::BoolEquals, v ? 1 : 0); }
};

// String comparisons are case-sensitive, byte for byte.
template <class T>
class StringProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  constexpr explicit StringProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  Condition<T> equals(std::string v) const { return this->textLeaf(Op::StringEquals, std::move(v)); }
  Condition<T> contains(std::string v) const {
    return this->textLeaf(Op::StringContains, std::move(v));
  }
  // Equals one of the texts: on an indexed property one query reads the entries of each text
  // instead of a query per text. No texts matches nothing.
  Condition<T> oneOf(std::vector<std::string> values) const {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    auto n = std::make_shared<detail::ConditionNode>();
    n->op = Op::StringOneOf;
    n->propertyId = this->id();
    n->texts = std::move(values);
    return Condition<T>(std::move(n));
  }
};

template <class T>
class StringListProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  constexpr explicit StringListProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  // Some element equals the text exactly.
  Condition<T> containsElement(std::string v) const {
    return this->textLeaf(Op::StringListContains, std::move(v));
  }
};

// A to-one relation of T to U; the property holds the target's id (0: none).
template <class T, class U>
class ToOneProperty : public PropertyBase<T> {
 public:
  using Op = detail::ConditionNode::Op;
  using Target = U;
  constexpr explicit ToOneProperty(uint32_t propertyId) : PropertyBase<T>(propertyId) {}
  Condition<T> equals(int64_t targetId) const { return this->intLeaf(Op::IntEquals, targetId); }
};

// A standalone to-many relation of T to U, by its relation id; used in links.
template <class T, class U>
class ToManyProperty {
 public:
  using Target = U;
  constexpr explicit ToManyProperty(uint32_t relationId) : relationId_(relationId) {}
  constexpr uint32_t relationId() const { return relationId_; }

 private:
  uint32_t relationId_;
};

enum class Order { Ascending, Descending };

}  // namespace objectstore
