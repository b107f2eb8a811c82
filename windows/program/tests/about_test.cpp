// The version text and notice line the program hands to the settings dialog. The notice is
// measured with the dialog's own font on the test's Xvfb (the session of the dialog's tests):
// its label is 168 pixels wide and cuts longer text with an ellipsis.
#include "quarvelin/program/about.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "quarvelin/gtk_dialog/gtk_dialog_kit.hpp"

namespace quarvelin {
namespace {

TEST(ProgramAbout, TheVersionTextIsTheProjectsVersion) { EXPECT_EQ(kProgramVersion, "2.15.0-1"); }

TEST(ProgramAbout, TheBottomLinesFitTheirLabelsInTheDialogsFont) {
    GtkDialogKit kit;
    ASSERT_TRUE(kit.initialize());
    ASSERT_TRUE(kit.create_window("Vembo Settings", 380, 300));
    struct Case {
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {std::string(kProgramNotice), true},
        {"Version " + std::string(kProgramVersion), true},
        // The measure itself: a line that is known to be cut.
        {"A clock screensaver that draws its faces from SVG.", false},
    };
    int y = 24;
    for (const Case& c : cases) {
        auto label = kit.add_label(c.text, {24, y, 168, 15});
        ASSERT_TRUE(label) << label.error();
        y += 15;
        // The text's width in the label's own font and style.
        PangoLayout* layout = gtk_widget_create_pango_layout(kit.widget(*label), c.text.c_str());
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        g_object_unref(layout);
        const int room = static_cast<int>(168 * kit.scale());
        EXPECT_GT(width, 0) << c.text;
        EXPECT_EQ(width <= room, c.fits) << c.text << ": " << width << " pixels in " << room;
    }
}

}  // namespace
}  // namespace quarvelin
