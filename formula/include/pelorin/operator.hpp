// The operators of expression tree nodes, with their precedences and classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelorin {

enum class OperatorKind : std::uint8_t {
    RootNode,
    Add,
    Sub,
    Neg,
    Mul,
    Div,
    Mod,
    Exp,
    Eq,
    Neq,
    Gt,
    Lt,
    Geq,
    Leq,
    And,
    Or,
    Not,
    Assign,
    AddAssign,
    SubAssign,
    MulAssign,
    DivAssign,
    ModAssign,
    ExpAssign,
    AndAssign,
    OrAssign,
    Tuple,
    Chain,
    Const,
    VariableIdentifierWrite,
    VariableIdentifierRead,
    FunctionIdentifier,
};

// "RootNode", "Add", ...
std::string_view operator_name(OperatorKind kind);
int precedence(OperatorKind kind);
// The most children the node takes while the tree is built; sequences take any number.
constexpr std::size_t kNoChildLimit = static_cast<std::size_t>(-1);
std::size_t max_children(OperatorKind kind);

bool is_leaf(OperatorKind kind);           // Const and the two variable identifiers
bool is_unary(OperatorKind kind);          // Neg, Not, FunctionIdentifier
bool is_right_to_left(OperatorKind kind);  // Assign, FunctionIdentifier
bool is_sequence(OperatorKind kind);       // Tuple, Chain

}  // namespace pelorin
