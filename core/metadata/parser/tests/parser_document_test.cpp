// The document, the options and the face attributes of a face.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarvelin/metadata/formula/clock_time.hpp"

namespace quarvelin {
namespace {

using testing::face;
using testing::kHeading;
using testing::parse;
using testing::parse_error;

// One fixed time for every evaluation in this file, so results do not depend on the clock.
const ClockTime kTestTime = ClockTime::test_time();

// A plain XML error is reported as an SVG failure, without the metadata heading.
TEST(ParseDocument, TextThatIsNoXmlFailsWithoutTheHeading) {
    const std::string error = parse_error("<svg><g></svg>");
    EXPECT_TRUE(error.starts_with("Failed to parse SVG: ")) << error;
    EXPECT_EQ(error.find("Errors in the clock metadata"), std::string::npos);
}

// With no quarvelin block there are no items, size or bounds. The background still comes from the
// stored setting.
TEST(ParseDocument, AFaceWithoutQuarvelinIsEmptyAndTakesTheStoredBackground) {
    SettingsMap settings;
    settings.insert("backgroundcolor", SettingValue::color(Rgb{1, 2, 3}));
    Result<ClockMetadata> metadata =
        parse("<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"3\"/></svg>", settings);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_TRUE(metadata->elements.empty());
    EXPECT_TRUE(metadata->style_rules.empty());
    EXPECT_FALSE(metadata->size);
    EXPECT_FALSE(metadata->bounds);
    EXPECT_EQ(metadata->background, (Rgb{1, 2, 3}));
}

// The first block's size 50 (0.5) and bounds rect r (50 x 40) win. The second block's unreadable
// size and bounds raise no error. Items and options are taken from both blocks in order, so $late
// is known to the second show.
TEST(ParseDocument, SizeAndBoundsComeFromTheFirstBlockItemsFromEvery) {
    const std::string text =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<rect id=\"r\" width=\"50\" height=\"40\"/>"
        "<quarvelin size=\"50\" bounds='\"r\"'><show id=\"first\" value=\"true\"/></quarvelin>"
        "<quarvelin size=\"zzz(\" bounds=\"1\"><option name=\"late\" value=\"false\"/>"
        "<show id=\"second\" value=\"$late\"/></quarvelin></svg>";
    Result<ClockMetadata> metadata = parse(text);
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_EQ(metadata->style_rules.size(), 2u);
    EXPECT_EQ(metadata->style_rules[0].ids, std::vector<std::string>{"first"});
    EXPECT_EQ(metadata->style_rules[1].ids, std::vector<std::string>{"second"});
    EXPECT_EQ(metadata->style_rules[1].evaluate(kTestTime), StyleValue(FormulaValue::boolean(false)));
    EXPECT_EQ(metadata->size_at(kTestTime), 0.5f);
    ASSERT_TRUE(metadata->bounds);
    EXPECT_EQ(metadata->bounds->width, 50.0f);
    EXPECT_EQ(metadata->bounds->height, 40.0f);
}

// When any option fails, only option messages are shown, one per line in document order, and the
// later bad item is not reported. By these cases, 12.5, Dark and a lone space are all refused.
TEST(ParseDocument, OptionMessagesComeAloneInDocumentOrder) {
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"<option value=\"1\"/>", "<option> has no name"},
        {"<option name=\"a\"/>", "<option name=\"a\"> has no value"},
        {"<option name=\"a\" value=\"12.5\"/>",
         "<option name=\"a\">: value \"12.5\" must be true, false, #rrggbb, a whole number or a word"},
        {"<option name=\"a\" value=\"Dark\"/>",
         "<option name=\"a\">: value \"Dark\" must be true, false, #rrggbb, a whole number or a word"},
        {"<option name=\"a\" value=\" \"/>",
         "<option name=\"a\">: value \" \" must be true, false, #rrggbb, a whole number or a word"},
        {"<option name=\"q\" value='say \"hi\"'/>",
         "<option name=\"q\">: value \"say \\\"hi\\\"\" must be true, false, #rrggbb, a whole number "
         "or a word"},
        {"<option name=\"c\" value=\"#12345g\"/><option value=\"x\"/>",
         "<option name=\"c\">: value \"#12345g\" must be true, false, #rrggbb, a whole number or "
         "a word\n<option> has no name"},
    };
    for (const Case& c : cases) {
        // The wrong item after the options is not reported.
        EXPECT_EQ(parse_error(face(std::string(c.options) + "<bogus/>")), std::string(kHeading) + c.message)
            << c.options;
    }
}

