/*
 * Checks that the plug-in's dynamic symbols are exactly the names in the global section of its
 * linker version script, so an export that is missing or leaks out fails the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> exportListFromMap() {
    std::ifstream in(QUORVEL_SOURCE_DIR "/src/plugin/exports.map");
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const auto begin = all.find("global:");
    const auto end = all.find("local:");
    // 7 is the length of "global:".
    std::string list = all.substr(begin + 7, end - begin - 7);
    for (char& c : list) {
        if (c == ';') c = ' ';
    }
    std::istringstream words(list);
    std::set<std::string> names;
    for (std::string name; words >> name;) names.insert(name);
    return names;
}

std::set<std::string> definedDynamicSymbols() {
    std::set<std::string> names;
    FILE* nm = popen("nm -D --defined-only '" QUORVEL_PLUGIN_PATH "'", "r");
    // An empty set cannot match the 47 expected names, so a failed popen fails the test.
    if (!nm) return names;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    pclose(nm);
    return names;
}

TEST(ExportedSymbols, AreExactlyThePlugInExports) {
    const std::set<std::string> expected = exportListFromMap();
    // Catches a script that was not found or was misread before the sets are compared.
    ASSERT_EQ(expected.size(), 47u);
    EXPECT_EQ(definedDynamicSymbols(), expected);
}

} // namespace
