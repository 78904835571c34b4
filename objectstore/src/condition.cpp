#include "objectstore/condition.h"

namespace objectstore::detail {

ConditionPtr combine(ConditionNode::Op op, const ConditionPtr& a, const ConditionPtr& b) {
  if (!a) return b;
  if (!b) return a;
  auto group = std::make_shared<ConditionNode>();
  group->op = op;
  // Flatten groups of the same kind: (a & b) & c is one group of three.
  for (const auto& side : {a, b}) {
    if (side->op == op) {
      group->children.insert(group->children.end(), side->children.begin(), side->children.end());
    } else {
      group->children.push_back(side);
    }
  }
  return group;
}

}  // namespace objectstore::detail
