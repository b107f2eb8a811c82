// Tokenizes, builds, compacts and evaluates arbitrary bytes; also walks, copies and prints
// what comes out. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <pelorin/compact_tree.hpp>
#include <pelorin/eval.hpp>

namespace {

using namespace pelorin;

// Binds edge values: x is the smallest int64, y is negative zero, s is text with non-ASCII bytes,
// a quote and a backslash, and t is a tuple holding a default Value.
class FuzzContext : public EvaluationContext {
public:
    std::optional<Value> get_value(std::string_view identifier) const override {
        if (identifier == "x") return Value::integer(-9223372036854775807 - 1);
        if (identifier == "y") return Value::floating(-0.0);
        if (identifier == "s") return Value::from_text("Ab\xce\xa3\"\\");
        if (identifier == "t") return Value::tuple({Value::integer(1), Value::from_text("a"), Value()});
        return std::nullopt;
    }
    // echo returns its argument unchanged and oops fails with a custom error; any other name is
    // unbound.
    Result<Value, ExpressionError> call_function(std::string_view identifier, const Value& argument) const override {
        if (identifier == "echo") return argument;
        if (identifier == "oops") return quarvelin::fail(ExpressionError::custom("oops"));
        return quarvelin::fail(ExpressionError::unbound_function(std::string(identifier)));
    }
};

}  // namespace

// Each stage that fails formats its error message before returning, so message formatting is
// exercised too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tokens = tokenize(text);
    if (!tokens) {
        (void)tokens.error().message();
        return 0;
    }
    for (const Token& token : *tokens) (void)token.display();
    auto tree = build_tree(std::move(*tokens));
    if (!tree) {
        (void)tree.error().message();
        return 0;
    }
    // The tree is copied and the copy compacted, so copying is exercised on every built tree.
    const TreeNode copy = *tree;
    (void)copy.uses_identifier("x");
    auto compact = CompactTree::from(copy);
    if (!compact) {
        (void)compact.error().message();
        return 0;
    }
    // Evaluation runs on a copy of the compact tree rather than on the result itself.
    const CompactTree kept = *compact;
    (void)kept.uses_identifier("x");
    const FuzzContext context;
    auto value = kept.eval(context);
    // A value is printed in all three text forms and compared with itself.
    if (value) {
        (void)value->display();
        (void)value->debug();
        (void)value->plain_text();
        (void)equals(*value, *value);
    } else {
        (void)value.error().message();
    }
    return 0;
}
