// Loading and saving the settings of a face: the value forms of each kind, the calls made,
// failures injected into the store layer, and round trips through the store file.
#include "quarvelin/settings_store/settings_store.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <vector>

#include "quarvelin/builtin_face/face_options.hpp"
#include "quarvelin/color/color.hpp"
#include "quarvelin/settings_store/file_registry.hpp"
#include "quarvelin/settings_store/reg_document.hpp"
#include "quarvelin/testing/log_capture.hpp"
#include "temp_folder.hpp"

namespace quarvelin {
namespace {

using namespace registry;
using namespace std::literals;
using quarvelin::testing::LogCapture;
using quarvelin::testing::read_file;
using quarvelin::testing::ScopedEnv;
using quarvelin::testing::TempFolder;
using quarvelin::testing::write_file;

// Tests of the settings store, which keeps a face's options under Software\Quarvelin\<face>.
// read_setting turns one stored value into a SettingValue when its type and content fit the
// option. load_settings opens the key and reads each option of a table, and save_settings creates
// the key, sets or deletes each option's value and then commits. FakeRegistry records that
// sequence of calls and makes chosen steps fail. StoreFileTest runs the overloads without a
// registry argument, which go through the ".reg" file under XDG_CONFIG_HOME, and checks its bytes,
// links, leftover temporaries and size limit.
constexpr std::string_view kVemboKey = "Software\\Quarvelin\\Vembo";
// The first line every store file starts with, and without which the file is refused.
constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00\n";

// UTF-16LE of a UTF-8 text as the registry holds it, with its NUL unless told otherwise.
std::vector<std::uint8_t> wide(std::u16string_view text, bool terminate = true) {
    std::vector<std::uint8_t> out;
    // Each UTF-16 unit goes low byte first; with terminate a zero unit follows, so u"24" gives 32
    // 00 34 00 00 00.
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xff));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminate) out.insert(out.end(), {0, 0});
    return out;
}
// The little-endian bytes of REG_DWORD, so 70 gives 46 00 00 00 and 0xfffffffb gives fb ff ff ff.
std::vector<std::uint8_t> dword(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// An in-memory registry of one key whose calls are recorded and can be made to fail.
class FakeRegistry final : public Registry {
public:
    // Values by exact name: a std::map compares with case, unlike the file registry.
    std::map<std::string, RegValue> values;
    // While false, open_key answers kFileNotFound; create_key sets it back to true.
    bool key_exists = true;
    // Checked before key_exists, so a failing open wins over a missing key.
    ErrorCode open_code = kSuccess;
    ErrorCode create_code = kSuccess;
    std::map<std::string, ErrorCode> set_failures;    // by value name
    std::map<std::string, ErrorCode> delete_results;  // by value name, instead of the real result
    ErrorCode commit_code = kSuccess;
    std::size_t more_data_answers = 0;  // how many queries first answer kMoreData
    // "open" or "create" with the path, "set" or "delete" with the name, "commit", and "close"
    // when a key object is destroyed.
    std::vector<std::string> calls;

    OpenedKey open_key(std::string_view path) override {
        calls.push_back("open " + std::string(path));
        if (open_code != kSuccess) return {open_code, nullptr};
        if (!key_exists) return {kFileNotFound, nullptr};
        // Every key refers back to this registry, so all keys share the values and the call log,
        // and changes outlive the key.
        return {kSuccess, std::make_unique<Key>(*this)};
    }
    OpenedKey create_key(std::string_view path) override {
        calls.push_back("create " + std::string(path));
        if (create_code != kSuccess) return {create_code, nullptr};
        key_exists = true;
        return {kSuccess, std::make_unique<Key>(*this)};
    }

private:
    class Key final : public RegistryKey {
    public:
        explicit Key(FakeRegistry& registry) : registry_(registry) {}
        // Recording the destructor shows where load and save let go of the key, including after a
        // failure.
        ~Key() override { registry_.calls.push_back("close"); }

        ErrorCode query_value(std::string_view name, ValueType& type, std::span<std::uint8_t> buffer,
                              std::size_t& size) override {
            const auto it = registry_.values.find(std::string(name));
            if (it == registry_.values.end()) return kFileNotFound;
            type = it->second.type;
            size = it->second.data.size();
            // Answers with a size three bytes beyond the caller's buffer and copies nothing, so
            // the reader must grow its buffer and ask again each time.
            if (registry_.more_data_answers > 0) {
                // As if the value grew between two calls.
                --registry_.more_data_answers;
                size = buffer.size() + 3;
                return kMoreData;
            }
            // Otherwise the usual answer: kMoreData with the true size when the buffer is short,
            // else the bytes are copied.
            if (buffer.size() < size) return kMoreData;
            std::copy(it->second.data.begin(), it->second.data.end(), buffer.begin());
            return kSuccess;
        }
        ErrorCode set_value(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override {
            registry_.calls.push_back("set " + std::string(name));
            // The call is logged before it fails, so a failing set shows in calls as the last step
            // tried.
            if (const auto it = registry_.set_failures.find(std::string(name)); it != registry_.set_failures.end()) {
                return it->second;
            }
            registry_.values[std::string(name)] = RegValue{type, {data.begin(), data.end()}};
            return kSuccess;
        }
        ErrorCode delete_value(std::string_view name) override {
            registry_.calls.push_back("delete " + std::string(name));
            // A set result is answered as it stands, and the value stays in the map.
            const auto result = registry_.delete_results.find(std::string(name));
            if (result != registry_.delete_results.end()) return result->second;
            return registry_.values.erase(std::string(name)) > 0 ? kSuccess : kFileNotFound;
        }
        ErrorCode commit() override {
            registry_.calls.push_back("commit");
            // set has already changed the values, so this fake has no transaction: commit only
            // records the call and returns commit_code.
            return registry_.commit_code;
        }
        // save_settings puts this before the error text, as in "Cannot write the fake: Access is
        // denied. (os error 5)".
        std::string failure_detail() const override { return "Cannot write the fake"; }

    private:
        FakeRegistry& registry_;
    };
};

// Two options whose values are words: a time format, and a choice whose second word holds quotes,
// a backslash and a non-ASCII letter to test escaping in the file.
const std::array<OptionSpec, 2> kWordOptions = {{
    {TimeFormatOption{HourFormat::Auto}, "clockformat", "Clock format"},
    {ChoiceOption{"dark", {{"dark", "Dark"}, {"light \"quoted\" \\ \xC3\xA9", "Light"}}}, "theme", "Theme"},
}};

// Looks in FACE_OPTIONS first, then kWordOptions. An unknown name throws, so a mistyped option in
// a case fails the test instead of reading nothing.
const OptionSpec& option(std::string_view name) {
    for (const OptionSpec& spec : FACE_OPTIONS) {
        if (spec.name == name) return spec;
    }
    for (const OptionSpec& spec : kWordOptions) {
        if (spec.name == name) return spec;
    }
    throw std::invalid_argument("no such option");
}

// expected is nullopt when the stored value must be skipped.
struct ReadCase {
    const char* what;
    const char* option;
    RegValue stored;
    std::optional<SettingValue> expected;
};

class ReadSettingTest : public ::testing::TestWithParam<ReadCase> {};

// Stores one value under the option's name and reads it through a key of the fake.
TEST_P(ReadSettingTest, TakesWhatFitsTheOptionAndSkipsTheRest) {
    const ReadCase& c = GetParam();
    FakeRegistry registry;
    registry.values[c.option] = c.stored;
    OpenedKey key = registry.open_key(kVemboKey);
    const auto setting = read_setting(*key.key, option(c.option));
    if (!c.expected) {
        EXPECT_EQ(setting, std::nullopt) << setting->second.debug();
    } else {
        ASSERT_TRUE(setting.has_value());
        EXPECT_EQ(setting->first, c.option);
        EXPECT_EQ(setting->second, *c.expected) << setting->second.debug();
    }
}

// size takes a four-byte REG_DWORD or big-endian dword read as signed (0xffffffff is -1), and 49,
// 120 and -1 are out of bounds. seconds takes a dword, nonzero being true. Colors and words take
// REG_SZ, REG_MULTI_SZ or REG_EXPAND_SZ as they stand (%COLOR% is no color). They are trimmed and
// read up to the first NUL, with or without "#". A last odd byte is dropped, but an unpaired
// surrogate, "12H" or "Dark" for "dark" is refused.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadSettingTest,
    ::testing::Values(
        ReadCase{"SizeInRange", "size", {kRegDword, dword(60)}, SettingValue::number(60)},
        ReadCase{"SizeAboveItsBound", "size", {kRegDword, dword(120)}, std::nullopt},
        ReadCase{"SizeBelowItsBound", "size", {kRegDword, dword(49)}, std::nullopt},
        ReadCase{"SizeNegativeIsSigned", "size", {kRegDword, dword(0xffffffff)}, std::nullopt},
        ReadCase{"SizeAsText", "size", {kRegSz, wide(u"80")}, std::nullopt},
        ReadCase{"SizeBigEndian", "size", {kRegDwordBigEndian, {0, 0, 0, 70}}, SettingValue::number(70)},
        ReadCase{"SizeOfThreeBytes", "size", {kRegDword, {70, 0, 0}}, std::nullopt},
        ReadCase{"SizeAsBinary", "size", {kRegBinary, dword(70)}, std::nullopt},
        ReadCase{"SecondsTwoIsTrue", "seconds", {kRegDword, dword(2)}, SettingValue::boolean(true)},
        ReadCase{"SecondsZeroIsFalse", "seconds", {kRegDword, dword(0)}, SettingValue::boolean(false)},
        ReadCase{"SecondsAsText", "seconds", {kRegSz, wide(u"true")}, std::nullopt},
        ReadCase{"ColorUpperCase", "ballcolor", {kRegSz, wide(u"#ABCDEF")}, SettingValue::color({0xab, 0xcd, 0xef})},
        ReadCase{"ColorMultiWithNuls",
                 "ballcolor",
                 {kRegMultiSz, wide(u"#102030\0\0"sv)},
                 SettingValue::color({0x10, 0x20, 0x30})},
        ReadCase{"ColorExpandNotExpanded", "ballcolor", {kRegExpandSz, wide(u"%COLOR%")}, std::nullopt},
        ReadCase{"ColorExpandPlain", "ballcolor", {kRegExpandSz, wide(u" 00ff00 ")}, SettingValue::color({0, 255, 0})},
        ReadCase{"ColorWithoutNulAndOddByte",
                 "ballcolor",
                 {kRegSz, {'#', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, 'x'}},
                 SettingValue::color({0x12, 0x34, 0x56})},
        ReadCase{"ColorAsDword", "ballcolor", {kRegDword, dword(0x102030)}, std::nullopt},
        ReadCase{"ColorWithUnpairedSurrogate", "ballcolor", {kRegSz, wide(u"#10203\xD800")}, std::nullopt},
        ReadCase{"TimeFormatWithLineFeed",
                 "clockformat",
                 {kRegSz, wide(u"auto\n")},
                 SettingValue::time_format(HourFormat::Auto)},
        ReadCase{"TimeFormat24",
                 "clockformat",
                 {kRegMultiSz, wide(u"24\0"sv)},
                 SettingValue::time_format(HourFormat::Hours24)},
        ReadCase{"TimeFormat12H", "clockformat", {kRegSz, wide(u"12H")}, std::nullopt},
        ReadCase{"ChoiceTrimmed", "theme", {kRegSz, wide(u" dark ")}, SettingValue::choice("dark")},
        ReadCase{"ChoiceWithQuotesAndAccent",
                 "theme",
                 {kRegSz, wide(u"light \"quoted\" \\ \u00e9")},
                 SettingValue::choice("light \"quoted\" \\ \xC3\xA9")},
        ReadCase{"ChoiceUnknown", "theme", {kRegSz, wide(u"Dark")}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

// The fake answers kMoreData three times, each time with a larger size, and read_setting grows its
// buffer and asks again until the whole value fits.
TEST(SettingsStoreTest, AValueThatGrowsWhileItIsReadIsReadWhole) {
    FakeRegistry registry;
    registry.values["ballcolor"] = {kRegSz, wide(u"#123456")};
    registry.more_data_answers = 3;
    OpenedKey key = registry.open_key(kVemboKey);
    const auto setting = read_setting(*key.key, option("ballcolor"));
    ASSERT_TRUE(setting.has_value());
    EXPECT_EQ(setting->second, SettingValue::color({0x12, 0x34, 0x56}));
}

// size 120 is out of bounds and nightmode is no face option, so neither is loaded. The key is
// opened once and closed, with no create.
TEST(SettingsStoreTest, LoadingReadsTheTablesOptionsFromTheFacesKey) {
    FakeRegistry registry;
    registry.values = {{"seconds", {kRegDword, dword(0)}},
                       {"size", {kRegDword, dword(120)}},
                       {"ballcolor", {kRegSz, wide(u"#ABCDEF")}},
                       {"nightmode", {kRegSz, wide(u"on")}}};
    const SettingsMap settings = load_settings(registry, "Vembo", FACE_OPTIONS);
    SettingsMap expected;
    expected.insert("seconds", SettingValue::boolean(false));
    expected.insert("ballcolor", SettingValue::color({0xab, 0xcd, 0xef}));
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"open Software\\Quarvelin\\Vembo", "close"}));
}

// A missing key is quiet, as on the first run, while any other open failure logs one warning with
// the error's text and still loads nothing.
TEST(SettingsStoreTest, AMissingOrUnreadableKeyLoadsAsNothing) {
    LogCapture log;
    FakeRegistry missing;
    missing.key_exists = false;
    EXPECT_TRUE(load_settings(missing, "Vembo", FACE_OPTIONS).empty());
    EXPECT_TRUE(log.messages(log::Level::Warn, "quarvelin_windows").empty()) << "the usual first run";

    FakeRegistry denied;
    denied.open_code = kAccessDenied;
    EXPECT_TRUE(load_settings(denied, "Vembo", FACE_OPTIONS).empty());
    EXPECT_EQ(log.messages(log::Level::Warn, "quarvelin_windows"),
              std::vector<std::string>{"Cannot read the stored settings: Access is denied. (os error 5)"});
}

// The two tables are saved in turn to the same key. Each save creates the key, takes its table's
// options in order, sets those in the map and deletes the others, then commits and closes. Map
// entries outside the table are not written by that save, and legacy belongs to no table, so it
// stays. Booleans become dwords 1 or 0, colors lowercase #rrggbb, numbers signed dwords (-5 is
// fffffffb), time formats the text 12, 24 or auto.
TEST(SettingsStoreTest, SavingWritesEachKindAndDeletesWhatIsMissing) {
    FakeRegistry registry;
    registry.values["ballcolor"] = {kRegSz, wide(u"#ffffff")};
    registry.values["legacy"] = {kRegSz, wide(u"kept")};
    SettingsMap settings;
    settings.insert("seconds", SettingValue::boolean(true));
    settings.insert("grooves", SettingValue::boolean(false));
    settings.insert("backgroundcolor", SettingValue::color({0xab, 0xcd, 0xef}));
    settings.insert("size", SettingValue::number(-5));  // the value's own kind decides the form
    settings.insert("clockformat", SettingValue::time_format(HourFormat::Hours12));
    settings.insert("theme", SettingValue::choice("light"));

    ASSERT_TRUE(save_settings(registry, "Vembo", FACE_OPTIONS, settings));
    ASSERT_TRUE(save_settings(registry, "Vembo", kWordOptions, settings));
    EXPECT_EQ(registry.calls,
              (std::vector<std::string>{"create Software\\Quarvelin\\Vembo", "set seconds", "set grooves",
                                        "delete ballcolor", "set backgroundcolor", "set size", "commit", "close",
                                        "create Software\\Quarvelin\\Vembo", "set clockformat", "set theme", "commit",
                                        "close"}));
    const std::map<std::string, RegValue> expected = {
        {"seconds", {kRegDword, dword(1)}},
        {"grooves", {kRegDword, dword(0)}},
        {"backgroundcolor", {kRegSz, wide(u"#abcdef")}},
        {"size", {kRegDword, dword(0xfffffffb)}},
        {"clockformat", {kRegSz, wide(u"12")}},
        {"theme", {kRegSz, wide(u"light")}},
        {"legacy", {kRegSz, wide(u"kept")}},
    };
    EXPECT_EQ(registry.values, expected);

    SettingsMap automatic;
    automatic.insert("clockformat", SettingValue::time_format(HourFormat::Auto));
    ASSERT_TRUE(save_settings(registry, "Vembo", kWordOptions, automatic));
    EXPECT_EQ(registry.values["clockformat"], (RegValue{kRegSz, wide(u"auto")}));
}

// With an empty map every option is deleted. A delete answering success or any of the not-found
// codes counts as done, so the save goes on.
TEST(SettingsStoreTest, DeletingAValueThatIsNotThereIsNoError) {
    for (ErrorCode code : {kSuccess, kFileNotFound, kPathNotFound, kInvalidDrive, kBadNetPath, kBadNetName}) {
        FakeRegistry registry;
        registry.delete_results["ballcolor"] = code;
        EXPECT_TRUE(save_settings(registry, "Vembo", FACE_OPTIONS, SettingsMap())) << code;
    }
    FakeRegistry registry;
    // kAccessDenied on ballcolor ends the save there. The message is the key's failure_detail and
    // then the error text, and the key is closed without commit.
    registry.delete_results["ballcolor"] = kAccessDenied;
    const auto saved = save_settings(registry, "Vembo", FACE_OPTIONS, SettingsMap());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kAccessDenied);
    EXPECT_EQ(saved.error().message, "Cannot write the fake: Access is denied. (os error 5)");
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"create Software\\Quarvelin\\Vembo", "delete seconds",
                                                        "delete grooves", "delete ballcolor", "close"}));
}

