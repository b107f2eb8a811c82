// The ".reg" text: the value forms written and read, and everything else kept byte for byte.
#include "quarvelin/settings_store/reg_document.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace quarvelin::registry {
namespace {

// Tests of RegDocument, the in-memory form of a ".reg" text. parse keeps every line of the text,
// get and has_key look up values and keys, set and remove change only the lines of the named
// value, and serialize writes the text back. Comments, other keys, lines not understood, the line
// ends and the encoding are kept byte for byte. format_value gives the line for one value, and
// is_valid_path and is_valid_name refuse what would break the file. kKey names the key with its
// hive, as the file's section headers do.
constexpr std::string_view kKey = "HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo";

// UTF-16LE of an ASCII text with its NUL.
std::vector<std::uint8_t> wide(std::string_view ascii) {
    std::vector<std::uint8_t> out;
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    // The two zero bytes are the NUL unit, so "x" becomes 78 00 00 00.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Parses text that a test expects to be valid. On failure it reports the parse error and still
// returns an empty document, so the test goes on.
RegDocument parsed(std::string_view text) {
    auto document = RegDocument::parse(text);
    EXPECT_TRUE(document) << document.error();
    return document ? std::move(*document) : RegDocument();
}

// One value form. what names the gtest case, and line is the exact text format_value must give,
// including its line feed.
struct FormatCase {
    const char* what;
    std::string name;
    RegValue value;
    std::string line;
};

class ValueFormTest : public ::testing::TestWithParam<FormatCase> {};

// Each form is checked three ways: format_value gives the line, a document holding the value
// writes that line, and parsing the written text gives back the same type and bytes.
TEST_P(ValueFormTest, IsWrittenInRegeditFormAndReadBack) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(RegDocument::format_value(c.name, c.value), c.line);

    RegDocument document;
    document.set(kKey, c.name, c.value);
    const std::string text = document.serialize();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    const auto back = parsed(text).get(kKey, c.name);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, c.value);
}

// A text value is written quoted only when it is UTF-16LE ending in its NUL with no line feed;
// otherwise it becomes hex(n). The same goes for any type without a form of its own, with n the
// type in lowercase hex, so type 11 gives hex(b) and 0x12345 gives hex(12345). A dword takes
// dword: only with exactly four bytes.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueFormTest,
    ::testing::Values(
        FormatCase{"dword", "size", {kRegDword, {0x5a, 0, 0, 0}}, "\"size\"=dword:0000005a\n"},
        FormatCase{"negative dword", "n", {kRegDword, {0xff, 0xff, 0xff, 0xff}}, "\"n\"=dword:ffffffff\n"},
        FormatCase{"text", "ballcolor", {kRegSz, wide("#abcdef")}, "\"ballcolor\"=\"#abcdef\"\n"},
        FormatCase{"quotes and backslashes",
                   "a\"b\\c",
                   {kRegSz, wide("say \"hi\" C:\\dir\\")},
                   "\"a\\\"b\\\\c\"=\"say \\\"hi\\\" C:\\\\dir\\\\\"\n"},
        // "é€😀": U+00E9, U+20AC and a surrogate pair.
        FormatCase{"non-ASCII text",
                   "word",
                   {kRegSz, {0xe9, 0x00, 0xac, 0x20, 0x3d, 0xd8, 0x00, 0xde, 0x00, 0x00}},
                   "\"word\"=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n"},
        FormatCase{"empty text", "e", {kRegSz, {0, 0}}, "\"e\"=\"\"\n"},
        FormatCase{"default value", "", {kRegSz, wide("x")}, "@=\"x\"\n"},
        FormatCase{"text without its NUL", "t", {kRegSz, {0x41, 0x00}}, "\"t\"=hex(1):41,00\n"},
        FormatCase{"text with a line feed", "t", {kRegSz, wide("a\nb")}, "\"t\"=hex(1):61,00,0a,00,62,00,00,00\n"},
        FormatCase{"expandable text", "x", {kRegExpandSz, wide("%A%")}, "\"x\"=hex(2):25,00,41,00,25,00,00,00\n"},
        FormatCase{"multi text with NULs",
                   "m",
                   {kRegMultiSz, {0x23, 0, 0x31, 0, 0, 0, 0, 0}},
                   "\"m\"=hex(7):23,00,31,00,00,00,00,00\n"},
        FormatCase{"big-endian dword", "size", {kRegDwordBigEndian, {0, 0, 0, 70}}, "\"size\"=hex(5):00,00,00,46\n"},
        FormatCase{"binary", "b", {kRegBinary, {0xde, 0xad}}, "\"b\"=hex:de,ad\n"},
        FormatCase{"empty binary", "b", {kRegBinary, {}}, "\"b\"=hex:\n"},
        FormatCase{"no type", "z", {kRegNone, {1}}, "\"z\"=hex(0):01\n"},
        FormatCase{"qword", "q", {11, {1, 2, 3, 4, 5, 6, 7, 8}}, "\"q\"=hex(b):01,02,03,04,05,06,07,08\n"},
        FormatCase{"dword of three bytes", "d", {kRegDword, {1, 2, 3}}, "\"d\"=hex(4):01,02,03\n"},
        FormatCase{"a type above 255", "big", {0x12345, {7}}, "\"big\"=hex(12345):07\n"}),
    [](const auto& info) {
        // Makes a gtest name from the description by replacing each character that is not a letter
        // or digit, so "negative dword" becomes negative_dword.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// Sixty bytes at three characters each would run past 80 columns. The list therefore breaks after
// a comma with a backslash and goes on over lines indented by two spaces, using the line end
// passed in ("\r\n") for the breaks.
TEST(RegDocumentTest, LongHexListsGoOnOverIndentedLinesAndReadBack) {
    RegValue value{kRegBinary, std::vector<std::uint8_t>(60, 0xab)};
    const std::string line = RegDocument::format_value("blob", value, "\r\n");
    EXPECT_NE(line.find(",\\\r\n  ab,"), std::string::npos) << line;
    // Measures each line from one CRLF to the next; none may be longer than 80 characters.
    for (std::size_t start = 0, end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 80u) << line;
    }
    RegDocument document;
    document.set(kKey, "blob", value);
    EXPECT_EQ(parsed(document.serialize()).get(kKey, "blob"), value);
}

