// The printer descriptions of both builds against UNIDRV's tree of document
// options for this printer: the same features, options and order, names
// taken from the standard names file that each description includes.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/unidrv/document_tree.h"
#include "tests/package/package_fixture.h"

namespace tz::test::package {
namespace {

std::string Utf8(const std::u16string& s) { return tz::text::Utf16ToUtf8(s); }

struct GpdOption {
    std::string symbol;
    std::string name;
};
// Symbols and names are kept as written: a name is a quoted text or an =MACRO reference, which
// DisplayName resolves against the included names file.
struct GpdFeature {
    std::string symbol;
    std::string name;
    std::string defaultOption;
    std::vector<GpdOption> options;
};

// What a GPD file says, as far as the checks go: its top-level entries, its
// features with their options, and the value macros it defines.
struct Gpd {
    // Only key-value lines outside every brace land here, quotes stripped; a repeated key keeps
    // its last value.
    std::map<std::string, std::string> entries;
    std::vector<GpdFeature> features;
    std::map<std::string, std::string> macros;
    std::vector<std::string> macroUses;  // =NAME references
    int depth = 0;                       // braces left open at the end
    bool ok = true;                      // no brace closed that was not open
};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Strips one pair of surrounding quotes; a lone quote or an unquoted text is left as it is.
std::string Unquote(const std::string& s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"' ? s.substr(1, s.size() - 2) : s;
}

// Reads the text line by line, split at CRLF, with a stack of what each open brace is: a *Feature,
// *Option or *Macros line sets what the next '{' opens, so the lines after that brace go to the
// right feature, option or macro table.
Gpd ParseGpd(const std::string& cp936) {
    // The file is code page 936 text; it is converted to UTF-8 so that names compare with the
    // tree's strings.
    const std::string text = Utf8(tz::text::Cp936ToUtf16(cp936));
    Gpd gpd;
    // What the next '{' opens, and what each open brace is.
    enum Kind { kOther, kFeature, kOption, kMacros };
    Kind next = kOther;
    std::vector<Kind> open;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        // Skips the CRLF; after the last line at lies past the text's size and the loop ends.
        at = end + 2;
        // Lines that begin with *% are comments.
        if (line.empty() || line.rfind("*%", 0) == 0) continue;
        if (line == "{") {
            // The brace takes the kind set by the line before it, and the kind resets so that a
            // later bare '{' counts as other.
            open.push_back(next);
            next = kOther;
            continue;
        }
        if (line == "}") {
            // A close with nothing open marks the file as malformed instead of stopping the parse.
            if (open.empty()) gpd.ok = false;
            else open.pop_back();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            gpd.ok = false;
            continue;
        }
        const std::string key = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        // Inside a macro block every line is a definition, never an entry or a feature.
        if (!open.empty() && open.back() == kMacros) {
            gpd.macros[key] = Unquote(value);
            continue;
        }
        // References are collected from any value, inside braces or not, before the key decides
        // where the line goes.
        if (value.rfind("=", 0) == 0) gpd.macroUses.push_back(value.substr(1));
        if (key == "*Feature") {
            gpd.features.push_back({value, "", "", {}});
            next = kFeature;
        } else if (key == "*Option") {
            // An option before any feature marks the file malformed.
            if (gpd.features.empty()) gpd.ok = false;
            else gpd.features.back().options.push_back({value, ""});
            next = kOption;
        } else if (key == "*Macros") {
            next = kMacros;
        } else if (key == "*Command") {
            // A command's block counts as other, not as a feature, option or macro block.
            next = kOther;
        } else if (key == "*Name" && !open.empty() && !gpd.features.empty()) {
            GpdFeature& f = gpd.features.back();
            (open.back() == kOption && !f.options.empty() ? f.options.back().name : f.name) = value;
        } else if (key == "*DefaultOption" && !open.empty() && open.back() == kFeature && !gpd.features.empty()) {
            gpd.features.back().defaultOption = value;
        } else if (open.empty()) {
            gpd.entries[key] = Unquote(value);
        }
    }
    gpd.depth = static_cast<int>(open.size());
    return gpd;
}

// A display name: a quoted text, or =MACRO of the included names.
std::string DisplayName(const std::string& value, const Gpd& names) {
    // An undefined macro gives a marked text that no item of the tree equals, so the comparison
    // fails and shows the macro.
    if (value.rfind("=", 0) == 0) {
        const auto it = names.macros.find(value.substr(1));
        return it == names.macros.end() ? "<undefined " + value + ">" : it->second;
    }
    return Unquote(value);
}

struct Build {
    const char* folder;
    const char* printer;
};
// The folder is the package subfolder and the printer is the file prefix; the network prefix
// matches NetName's renaming of the file names.
constexpr Build kBuilds[] = {{"pc", "TZ9050LB"}, {"net", "TZ9050LB_NET"}};
// gtest uses this to show the parameter in failure messages.
void PrintTo(const Build& b, std::ostream* os) { *os << b.printer; }

// UNIDRV's own items, which no feature of the printer describes.
const std::vector<std::string> kUnidrvItems = {"高级打印功能", "每张页数", "页序"};

class GpdTest : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        // The description is read first because the name of the names file comes from its *Include
        // entry.
        const Build b = GetParam();
        gpdName_ = std::string(b.printer) + "_DRV.GPD";
        gpd_ = ParseGpd(ReadHostFile(PackagePath(std::string(b.folder) + "/" + gpdName_)));
        includeName_ = gpd_.entries["*Include"];
        names_ = ParseGpd(ReadHostFile(PackagePath(std::string(b.folder) + "/" + includeName_)));
    }
    std::string gpdName_, includeName_;
    Gpd gpd_, names_;
};