// with_defaults gives every option a value, so each is set in table order. The set of ballcolor
// fails with kDiskFull, nothing after it is tried, and close follows without commit.
TEST(SettingsStoreTest, TheFirstFailingCallEndsTheSaveWithoutACommit) {
    FakeRegistry registry;
    registry.set_failures["ballcolor"] = kDiskFull;
    const SettingsMap settings = SettingsMap::with_defaults({}, FACE_OPTIONS);
    const auto saved = save_settings(registry, "Vembo", FACE_OPTIONS, settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kDiskFull);
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"create Software\\Quarvelin\\Vembo", "set seconds",
                                                        "set grooves", "set ballcolor", "close"}));
}

// Without a key the message is the error text alone, and no value is written.
TEST(SettingsStoreTest, AKeyThatCannotBeCreatedWritesNothing) {
    FakeRegistry registry;
    registry.create_code = kAccessDenied;
    const auto saved = save_settings(registry, "Vembo", FACE_OPTIONS, SettingsMap::with_defaults({}, FACE_OPTIONS));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 5u);
    EXPECT_EQ(saved.error().message, "Access is denied. (os error 5)");
    EXPECT_TRUE(registry.values.empty());
}

// The store file in a temporary XDG_CONFIG_HOME.
class StoreFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv xdg{"XDG_CONFIG_HOME", folder.path().string()};
    // The path the overloads without a registry use once XDG_CONFIG_HOME points into folder.
    std::filesystem::path file = folder.path() / "quarvelin" / "registry.reg";
};