// An empty document is the header and one blank line. set adds one section for the new key, and
// each new value a line in the order set. has_key is true for the key's parent path too, but not
// for a path cut inside a name.
TEST(RegDocumentTest, ANewFileHasTheHeaderAndOneSectionForTheKey) {
    RegDocument document;
    EXPECT_EQ(document.serialize(), "Windows Registry Editor Version 5.00\n\n");
    EXPECT_FALSE(document.has_key(kKey));
    document.set(kKey, "seconds", {kRegDword, {1, 0, 0, 0}});
    document.set(kKey, "ballcolor", {kRegSz, wide("#c0c0c0")});
    EXPECT_EQ(document.serialize(),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
              "\"seconds\"=dword:00000001\n"
              "\"ballcolor\"=\"#c0c0c0\"\n"
              "\n");
    EXPECT_TRUE(document.has_key(kKey));
    EXPECT_TRUE(document.has_key("HKEY_CURRENT_USER\\Software\\Quarvelin"));
    EXPECT_FALSE(document.has_key("HKEY_CURRENT_USER\\Software\\Quarv"));
}

// A file as a person or regedit may leave it: CRLF line ends, comments, other keys, values
// the reader does not understand, odd spacing, a hex list over several lines.
constexpr std::string_view kRichFile =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; kept by hand\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"size\"=dword:00000011\r\n"
    "\r\n"
    "[hkey_current_user\\software\\quarvelin\\vembo]\r\n"
    "\"Seconds\" = dword:0000000A\r\n"
    "\"ballcolor\"=rgb(1,2,3)\r\n"
    "\"blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"legacy\"=\"from an older version\"\r\n"
    "@=\"default\"\r\n"
    "not a value line\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo\\Child]\r\n"
    "\"size\"=dword:00000022\r\n";

