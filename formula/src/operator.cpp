/*
 * Describes each operator kind of the expression tree: a name for messages, a binding strength,
 * how many children a node may hold, and a few shape classes. The tree builder compares precedence
 * values to decide whether a new node sinks below the last child of a node or adopts that child as
 * its own, so a larger number binds tighter and ends up deeper in the tree. max_children tells the
 * builder when a node is full.
 */
#include "pelorin/operator.hpp"

namespace pelorin {

std::string_view operator_name(OperatorKind kind) {
    switch (kind) {
        case OperatorKind::RootNode:
            return "RootNode";
        case OperatorKind::Add:
            return "Add";
        case OperatorKind::Sub:
            return "Sub";
        case OperatorKind::Neg:
            return "Neg";
        case OperatorKind::Mul:
            return "Mul";
        case OperatorKind::Div:
            return "Div";
        case OperatorKind::Mod:
            return "Mod";
        case OperatorKind::Exp:
            return "Exp";
        case OperatorKind::Eq:
            return "Eq";
        case OperatorKind::Neq:
            return "Neq";
        case OperatorKind::Gt:
            return "Gt";
        case OperatorKind::Lt:
            return "Lt";
        case OperatorKind::Geq:
            return "Geq";
        case OperatorKind::Leq:
            return "Leq";
        case OperatorKind::And:
            return "And";
        case OperatorKind::Or:
            return "Or";
        case OperatorKind::Not:
            return "Not";
        case OperatorKind::Assign:
            return "Assign";
        case OperatorKind::AddAssign:
            return "AddAssign";
        case OperatorKind::SubAssign:
            return "SubAssign";
        case OperatorKind::MulAssign:
            return "MulAssign";
        case OperatorKind::DivAssign:
            return "DivAssign";
        case OperatorKind::ModAssign:
            return "ModAssign";
        case OperatorKind::ExpAssign:
            return "ExpAssign";
        case OperatorKind::AndAssign:
            return "AndAssign";
        case OperatorKind::OrAssign:
            return "OrAssign";
        case OperatorKind::Tuple:
            return "Tuple";
        case OperatorKind::Chain:
            return "Chain";
        case OperatorKind::Const:
            return "Const";
        case OperatorKind::VariableIdentifierWrite:
            return "VariableIdentifierWrite";
        case OperatorKind::VariableIdentifierRead:
            return "VariableIdentifierRead";
        case OperatorKind::FunctionIdentifier:
            return "FunctionIdentifier";
    }
    // Reached only for a value outside the enumerators, which then shows as RootNode.
    return "RootNode";
}

// A larger value binds tighter. In a + b * c the Mul at 100 sinks below the Add at 95 and takes b.
// Exp at 120 outranks Neg at 110, so -2 ^ 2 builds Neg(Exp(2, 2)). RootNode shares 200 with the
// leaves because a closed parenthesised group is inserted like an operand.
int precedence(OperatorKind kind) {
    switch (kind) {
        case OperatorKind::RootNode:
            return 200;
        case OperatorKind::Add:
        case OperatorKind::Sub:
            return 95;
        case OperatorKind::Neg:
            return 110;
        case OperatorKind::Mul:
        case OperatorKind::Div:
        case OperatorKind::Mod:
            return 100;
        case OperatorKind::Exp:
            return 120;
        case OperatorKind::Eq:
        case OperatorKind::Neq:
        case OperatorKind::Gt:
        case OperatorKind::Lt:
        case OperatorKind::Geq:
        case OperatorKind::Leq:
            return 80;
        case OperatorKind::And:
            return 75;
        case OperatorKind::Or:
            return 70;
        case OperatorKind::Not:
            return 110;
        case OperatorKind::Assign:
        case OperatorKind::AddAssign:
        case OperatorKind::SubAssign:
        case OperatorKind::MulAssign:
        case OperatorKind::DivAssign:
        case OperatorKind::ModAssign:
        case OperatorKind::ExpAssign:
        case OperatorKind::AndAssign:
        case OperatorKind::OrAssign:
            return 50;
        case OperatorKind::Tuple:
            return 40;
        case OperatorKind::Chain:
            return 0;
        case OperatorKind::Const:
        case OperatorKind::VariableIdentifierWrite:
        case OperatorKind::VariableIdentifierRead:
            return 200;
        case OperatorKind::FunctionIdentifier:
            return 190;
    }
    return 0;
}

// Sequences are unbounded, leaves take no children, and the unary kinds and RootNode take one.
// Every other kind, and any kind with no case here, is binary.
std::size_t max_children(OperatorKind kind) {
    switch (kind) {
        case OperatorKind::RootNode:
        case OperatorKind::Neg:
        case OperatorKind::Not:
        case OperatorKind::FunctionIdentifier:
            return 1;
        case OperatorKind::Tuple:
        case OperatorKind::Chain:
            return kNoChildLimit;
        case OperatorKind::Const:
        case OperatorKind::VariableIdentifierWrite:
        case OperatorKind::VariableIdentifierRead:
            return 0;
        default:
            return 2;
    }
}

bool is_leaf(OperatorKind kind) {
    return kind == OperatorKind::Const || kind == OperatorKind::VariableIdentifierWrite ||
           kind == OperatorKind::VariableIdentifierRead;
}

// FunctionIdentifier counts as unary: a function name takes its single argument, as in sin x. Like
// Neg and Not, it is placed into an open slot even below an operator of higher precedence.
bool is_unary(OperatorKind kind) {
    return kind == OperatorKind::Neg || kind == OperatorKind::Not || kind == OperatorKind::FunctionIdentifier;
}

// Only these two nest when equal in precedence. So a = b = c builds Assign(a, Assign(b, c)) and f
// g x builds f(g(x)), while compound assignments at one level group from the left.
bool is_right_to_left(OperatorKind kind) {
    return kind == OperatorKind::Assign || kind == OperatorKind::FunctionIdentifier;
}

bool is_sequence(OperatorKind kind) { return kind == OperatorKind::Tuple || kind == OperatorKind::Chain; }

}  // namespace pelorin