// Two saves with different tables write into one section, and the second keeps the lines of the
// first. The choice's quotes and backslash are escaped in the file and unescaped when read, so
// merging the two loads gives the map back.
TEST_F(StoreFileTest, EveryKindGoesThroughTheFileAndBack) {
    SettingsMap settings;
    settings.insert("seconds", SettingValue::boolean(false));
    settings.insert("grooves", SettingValue::boolean(true));
    settings.insert("ballcolor", SettingValue::color({0xab, 0xcd, 0xef}));
    settings.insert("backgroundcolor", SettingValue::color({1, 2, 3}));
    settings.insert("size", SettingValue::number(50));
    settings.insert("clockformat", SettingValue::time_format(HourFormat::Hours24));
    settings.insert("theme", SettingValue::choice("light \"quoted\" \\ \xC3\xA9"));

    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, settings));
    ASSERT_TRUE(save_settings("Vembo", kWordOptions, settings));
    EXPECT_EQ(read_file(file),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
              "\"seconds\"=dword:00000000\n"
              "\"grooves\"=dword:00000001\n"
              "\"ballcolor\"=\"#abcdef\"\n"
              "\"backgroundcolor\"=\"#010203\"\n"
              "\"size\"=dword:00000032\n"
              "\"clockformat\"=\"24\"\n"
              "\"theme\"=\"light \\\"quoted\\\" \\\\ \xC3\xA9\"\n"
              "\n");
    EXPECT_EQ(SettingsMap::merge(load_settings("Vembo", FACE_OPTIONS), load_settings("Vembo", kWordOptions)), settings);
}

