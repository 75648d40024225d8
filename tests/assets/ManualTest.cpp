// The user manual in the program folder: the page the Help menu opens, its
// pictures present, its links inside the page leading somewhere, and every
// model of the library listed with the sizes of its artwork.

#include "platform/Paths.h"
#include "render/ModelLibrary.h"

#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

std::string manualText() {
    return testing_support::readTextFile(platform::resolveProgramPath(".\\user_manual\\index.html"));
}

TEST(UserManual, EveryPictureIsThereAndEveryLinkInThePageLeadsToASection) {
    std::string page = manualText();
    ASSERT_FALSE(page.empty());
    std::string folder = platform::resolveProgramPath(".\\user_manual");
    std::regex src("src=\"([^\"]+)\""), id("id=\"([^\"]+)\""), href("href=\"#([^\"]+)\"");
    int pictures = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), src); it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(platform::fileExists(folder + "/" + (*it)[1].str())) << (*it)[1].str();
        ++pictures;
    }
    EXPECT_GE(pictures, 28);   // the title picture and a thumbnail per model
    std::set<std::string> ids;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it)
        ids.insert((*it)[1].str());
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.count((*it)[1].str())) << "#" << (*it)[1].str();
    EXPECT_EQ(page.find('@'), std::string::npos) << "a placeholder of the template is left";
}

// What a user looks for who cannot find it in the window: each has its own
// section the contents can lead to.
TEST(UserManual, DescribesZoomFrameAllUndoAndCancellingARender) {
    std::string page = manualText();
    struct Topic {
        const char* section;
        const char* words;
    } topics[] = {
        {"window", "Mouse wheel</td><td>Zooms"},
        {"frame", "<kbd>Home</kbd>"},
        {"undo", "<kbd>Ctrl+Z</kbd>"},
        {"undo", "<kbd>Ctrl+Shift+Z</kbd> or <kbd>Ctrl+Y</kbd>"},
        {"cancel", "<span class=\"ui\">Cancel</span>"},
        {"loading", "<kbd>Esc</kbd>"},
    };
    for (const Topic& t : topics) {
        const size_t at = page.find("id=\"" + std::string(t.section) + "\"");
        ASSERT_NE(at, std::string::npos) << t.section;
        const size_t next = page.find("<h", page.find('>', at));
        EXPECT_NE(page.substr(at, next - at).find(t.words), std::string::npos) << t.section << ": " << t.words;
    }
}

TEST(UserManual, ListsEveryLibraryModelWithItsArtworkSizes) {
    std::string page = manualText();
    for (const render::LibraryEntry& row : render::ModelLibrary::entries()) {
        std::string cell = "<td>" + std::string(row.name) + "</td>";
        size_t at = page.find(cell);
        ASSERT_NE(at, std::string::npos) << row.name;
        // The next cell names at least one part with a size in pixels.
        size_t end = page.find("</tr>", at);
        std::string parts = page.substr(at, end - at);
        EXPECT_TRUE(std::regex_search(parts, std::regex("<b>[a-z0-9 ]+</b> [0-9]+ \u00d7 [0-9]+"))) << row.name;
    }
}

}  // namespace