// Values are trimmed and then tried as boolean, #rrggbb colour (upper case is fine), whole number
// and word. A three-digit #fff fits none, and one bad option fails the whole face.
TEST(ParseDocument, OptionValuesTakeTheFirstKindThatFits) {
    const std::string text = face(
        "<option name=\"b\" value=\" true \"/><option name=\"c\" value=\"#00FF80\"/>"
        "<option name=\"n\" value=\"-7\"/><option name=\"w\" value=\"  dark_2 \"/>"
        "<option name=\"h\" value=\"#fff\"/>"
        "<show id=\"g1\" value=\"$b and $n == -7\"/>"
        "<fill id=\"g2\" value=\"$c\"/>"
        "<show id=\"g3\" value='$w == \"dark_2\"'/>",
        "", "");
    Result<ClockMetadata> metadata = parse(text);
    // "#fff" starts with "#" but is no colour, no number and no word.
    ASSERT_FALSE(metadata);
    EXPECT_EQ(metadata.error(), std::string(kHeading) +
                                    "<option name=\"h\">: value \"#fff\" must be true, false, #rrggbb, a whole "
                                    "number or a word");

    const std::string good = face(
        "<option name=\"b\" value=\" true \"/><option name=\"c\" value=\"#00FF80\"/>"
        "<option name=\"n\" value=\"-7\"/><option name=\"w\" value=\"  dark_2 \"/>"
        "<show id=\"g1\" value=\"$b and $n == -7\"/>"
        "<fill id=\"g2\" value=\"$c\"/>"
        "<show id=\"g3\" value='$w == \"dark_2\"'/>");
    Result<ClockMetadata> parsed = parse(good);
    ASSERT_TRUE(parsed) << parsed.error();
    // $b and $n == -7 is true, $c fills with (0, 255, 128), and $w equals "dark_2".
    EXPECT_EQ(parsed->style_rules[0].evaluate(kTestTime), StyleValue(FormulaValue::boolean(true)));
    EXPECT_EQ(parsed->style_rules[1].evaluate(kTestTime), StyleValue(FormulaValue::color(Rgb{0, 255, 128})));
    EXPECT_EQ(parsed->style_rules[2].evaluate(kTestTime), StyleValue(FormulaValue::boolean(true)));
}

// A stored setting replaces the declared value only if the two fit the same kind. Hours12 counts
// as the number 12: 12 * 5 = 60, giving 0.6. A choice "60" replaces the number 40. Auto and
// mismatched kinds are ignored with a warning, and the declared value stays.
TEST(ParseDocument, StoredSettingsReplaceDeclaredOptionsOfTheirKind) {
    struct Case {
        const char* declared;  // option value in the face
        SettingValue stored;
        const char* formula;  // size formula reading $o
        float size;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {"50", SettingValue::number(70), "$o", 0.7f, ""},
        {"50", SettingValue::time_format(HourFormat::Hours12), "$o * 5", 0.6f, ""},
        {"50", SettingValue::time_format(HourFormat::Auto), "$o", 0.5f,
         "Setting o = auto ignored: the settings give the time format of the system in its place"},
        {"50", SettingValue::boolean(true), "$o", 0.5f,
         "Setting o = Boolean(true) ignored: the clock declares it as Number(50)"},
        {"true", SettingValue::number(80), "if($o, 40, 20)", 0.4f,
         "Setting o = Number(80) ignored: the clock declares it as Boolean(true)"},
        {"true", SettingValue::boolean(false), "if($o, 40, 20)", 0.2f, ""},
        {"40", SettingValue::choice("60"), "$o", 0.6f, ""},
    };
    for (const Case& c : cases) {
        // Captures parser warnings for this case only. Each case gets its own capture.
        testing::LogCapture log(testing::kParserWarnings);
        SettingsMap settings;
        settings.insert("o", c.stored);
        Result<ClockMetadata> metadata = parse(face("<option name=\"o\" value=\"" + std::string(c.declared) + "\"/>",
                                                    "", "size=\"" + std::string(c.formula) + "\""),
                                               settings);
        ASSERT_TRUE(metadata) << c.stored.debug() << ": " << metadata.error();
        EXPECT_EQ(metadata->size_at(kTestTime), c.size) << c.stored.debug();
        const std::string logged = log.text();
        // An empty warning text means the log must stay empty.
        if (*c.warning == '\0') {
            EXPECT_EQ(logged, "") << c.stored.debug();
        } else {
            EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
        }
    }
}

// The second declaration of o wins, so the size is 60 percent.
TEST(ParseDocument, AnOptionDeclaredTwiceTakesTheLaterDeclaration) {
    Result<ClockMetadata> metadata =
        parse(face("<option name=\"o\" value=\"30\"/><option name=\"o\" value=\"60\"/>", "", "size=\"$o\""));
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->size_at(kTestTime), 0.6f);
}

// The stored background colour beats a declared colour. A declared word holds no colour, so the
// stored one is used. With neither, the background stays unset.
TEST(ParseDocument, BackgroundComesFromTheOptionMapBeforeTheSettings) {
    SettingsMap settings;
    settings.insert("backgroundcolor", SettingValue::color(Rgb{9, 9, 9}));
    Result<ClockMetadata> declared = parse(face("<option name=\"backgroundcolor\" value=\"#102030\"/>"), SettingsMap{});
    ASSERT_TRUE(declared) << declared.error();
    EXPECT_EQ(declared->background, (Rgb{0x10, 0x20, 0x30}));
    Result<ClockMetadata> stored = parse(face("<option name=\"backgroundcolor\" value=\"#102030\"/>"), settings);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->background, (Rgb{9, 9, 9}));
    // Declared as a word: the map holds no colour, so the settings' own colour is taken.
    Result<ClockMetadata> word = parse(face("<option name=\"backgroundcolor\" value=\"black\"/>"), settings);
    ASSERT_TRUE(word) << word.error();
    EXPECT_EQ(word->background, (Rgb{9, 9, 9}));
    Result<ClockMetadata> none = parse(face(""), SettingsMap{});
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->background);
}