// Forms other than the ones written are read: a dword of 2 as true, uppercase hex, REG_MULTI_SZ
// text and a big-endian dword. 120 is out of bounds and dropped.
TEST_F(StoreFileTest, StoredFormsAreReadAndTheNextSaveNormalisesThem) {
    write_file(file, std::string(kFileHeader) +
                         "\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                         "\"size\"=dword:00000078\n"     // 120: out of range
                         "\"seconds\"=dword:00000002\n"  // true
                         "\"ballcolor\"=\"#ABCDEF\"\n"   // upper case
                         "\"backgroundcolor\"=hex(7):23,00,31,00,30,00,32,00,30,00,33,00,30,00,00,00,00,00,00,00\n"
                         "\"grooves\"=hex(5):00,00,00,00\n");
    const SettingsMap loaded = load_settings("Vembo", FACE_OPTIONS);
    SettingsMap expected;
    expected.insert("seconds", SettingValue::boolean(true));
    expected.insert("grooves", SettingValue::boolean(false));
    expected.insert("ballcolor", SettingValue::color({0xab, 0xcd, 0xef}));
    expected.insert("backgroundcolor", SettingValue::color({0x10, 0x20, 0x30}));
    EXPECT_EQ(loaded, expected);

    // Saving the loaded values, with defaults for the rest, rewrites each line in place in its
    // written form. size takes its default, written as 0000005a (90), and no blank line is added
    // since the file had none.
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, SettingsMap::with_defaults(loaded, FACE_OPTIONS)));
    EXPECT_EQ(read_file(file), std::string(kFileHeader) +
                                   "\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                                   "\"size\"=dword:0000005a\n"
                                   "\"seconds\"=dword:00000001\n"
                                   "\"ballcolor\"=\"#abcdef\"\n"
                                   "\"backgroundcolor\"=\"#102030\"\n"
                                   "\"grooves\"=dword:00000000\n");
}