TEST_P(GpdTest, NamesItsFilesModelAndStandardNames) {
    EXPECT_TRUE(gpd_.ok);
    EXPECT_EQ(gpd_.depth, 0);
    EXPECT_TRUE(names_.ok);
    EXPECT_EQ(names_.depth, 0);
    EXPECT_EQ(gpd_.entries["*GPDSpecVersion"], "1.0");
    EXPECT_EQ(gpd_.entries["*GPDFileName"], gpdName_);
    EXPECT_EQ(includeName_, std::string(GetParam().printer) + "_STDNAMES.GPD");
    EXPECT_EQ(gpd_.entries["*ModelName"], GetParam().printer);
    EXPECT_EQ(gpd_.entries["*MasterUnits"], "PAIR(1200, 1200)");
    // Every =NAME in the description must be defined by the included names file; macros the
    // description defines itself are not looked at.
    for (const std::string& use : gpd_.macroUses) EXPECT_TRUE(names_.macros.count(use)) << "undefined =" << use;
    for (const GpdFeature& f : gpd_.features) {
        bool found = false;
        // The default must be the symbol of one of the feature's own options.
        for (const GpdOption& o : f.options) found = found || o.symbol == f.defaultOption;
        EXPECT_TRUE(found) << f.symbol << " defaults to " << f.defaultOption << ", none of its options";
    }
}

TEST_P(GpdTest, FeaturesAreUnidrvsDocumentOptionsInTheirOrder) {
    // A portrait page with paper size 9 and one copy is all the tree needs to build its document
    // items.
    DEVMODEW dm{};
    dm.dmPaperSize = 9;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmCopies = 1;
    tz::unidrv::DocumentTree tree(dm, {}, 0);
    std::map<std::string, const GpdFeature*> byName;
    // Keyed by display name, which is what the tree's item titles carry; each match is erased
    // below, so what stays at the end had no item.
    for (const GpdFeature& f : gpd_.features) byName[DisplayName(f.name, names_)] = &f;

    // The position of the last matched feature plus one, so 0 means none yet and a first match at
    // position 0 passes the greater-than check. Matches at 0, 2 and 5 pass; a later match at 1
    // fails, since 2 is not greater than 6.
    size_t lastFeature = 0;
    std::string collateName;
    for (DWORD i = 0; i < tree.DriverCount(); ++i) {
        const OPTITEM& item = tree.DriverItems()[i];
        const std::string name = Utf8(item.pName);
        SCOPED_TRACE(name);
        if (item.pOptType == nullptr) continue;  // the heading
        if (item.pOptType->Type == TVOT_UDARROW) {
            // A number: the copies' limit is the printer's, and their
            // collation box is the printer's Collate feature.
            if (item.DMPubID == DMPUB_COPIES_COLLATE) {
                // The copies item's upper limit sits in its second parameter and must equal
                // *MaxCopies as written.
                EXPECT_EQ(gpd_.entries["*MaxCopies"], std::to_string(item.pOptType->pOptParam[1].lParam));
                ASSERT_NE(item.pExtChkBox, nullptr);
                collateName = Utf8(item.pExtChkBox->pTitle);
                const auto collate = byName.find(collateName);
                ASSERT_NE(collate, byName.end());
                EXPECT_EQ(collate->second->symbol, "Collate");
            }
            continue;
        }
        // UNIDRV's own items must not be described by a feature of the same name.
        if (std::find(kUnidrvItems.begin(), kUnidrvItems.end(), name) != kUnidrvItems.end()) {
            EXPECT_EQ(byName.count(name), 0u) << "UNIDRV's own item described as a feature";
            continue;
        }
        const auto it = byName.find(name);
        ASSERT_NE(it, byName.end()) << "no feature for the item";
        // The feature's place in file order, from its pointer's distance to the vector's start;
        // the pointers stay valid because gpd_.features is not changed after SetUp.
        const size_t position = static_cast<size_t>(it->second - gpd_.features.data());
        EXPECT_GT(position + 1, lastFeature) << "feature out of the tree's order";
        lastFeature = position + 1;
        std::vector<std::string> choices, options;
        // The choices in the tree's order; the options' display names must match them one for one
        // and in the same order.
        for (WORD k = 0; k < item.pOptType->Count; ++k) choices.push_back(Utf8(item.pOptType->pOptParam[k].pData));
        for (const GpdOption& o : it->second->options) options.push_back(DisplayName(o.name, names_));
        EXPECT_EQ(options, choices);
        // Erased so that a second item with the same name finds no feature, and so that only
        // unmatched features remain.
        byName.erase(it);
    }
    // Collate is shown as the copies' box, not as an item of its own, so it is dropped before
    // unmatched features are reported.
    byName.erase(collateName);
    // Anything left is a feature that the tree does not show as a document option.
    for (const auto& [name, feature] : byName) ADD_FAILURE() << "feature " << feature->symbol << " (" << name
                                                             << ") is no document option of the tree";
}

// The instances are named Usb or Net after the folder instead of by the parameter's index.
INSTANTIATE_TEST_SUITE_P(Builds, GpdTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) {
                             return std::string(info.param.folder) == "pc" ? "Usb" : "Net";
                         });

}  // namespace
}  // namespace tz::test::package