// Parsing and serializing without changes gives back the same bytes: CRLFs, a UTF-8 byte order
// mark and a text without a final line end are kept.
TEST(RegDocumentTest, AFileReadAndWrittenUntouchedIsTheSameBytes) {
    const std::string_view utf8_bom = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[K]\n\"a\"=\"\xC3\xA9\"";
    for (std::string_view text : {kRichFile, utf8_bom}) {
        EXPECT_EQ(parsed(text).serialize(), text);
    }
    // regedit's own export encoding: UTF-16LE with a byte order mark.
    std::string utf16 = "\xFF\xFE";
    // Each ASCII byte followed by a zero byte gives the UTF-16LE of kRichFile after its mark.
    for (char c : std::string(kRichFile)) {
        utf16 += c;
        utf16 += '\0';
    }
    RegDocument document = parsed(utf16);
    EXPECT_EQ(document.serialize(), utf16);
    // The hex list with its continuation line reads as four bytes in the UTF-16 text as well.
    EXPECT_EQ(document.get(kKey, "blob"), (RegValue{kRegBinary, {1, 2, 3, 4}}));
}

TEST(RegDocumentTest, NamesAndPathsCompareWithoutCaseAndTheLastLineWins) {
    RegDocument document = parsed(kRichFile);
    // The lowercase section header still matches kKey, and "Seconds" with spaces around "=" and
    // uppercase hex reads as 10.
    EXPECT_EQ(document.get(kKey, "seconds"), (RegValue{kRegDword, {10, 0, 0, 0}}));
    // @ is the key's default value, looked up by the empty name.
    EXPECT_EQ(document.get(kKey, ""), (RegValue{kRegSz, wide("default")}));
    EXPECT_EQ(document.get(kKey, "size"), std::nullopt) << "the child key's value is not the key's";
    EXPECT_EQ(document.get(kKey, "ballcolor"), std::nullopt) << "a line not understood is no value";

    // K has a section twice, and the later line of the same name (in other case) is the one get
    // sees.
    RegDocument twice =
        parsed("Windows Registry Editor Version 5.00\n[K]\n\"a\"=dword:00000001\n[K]\n\"A\"=dword:00000002\n");
    EXPECT_EQ(twice.get("K", "a"), (RegValue{kRegDword, {2, 0, 0, 0}}));
    // After remove, get finds no value in either section, so removing does not uncover the earlier
    // line.
    EXPECT_TRUE(twice.remove("K", "a"));
    EXPECT_EQ(twice.get("K", "a"), std::nullopt) << "no older line comes back";
}

// set replaces a value's line in place, in the file's CRLF form. A new value goes after the key's
// last value line, before the line not understood. remove takes a hex line together with its
// continuation, and reports false for a value never there.
TEST(RegDocumentTest, WritingOurValuesKeepsEveryOtherLineByteForByte) {
    RegDocument document = parsed(kRichFile);
    document.set(kKey, "seconds", {kRegDword, {0, 0, 0, 0}});    // replaced in place
    document.set(kKey, "ballcolor", {kRegSz, wide("#abcdef")});  // replaces the damaged line
    document.set(kKey, "size", {kRegDword, {90, 0, 0, 0}});      // a new line
    EXPECT_TRUE(document.remove(kKey, "blob"));                  // removed with its continuation
    EXPECT_FALSE(document.remove(kKey, "grooves"));              // never there
    EXPECT_EQ(document.serialize(),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; kept by hand\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
              "\"size\"=dword:00000011\r\n"
              "\r\n"
              "[hkey_current_user\\software\\quarvelin\\vembo]\r\n"
              "\"seconds\"=dword:00000000\r\n"
              "\"ballcolor\"=\"#abcdef\"\r\n"
              "\"legacy\"=\"from an older version\"\r\n"
              "@=\"default\"\r\n"
              "\"size\"=dword:0000005a\r\n"
              "not a value line\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo\\Child]\r\n"
              "\"size\"=dword:00000022\r\n");
}

// Setting the value already stored leaves its line as written, spacing, case and short hex
// included.
TEST(RegDocumentTest, AValueWrittenAgainUnchangedKeepsItsLineAsWritten) {
    const std::string text = "Windows Registry Editor Version 5.00\n[K]\n  \"size\" =  DWORD:5A  \n";
    RegDocument document = parsed(text);
    document.set("K", "size", {kRegDword, {0x5a, 0, 0, 0}});
    EXPECT_EQ(document.serialize(), text);
}