// Options missing from the map are deleted, leaving only size (70 is 00000046). Saving the same
// map again deletes values already gone, which is no error.
TEST_F(StoreFileTest, AnOptionLeftOutIsDeletedFromTheFile) {
    SettingsMap settings = SettingsMap::with_defaults({}, FACE_OPTIONS);
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, settings));
    SettingsMap without;
    without.insert("size", SettingValue::number(70));
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, without));
    EXPECT_EQ(read_file(file), std::string(kFileHeader) +
                                   "\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                                   "\"size\"=dword:00000046\n\n");
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, without)) << "deleting what is not there is no error";
}

// hex(5) is the big-endian dword, so 00,00,00,46 reads as 70.
TEST_F(StoreFileTest, BigEndianSeventyIsReadAsSeventy) {
    write_file(file, std::string(kFileHeader) +
                         "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                         "\"size\"=hex(5):00,00,00,46\n");
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 70);
}

// Another key, a comment, a value of no option and CRLF line ends must all stay as they are.
TEST_F(StoreFileTest, ForeignKeysValuesAndLinesSurviveASaveByteForByte) {
    const std::string before =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; written by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Other]\r\n"
        "\"size\"=dword:00000011\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\r\n"
        "\"oldsetting\"=\"from version 1\"\r\n"
        "\"ballcolor\"=rgb(1, 2, 3)\r\n"
        "\"size\"=dword:00000050\r\n"
        "\r\n";
    write_file(file, before);
    // rgb(1, 2, 3) does not read, so ballcolor is not loaded.
    EXPECT_FALSE(load_settings("Vembo", FACE_OPTIONS).contains("ballcolor")) << "a line not understood";

    SettingsMap settings;
    settings.insert("size", SettingValue::number(60));
    settings.insert("ballcolor", SettingValue::color({0, 0, 0x80}));
    // The new ballcolor line takes the place of the line not understood, size is replaced in place
    // with 60 as 0000003c, and the file loads back to exactly the saved map.
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, settings));
    EXPECT_EQ(read_file(file),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; written by hand\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Other]\r\n"
              "\"size\"=dword:00000011\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\r\n"
              "\"oldsetting\"=\"from version 1\"\r\n"
              "\"ballcolor\"=\"#000080\"\r\n"  // in place of the line not understood
              "\"size\"=dword:0000003c\r\n"
              "\r\n");
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS), settings);
}

