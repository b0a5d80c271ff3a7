// The examples of the script language guide, taken from the guide itself (the page in the
// repository and the user guide behind the window's "?"), so that text and compiler cannot drift
// apart unnoticed.
#include "script/ScriptBuildFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

std::string ReadSourceFile(const std::string& relative) {
    std::ifstream file(std::string(KESTROVA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text between each opening marker and the closing marker after it.
std::vector<std::string> Blocks(const std::string& text, const std::string& open,
                                const std::string& close) {
    std::vector<std::string> blocks;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const size_t end = text.find(close, at);
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back(text.substr(at, end - at));
        at = end + close.size();
    }
    return blocks;
}

std::string Unescaped(std::string text) {
    for (const auto& [entity, character] :
         {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + 1)) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

TEST(ScriptGuideExamples, BothGuidesShowTheSameExamplesAndEachCompiles) {
    const std::vector<std::string> page =
        Blocks(ReadSourceFile("docs/script-language.md"), "```scr\n", "```");
    std::vector<std::string> help =
        Blocks(ReadSourceFile("src/gui/app/help.html"), "<pre class=\"scr\"><code>", "</code>");
    for (std::string& example : help) {
        example = Unescaped(example) + "\n";
    }
    ASSERT_GE(page.size(), 7u) << "one example per part of the guide";
    EXPECT_EQ(help, page) << "help.html and docs/script-language.md show different examples";
    for (const std::string& example : page) {
        std::string messages;
        const ScriptCompilation compilation = CompileScriptText(
            "guide.scr", example,
            [&messages](std::string_view message, uint32_t) { messages += message; });
        EXPECT_EQ(compilation.errorCount, 0) << example << messages;
        EXPECT_GT(compilation.compiled.image.size(), 11u) << example;
    }
}

} // namespace
} // namespace kestrova
