// The ".reg" reader on arbitrary bytes, as a hand-edited store file may hold them. A file
// that reads is written back byte for byte; values written into it read back, from the
// document and from its bytes read again, and leave the other values as they were.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/settings_store/reg_document.hpp"

namespace {

using quarvelin::registry::kRegDword;
using quarvelin::registry::kRegSz;
using quarvelin::registry::RegDocument;
using quarvelin::registry::RegValue;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::string_view kKey = "HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo";
constexpr std::string_view kOtherKey = "HKEY_CURRENT_USER\\Software\\Quarvelin\\Other";
const std::vector<std::string_view> kNames = {"size", "ballcolor", "seconds", "", "Size"};

std::vector<std::optional<RegValue>> values_of(const RegDocument& document) {
    std::vector<std::optional<RegValue>> values;
    for (std::string_view key : {kKey, kOtherKey}) {
        for (std::string_view name : kNames) values.push_back(document.get(key, name));
    }
    return values;
}

RegDocument reread(const RegDocument& document) {
    auto again = RegDocument::parse(document.serialize());
    check(again.has_value());
    return std::move(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto parsed = RegDocument::parse(bytes);
    if (!parsed) {
        check(!parsed.error().empty());
        return 0;
    }
    RegDocument document = std::move(*parsed);
    if (!bytes.empty()) check(document.serialize() == bytes);
    check(values_of(reread(document)) == values_of(document));

    // Written over whatever lines of that name are there, damaged or not.
    const RegValue ninety{kRegDword, {90, 0, 0, 0}};
    const RegValue colour{kRegSz, {'#', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, 0, 0}};
    const std::optional<RegValue> other_size = document.get(kOtherKey, "size");
    const std::optional<RegValue> seconds = document.get(kKey, "seconds");
    document.set(kKey, "size", ninety);
    document.set(kKey, "ballcolor", colour);
    check(document.get(kKey, "size") == ninety);
    check(document.get(kKey, "SIZE") == ninety);
    check(document.get(kKey, "ballcolor") == colour);
    check(document.get(kOtherKey, "size") == other_size);
    check(document.get(kKey, "seconds") == seconds);
    const RegDocument written = reread(document);
    check(values_of(written) == values_of(document));

    // Removed: gone from the document and from its bytes, the others as they were.
    check(document.remove(kKey, "size"));
    check(!document.get(kKey, "size").has_value());
    check(document.get(kKey, "ballcolor") == colour);
    check(values_of(reread(document)) == values_of(document));
    return 0;
}