// Passes every call to the file registry except one value write, which fails.
class FailingRegistry final : public Registry {
public:
    FailingRegistry(Registry& inner, std::string failing_name)
        : inner_(inner), failing_name_(std::move(failing_name)) {}
    OpenedKey open_key(std::string_view path) override { return inner_.open_key(path); }
    // Only keys from create_key are wrapped, since only a save sets values; opening for a load
    // passes straight through.
    OpenedKey create_key(std::string_view path) override {
        OpenedKey opened = inner_.create_key(path);
        if (opened.key) opened.key = std::make_unique<Key>(std::move(opened.key), failing_name_);
        return opened;
    }

private:
    class Key final : public RegistryKey {
    public:
        Key(std::unique_ptr<RegistryKey> inner, std::string failing_name)
            : inner_(std::move(inner)), failing_name_(std::move(failing_name)) {}
        ErrorCode query_value(std::string_view name, ValueType& type, std::span<std::uint8_t> buffer,
                              std::size_t& size) override {
            return inner_->query_value(name, type, buffer, size);
        }
        ErrorCode set_value(std::string_view name, ValueType type, std::span<const std::uint8_t> data) override {
            // Refused before the inner key sees it, so the inner key holds only the values set
            // before, and they are never committed.
            if (name == failing_name_) return kAccessDenied;
            return inner_->set_value(name, type, data);
        }
        ErrorCode delete_value(std::string_view name) override { return inner_->delete_value(name); }
        ErrorCode commit() override { return inner_->commit(); }

    private:
        std::unique_ptr<RegistryKey> inner_;
        std::string failing_name_;
    };
    Registry& inner_;
    std::string failing_name_;
};

// After size fails, the FileRegistry key is dropped without commit, so the values set before it go
// with it. The file keeps its bytes and is the only entry in its folder.
TEST_F(StoreFileTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::string before = std::string(kFileHeader) +
                               "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                               "\"seconds\"=dword:00000000\n"
                               "\"size\"=dword:00000050\n";
    write_file(file, before);
    FileRegistry store(file);
    FailingRegistry failing(store, "size");
    const auto saved = save_settings(failing, "Vembo", FACE_OPTIONS, SettingsMap::with_defaults({}, FACE_OPTIONS));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kAccessDenied);
    EXPECT_EQ(read_file(file), before) << "the values before the failing one are not written either";
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(file.parent_path()), std::filesystem::directory_iterator{}),
        1)
        << "no file left over";
}

// A store whose text is not UTF-8 loads as nothing, with one warning. The warning gives the file's
// failure detail, then the kBadDatabase text.
TEST_F(StoreFileTest, AnUnreadableStoreLoadsAsNothingAndIsNeverReplaced) {
    const std::string before =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
        "\"size\"=\"\xFF\xFE\"\n";  // not UTF-8
    write_file(file, before);
    LogCapture log;
    EXPECT_TRUE(load_settings("Vembo", FACE_OPTIONS).empty());
    const std::string reason = file.string() +
                               " is not a registry file that can be read (its text is not valid UTF-8), so it is "
                               "left as it is: The configuration registry database is corrupt. (os error 1009)";
    EXPECT_EQ(log.messages(log::Level::Warn, "quarvelin_windows"),
              std::vector<std::string>{"Cannot read the stored settings: " + reason});

    // The save fails with the same code and message, and the file is left as it was.
    const auto saved = save_settings("Vembo", FACE_OPTIONS, SettingsMap::with_defaults({}, FACE_OPTIONS));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kBadDatabase);
    EXPECT_EQ(saved.error().message, reason);
    EXPECT_EQ(read_file(file), before);
}

// A plain file named quarvelin blocks the store's folder. Loading finds no store, saving fails
// with kPathNotFound, and the file in the way is untouched.
TEST_F(StoreFileTest, AFileWhereTheSettingsFolderShouldBeFailsTheSave) {
    write_file(folder.path() / "quarvelin", "in the way");
    EXPECT_TRUE(load_settings("Vembo", FACE_OPTIONS).empty());
    const auto saved = save_settings("Vembo", FACE_OPTIONS, SettingsMap::with_defaults({}, FACE_OPTIONS));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kPathNotFound);
    EXPECT_EQ(read_file(folder.path() / "quarvelin"), "in the way");
}

// A map holding only size, so a save deletes every other option.
SettingsMap size_only(std::int32_t size) {
    SettingsMap settings;
    settings.insert("size", SettingValue::number(size));
    return settings;
}

// target_exists writes the target first, relative makes the link by a relative path, and chain
// puts a second link in front.
struct LinkCase {
    const char* what;
    bool target_exists;
    bool relative;
    bool chain;  // through a second link
};

class DanglingLinkTest : public StoreFileTest, public ::testing::WithParamInterface<LinkCase> {};