// A line "a"=- marks the value deleted, so get finds nothing though an earlier line holds it; a
// later set brings the value back.
TEST(RegDocumentTest, ADeletionLineHidesTheValueAndIsReplacedBySet) {
    RegDocument document = parsed("Windows Registry Editor Version 5.00\n[K]\n\"a\"=dword:00000001\n\"a\"=-\n");
    EXPECT_EQ(document.get("K", "a"), std::nullopt);
    document.set("K", "a", {kRegDword, {3, 0, 0, 0}});
    EXPECT_EQ(document.get("K", "a"), (RegValue{kRegDword, {3, 0, 0, 0}}));
}

// before and after are the lines of section [K], below the header, as parsed and as serialized
// after setting size to 90.
struct DamagedCase {
    const char* what;
    std::string before;  // the lines of section [K]
    std::string after;
};

class DamagedLineTest : public ::testing::TestWithParam<DamagedCase> {};

// A line of a value's name whose data cannot be read is that value's line, cut short or
// mistyped: setting the value replaces it instead of adding a second line of that name.
TEST_P(DamagedLineTest, SettingTheValueReplacesItsDamagedLineAndKeepsTheRest) {
    const std::string head = "Windows Registry Editor Version 5.00\n[K]\n";
    RegDocument document = parsed(head + GetParam().before);
    document.set("K", "size", {kRegDword, {90, 0, 0, 0}});
    EXPECT_EQ(document.serialize(), head + GetParam().after);
    EXPECT_EQ(document.get("K", "size"), (RegValue{kRegDword, {90, 0, 0, 0}}));
}