// The size is trimmed and loses one percent sign, so " 80 % " gives 0.8. "80%%" keeps one sign,
// and "80%" then fails as a formula.
TEST(ParseDocument, SizeIsTrimmedAndLosesOnePercentSign) {
    Result<ClockMetadata> metadata = parse(face("", "", "size=\" 80 % \""));
    ASSERT_TRUE(metadata) << metadata.error();
    ASSERT_TRUE(metadata->size);
    EXPECT_EQ(metadata->size_at(kTestTime), 0.8f);

    const std::string error = parse_error(face("", "", "size=\"80%%\""));
    EXPECT_TRUE(error.starts_with(std::string(kHeading) + "size: formula '80%' ")) << error;
}

// Size 5 is accepted with a warning that it is clamped. A boolean or a text size is an error that
// names what the formula gave.
TEST(ParseDocument, SizeProblemsAndWarnings) {
    {
        testing::LogCapture log(testing::kParserWarnings);
        Result<ClockMetadata> metadata = parse(face("", "", "size=\"5\""));
        ASSERT_TRUE(metadata) << metadata.error();
        EXPECT_TRUE(metadata->size);
        EXPECT_NE(log.text().find("Size 5% at midnight is taken as the nearest of 10% and 100%"), std::string::npos)
            << log.text();
    }
    EXPECT_EQ(parse_error(face("", "", "size=\"true\"")),
              std::string(kHeading) +
                  "size: size 'true' must give a number of percent, it gives "
                  "true or false");
    EXPECT_EQ(parse_error(face("", "", "size=' \"abc\" '")),
              std::string(kHeading) +
                  "size: size ' \"abc\" ' must give a number of percent, it "
                  "gives a text");
}

// Bounds must not read the time, must give a text id, and that id must name an existing rect.
TEST(ParseDocument, BoundsProblems) {
    const std::string drawing = "<rect id=\"r\" width=\"10\" height=\"10\"/><g id=\"g\"/>";
    struct Case {
        const char* bounds;
        const char* line;
    };
    const Case cases[] = {
        {"$hour", "bounds: '$hour' must not follow the time"},
        {"12", "bounds: '12' must give the id of a <rect>, it gives a number"},
        {"#ff0000", "bounds: '#ff0000' must give the id of a <rect>, it gives a color"},
        {"\"g\"", "bounds: bounds \"g\" must be a <rect>"},
        {"\"nope\"", "bounds: bounds \"nope\": there is no element with this id"},
    };
    for (const Case& c : cases) {
        const std::string attribute = std::string("bounds='") + c.bounds + "'";
        EXPECT_EQ(parse_error(face("", drawing, attribute)), std::string(kHeading) + c.line) << c.bounds;
    }
}

// Lines come in a fixed order: size, then bounds, then items, even though bounds is written before
// size. They are joined by newlines with none at the end.
TEST(ParseDocument, ErrorLinesComeAsSizeBoundsThenItemsWithoutAFinalNewline) {
    const std::string error = parse_error(face("<bogus/><show id=\"x\"/>", "", "bounds=\"1\" size=\"true\""));
    EXPECT_EQ(error, std::string(kHeading) +
                         "size: size 'true' must give a number of percent, it gives true or false\n"
                         "bounds: '1' must give the id of a <rect>, it gives a number\n"
                         "<bogus>: unknown tag\n"
                         "<show id=\"x\">: it needs value");
}

// The frame rect starts at (20, 20), so cropping to it moves the centre (30, 30) to (10, 10) in
// the cropped drawing.
TEST(ParseDocument, TheBoundedTextPlacesTheMarkers) {
    // The crop moves the viewport: the centre (30, 30) of the user units lands on
    // (20, 20) of the 20 x 20 canvas cut from (20, 20).
    const std::string text = face("<rotate id=\"hand\" center-x=\"30\" center-y=\"30\"/>",
                                  "<rect id=\"frame\" x=\"20\" y=\"20\" width=\"20\" height=\"20\"/>"
                                  "<g id=\"hand\"><rect width=\"1\" height=\"1\"/></g>",
                                  "bounds='\"frame\"'");
    Result<ClockMetadata> metadata = parse(text);
    ASSERT_TRUE(metadata) << metadata.error();
    const Rotate& rotate = std::get<Rotate>(metadata->elements.at(0).transform);
    ASSERT_TRUE(rotate.center);
    EXPECT_FLOAT_EQ(rotate.center->x, 10.0f);
    EXPECT_FLOAT_EQ(rotate.center->y, 10.0f);
}

}  // namespace
}  // namespace quarvelin
