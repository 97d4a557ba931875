// Filter expressions of datasets, parsed once and evaluated per row.
//
//   expr       := and ( "or" and )*
//   and        := unary ( "and" unary )*
//   unary      := "not" unary | "(" expr ")" | comparison
//   comparison := operand ( op operand | "is" ["not"] "null" )
//   operand    := field | number | 'text' ('' inside is one quote)
//   op         := = | <> | != | < | > | <= | >=
//
// Keywords and field names are case-insensitive; a field may be written
// [like this]. Comparisons with null are unknown, and a row is visible
// only when the whole expression is true (three-valued logic).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"

namespace db {

class RRHH_API FilterExpression {
  public:
    struct Node;

    // Raises EDatabaseError naming the expression and the position of the
    // fault.
    static std::unique_ptr<FilterExpression> Parse(rtl::StringView text);
    ~FilterExpression();

    // Gives every field reference its column; resolve returns the column
    // or raises for an unknown field.
    void Bind(const std::function<int(rtl::StringView fieldName)>& resolve);
    bool Matches(const std::vector<rtl::Variant>& row) const;

  private:
    FilterExpression() = default;
    std::unique_ptr<Node> root_;
};

}  // namespace db