// A value's damaged line starts with its quoted name in any case, followed by the line end or an
// "=" whose data does not read. A readable line of the name is replaced before any damaged one,
// and of two damaged lines only the last. The replacement keeps the old line's end (CRLF here) and
// takes its continuation with it. "sizes", a name followed by other text, and an unquoted name are
// not lines of size and stay.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedLineTest,
    ::testing::Values(
        DamagedCase{"CutInTheData", "\"a\"=dword:00000001\n\"size\"=dw\n\"b\"=dword:00000002\n",
                    "\"a\"=dword:00000001\n\"size\"=dword:0000005a\n\"b\"=dword:00000002\n"},
        DamagedCase{"CutAfterTheName", "\"size\"\n; note\n", "\"size\"=dword:0000005a\n; note\n"},
        DamagedCase{"CutAtTheEqualsSignWithoutLineEnd", "\"size\"=", "\"size\"=dword:0000005a\n"},
        DamagedCase{"NameInOtherCaseAndCrLf", "\"SIZE\"=dword:5a5a5a5a5a\r\n\"b\"=1\n",
                    "\"size\"=dword:0000005a\r\n\"b\"=1\n"},
        DamagedCase{"HexWithItsContinuation", "\"size\"=hex(4):5a,zz,\\\n  00,00\n", "\"size\"=dword:0000005a\n"},
        DamagedCase{"OnlyTheLastOfTwo", "\"size\"=d\n\"size\"=dwo\n", "\"size\"=d\n\"size\"=dword:0000005a\n"},
        DamagedCase{"AReadableLineGoesFirst", "\"size\"=dword:00000001\n\"size\"=dw\n",
                    "\"size\"=dword:0000005a\n\"size\"=dw\n"},
        DamagedCase{"OtherNamesAndTextAreNoValueLines", "\"sizes\"=dw\n\"size\"x\nsize=dw\n",
                    "\"sizes\"=dw\n\"size\"x\n\"size\"=dword:0000005a\nsize=dw\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// Only lines inside the key's own section count as its damaged lines, so [Other]'s "size" line
// stays and K gets a new line.
TEST(RegDocumentTest, ADamagedLineOfAnotherKeyIsNotReplaced) {
    RegDocument document =
        parsed("Windows Registry Editor Version 5.00\n[Other]\n\"size\"=dw\n\n[K]\n\"a\"=dword:00000001\n");
    document.set("K", "size", {kRegDword, {90, 0, 0, 0}});
    EXPECT_EQ(document.serialize(),
              "Windows Registry Editor Version 5.00\n[Other]\n\"size\"=dw\n\n[K]\n\"a\"=dword:00000001\n"
              "\"size\"=dword:0000005a\n");
}

// The text ends in a lone CR. The new value's line must still start a line of its own that a
// second parse reads, whichever line end the first line uses.
TEST(RegDocumentTest, AValueAfterALastLineEndingInACarriageReturnAloneReadsBack) {
    for (const char* first_line_end : {"\r\n", "\n"}) {
        RegDocument document = parsed(std::string("Windows Registry Editor Version 5.00") + first_line_end + "[K]\r");
        document.set("K", "size", {kRegDword, {90, 0, 0, 0}});
        const RegDocument again = parsed(document.serialize());
        EXPECT_EQ(again.get("K", "size"), (RegValue{kRegDword, {90, 0, 0, 0}})) << document.serialize();
    }
}

// remove reports false and keeps the damaged line, since no readable value of that name is there.
TEST(RegDocumentTest, RemovingAValueLeavesItsDamagedLine) {
    const std::string text = "Windows Registry Editor Version 5.00\n[K]\n\"size\"=dw\n";
    RegDocument document = parsed(text);
    EXPECT_FALSE(document.remove("K", "size"));
    EXPECT_EQ(document.serialize(), text);
}

// After "[K" without its closing bracket, the following lines belong to no key, so b is not K's.
TEST(RegDocumentTest, LinesAfterASectionLineNotUnderstoodBelongToNoKey) {
    RegDocument document =
        parsed("Windows Registry Editor Version 5.00\n[K]\n\"a\"=dword:00000001\n[K\n\"b\"=dword:00000002\n");
    EXPECT_TRUE(document.get("K", "a").has_value());
    EXPECT_FALSE(document.get("K", "b").has_value());
}

// The last line gets a line end before the new value's line, so the two do not run together.
TEST(RegDocumentTest, AFileWithoutAFinalLineEndGetsOneBeforeANewLine) {
    RegDocument document = parsed("Windows Registry Editor Version 5.00\n[K]\n\"a\"=dword:00000001");
    document.set("K", "b", {kRegDword, {2, 0, 0, 0}});
    EXPECT_EQ(document.serialize(),
              "Windows Registry Editor Version 5.00\n[K]\n\"a\"=dword:00000001\n\"b\"=dword:00000002\n");
}

TEST(RegDocumentTest, ZeroBytesReadAsANewFile) { EXPECT_EQ(parsed("").serialize(), RegDocument().serialize()); }

// The error text is the reason that FileRegistry's failure detail shows in parentheses. The header
// must be the first line, so a REGEDIT4 file is refused. An odd trailing byte or a lone high
// surrogate makes UTF-16LE invalid, and a big-endian mark is recognised but refused.
TEST(RegDocumentTest, WhatIsNoRegistryFileIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"REGEDIT4\n[K]\n", "its first line is not \"Windows Registry Editor Version 5.00\""},
        {"some notes\n", "its first line is not \"Windows Registry Editor Version 5.00\""},
        {"Windows Registry Editor Version 5.00\n\"a\"=\"\xFF\"\n", "its text is not valid UTF-8"},
        {std::string("\xFF\xFE", 2) + "W\0i", "its text is not valid UTF-16LE"},
        {std::string("\xFF\xFE\x00\xD8", 4), "its text is not valid UTF-16LE"},
        {std::string("\xFE\xFF\x00W", 4), "its text is UTF-16 big-endian, which is not read"},
    };
    for (const Case& c : cases) {
        auto document = RegDocument::parse(c.text);
        ASSERT_FALSE(document) << c.text;
        EXPECT_EQ(document.error(), c.reason) << c.text;
    }
}

// A path must not be empty and must hold no "]" or line feed, either of which would break its
// section header. A name may be empty (the default value) and may hold quotes, which are escaped,
// but no line feed or invalid UTF-8.
TEST(RegDocumentTest, PathsAndNamesThatWouldBreakTheFileAreRefused) {
    EXPECT_TRUE(RegDocument::is_valid_path("Software\\Quarvelin\\Vembo"));
    EXPECT_FALSE(RegDocument::is_valid_path(""));
    EXPECT_FALSE(RegDocument::is_valid_path("a]b"));
    EXPECT_FALSE(RegDocument::is_valid_path("a\nb"));
    EXPECT_TRUE(RegDocument::is_valid_name(""));
    EXPECT_TRUE(RegDocument::is_valid_name("with \"quotes\""));
    EXPECT_FALSE(RegDocument::is_valid_name("line\nbreak"));
    EXPECT_FALSE(RegDocument::is_valid_name("\xFF"));
}

}  // namespace
}  // namespace quarvelin::registry