// A store file linked into a folder kept elsewhere (a dotfile repository): the save writes
// the file the links end at and the links stay links.
TEST_P(DanglingLinkTest, TheSaveWritesWhereTheLinksEndAndTheLinksStay) {
    const LinkCase& c = GetParam();
    const auto target = folder.path() / "dotfiles" / "quarvelin" / "registry.reg";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_directories(file.parent_path());
    if (c.target_exists) write_file(target, std::string(kFileHeader) + "; mine\n");
    // With chain the store path links to first_link, which links to the target; without it the
    // store path links to the target itself.
    const std::filesystem::path first_link = c.chain ? folder.path() / "dotfiles" / "link.reg" : file;
    // A relative link resolves from its own folder, so the path is taken relative to first_link's
    // parent.
    std::filesystem::create_symlink(c.relative ? std::filesystem::relative(target, first_link.parent_path()) : target,
                                    first_link);
    if (c.chain) std::filesystem::create_symlink(first_link, file);

    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, size_only(77)));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    if (c.chain) {
        EXPECT_TRUE(std::filesystem::is_symlink(first_link));
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(target));
    const std::string written = read_file(target);
    EXPECT_NE(written.find("\"size\"=dword:0000004d\n"), std::string::npos) << written;
    // An existing target keeps its comment, since the save edits the parsed document; a missing
    // target is created with no such line.
    EXPECT_EQ(written.find("; mine") != std::string::npos, c.target_exists) << written;
    // 77 is written as 0000004d and loads back through the links.
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 77);
    // No temporary file is left beside the link or beside the target.
    for (const auto& where : {file.parent_path(), target.parent_path()}) {
        for (const auto& entry : std::filesystem::directory_iterator(where)) {
            EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DanglingLinkTest,
                         ::testing::Values(LinkCase{"TargetMissing", false, false, false},
                                           LinkCase{"TargetMissingRelative", false, true, false},
                                           LinkCase{"TargetMissingThroughTwoLinks", false, true, true},
                                           LinkCase{"TargetThere", true, false, false},
                                           LinkCase{"TargetThereRelative", true, true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// Two links pointing at each other never reach a file. Loading gives nothing, the save fails with
// code 1921, and both links stay.
TEST_F(StoreFileTest, LinksInACircleFailTheSaveAndStayAsTheyAre) {
    std::filesystem::create_directories(file.parent_path());
    const auto other = file.parent_path() / "other.reg";
    std::filesystem::create_symlink(other, file);
    std::filesystem::create_symlink(file, other);
    EXPECT_TRUE(load_settings("Vembo", FACE_OPTIONS).empty());
    const auto saved = save_settings("Vembo", FACE_OPTIONS, size_only(77));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, 1921u);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_TRUE(std::filesystem::is_symlink(other));
}

// size's damaged line is replaced in place. mine is no face option, so its damaged line stays, and
// seconds already reads true, so its line is unchanged.
TEST_F(StoreFileTest, ADamagedLineOfOurValueIsReplacedAndTheOthersKept) {
    write_file(file, std::string(kFileHeader) +
                         "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                         "\"seconds\"=dword:00000001\n"
                         "\"size\"=dw\n"
                         "\"mine\"=dw\n");
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).find("size"), nullptr);
    SettingsMap settings = size_only(60);
    settings.insert("seconds", SettingValue::boolean(true));
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, settings));
    EXPECT_EQ(read_file(file), std::string(kFileHeader) +
                                   "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                                   "\"seconds\"=dword:00000001\n"
                                   "\"size\"=dword:0000003c\n"
                                   "\"mine\"=dw\n");
}

// The id of a process that has ended.
pid_t ended_process() {
    // The child exits at once and is reaped, so its pid is of a process that has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Sets when a file was last changed, relative to now.
void set_modified(const std::filesystem::path& path, std::chrono::seconds from_now) {
    // UTIME_OMIT leaves the access time; only the modification time is set, to now plus from_now
    // in whole seconds.
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec + from_now.count(), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Temporaries are named ".<store file name>.<pid>-<counter>.tmp", and the save removes such a file
// whose pid runs no process. The kept names each change one thing: a pid that is running (this
// process's parent), an extra suffix, no counter, a counter that is no number, another store's
// name, no leading dot, and an unrelated file.
TEST_F(StoreFileTest, TheNextSaveRemovesTheTemporariesOfKilledSavesAndNothingElse) {
    write_file(file, std::string(kFileHeader));
    const pid_t ended = ended_process();
    ASSERT_GT(ended, 0);
    const auto beside = [&](const std::string& name) { return file.parent_path() / name; };
    const std::vector<std::string> stale = {
        ".registry.reg." + std::to_string(ended) + "-0.tmp",
        ".registry.reg." + std::to_string(ended) + "-17.tmp",
    };
    const std::vector<std::string> kept = {
        ".registry.reg." + std::to_string(getppid()) + "-0.tmp",  // a save of a running process
        ".registry.reg." + std::to_string(ended) + "-0.tmp.bak", ".registry.reg." + std::to_string(ended) + ".tmp",
        ".registry.reg." + std::to_string(ended) + "-x.tmp",     ".other.reg." + std::to_string(ended) + "-0.tmp",
        "registry.reg." + std::to_string(ended) + "-0.tmp",      "notes.txt",
    };
    for (const auto& name : stale) write_file(beside(name), "half a save");
    for (const auto& name : kept) write_file(beside(name), "not ours to remove");
    // Untouched long enough to count as abandoned, so that only their names decide here.
    for (const auto& names : {stale, kept}) {
        for (const auto& name : names) set_modified(beside(name), -(kAbandonedTemporaryAge + 1min));
    }

    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, size_only(60)));
    for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(beside(name))) << name;
    for (const auto& name : kept) EXPECT_EQ(read_file(beside(name)), "not ours to remove") << name;
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 60);
}

// A temporary whose process id runs no process here may still be a save under way, by a
// process of another process namespace that shares the folder: only one that has also not
// been written to for a long time is taken for abandoned.
TEST_F(StoreFileTest, ATemporaryIsRemovedOnlyWhenItsProcessIsGoneAndItIsOld) {
    write_file(file, std::string(kFileHeader));
    const pid_t ended = ended_process();
    ASSERT_GT(ended, 0);
    // This test process's parent runs for as long as the test does.
    const pid_t running = getppid();
    // A temporary is removed only when its pid runs no process and its modification time lies more
    // than kAbandonedTemporaryAge in the past. A time ahead of the clock does not count as old.
    const struct {
        const char* what;
        pid_t owner;
        std::chrono::seconds from_now;
        bool removed;
    } cases[] = {
        {"just written, process gone", ended, 0s, false},
        {"half the age, process gone", ended, -std::chrono::seconds(kAbandonedTemporaryAge) / 2, false},
        {"ahead of the clock, process gone", ended, 1h, false},
        {"old, process running", running, -(kAbandonedTemporaryAge + 1min), false},
        {"just written, process running", running, 0s, false},
        {"old, process gone", ended, -(kAbandonedTemporaryAge + 1min), true},
        {"very old, process gone", ended, -std::chrono::hours(24 * 365), true},
    };
    int counter = 0;
    // Each case leaves one temporary, saves once and then removes what is left, so no case sees
    // another case's file.
    for (const auto& c : cases) {
        const auto temporary = file.parent_path() /
                               (".registry.reg." + std::to_string(c.owner) + "-" + std::to_string(counter++) + ".tmp");
        write_file(temporary, "half a save");
        set_modified(temporary, c.from_now);
        // counter has already been incremented, so the saves write sizes 51 to 57, one each.
        ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, size_only(50 + counter))) << c.what;
        EXPECT_EQ(std::filesystem::exists(temporary), !c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(read_file(temporary), "half a save") << c.what;
        }
        std::filesystem::remove(temporary);
    }
}

// A valid store file of exactly `size` bytes: a long comment fills it up.
std::string store_of_size(std::size_t size) {
    std::string text = std::string(kFileHeader) +
                       "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
                       "\"size\"=dword:00000037\n;";
    // The text so far ends in ";", so the filler lengthens a comment line, and one byte is kept
    // for the last line feed, making exactly size bytes. size must be larger than the text above
    // it.
    text.append(size - text.size() - 1, 'x');
    text += '\n';
    return text;
}

// A file of exactly kMaxStoreBytes is read (00000037 is 55). Saving 56 changes one digit of a
// fixed-width dword line, so the file stays the same length and within the limit.
TEST_F(StoreFileTest, AStoreUpToTheLimitIsReadAndSaved) {
    write_file(file, store_of_size(kMaxStoreBytes));
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 55);
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, size_only(56)));
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 56);
}

// One byte more and the store is refused for both load and save, with the same message naming the
// limit, and the file is left.
TEST_F(StoreFileTest, AStoreAboveTheLimitLoadsAsNothingAndIsNeverReplaced) {
    const std::string before = store_of_size(kMaxStoreBytes + 1);
    write_file(file, before);
    LogCapture log;
    EXPECT_TRUE(load_settings("Vembo", FACE_OPTIONS).empty());
    const std::string reason = file.string() +
                               " is larger than the 1048576 bytes a settings file may hold, so it is left as it "
                               "is: The file size exceeds the limit allowed and cannot be saved. (os error 223)";
    EXPECT_EQ(log.messages(log::Level::Warn, "quarvelin_windows"),
              std::vector<std::string>{"Cannot read the stored settings: " + reason});

    const auto saved = save_settings("Vembo", FACE_OPTIONS, size_only(56));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kFileTooLarge);
    EXPECT_EQ(saved.error().message, reason);
    EXPECT_TRUE(read_file(file) == before) << "the file is left as it was";
}

// A save never writes a store that the next read would refuse: it fails as a read of a store
// too large does, and the old file stays as it was, readable.
TEST_F(StoreFileTest, ASaveThatWouldGrowTheStorePastTheLimitFailsAndKeepsTheOldFile) {
    const std::string before = store_of_size(kMaxStoreBytes);
    write_file(file, before);
    SettingsMap settings = size_only(56);
    settings.insert("seconds", SettingValue::boolean(true));  // a line more

    const auto saved = save_settings("Vembo", FACE_OPTIONS, settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code, kFileTooLarge);
    EXPECT_EQ(saved.error().message,
              file.string() +
                  " is larger than the 1048576 bytes a settings file may hold, so it is left as it is: The file "
                  "size exceeds the limit allowed and cannot be saved. (os error 223)");
    // Neither the store nor its folder changes: no temporary is left beside it.
    EXPECT_TRUE(read_file(file) == before) << "the file is left as it was";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().filename(), "registry.reg") << "nothing else is left in the folder";
    }
    // The old file still reads, and a save that only changes one dword line keeps the same length
    // and goes through.
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 55);
    ASSERT_TRUE(save_settings("Vembo", FACE_OPTIONS, size_only(57))) << "a save that fits still goes through";
    EXPECT_EQ(load_settings("Vembo", FACE_OPTIONS).number("size"), 57);
}

}  // namespace
}  // namespace quarvelin
