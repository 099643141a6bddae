/*
 * Parses INF-style setup text and answers queries about drivers, install sections and source
 * files. Parse decodes the bytes, splits them into physical lines, joins lines continued with a
 * backslash, strips comments, and files each line under the last bracketed header as a key and
 * comma-separated fields. After the whole text is read, it replaces "%name%" tokens in every
 * section but Strings. Load or Parse must run before the queries, which all read the section list
 * through case-insensitive name lookups. ParseDriverVer separately converts a date and a dotted
 * version into a 100-nanosecond count and a packed 64-bit number.
 */
#include "platform/devices/inf.h"

#include <cerrno>
#include <cstring>

#include "platform/machine/machine.h"
#include "platform/text/text.h"

namespace tz::devices {
namespace {

using tz::text::SameAsciiNoCase;

// Character 0x1A counts as blank along with space, tab, CR and LF, so trimming drops it like
// whitespace.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x1A; }

// An all-blank or empty string yields an empty result.
std::u16string Trim(const std::u16string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// Bytes that start with FF FE are copied as raw UTF-16 code units in host byte order after the
// two-byte mark, and an odd trailing byte is dropped. For example, seven bytes give two units. Any
// other input is converted from code page 936.
std::u16string Decode(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide((bytes.size() - 2) / 2, u'\0');
        std::memcpy(wide.data(), bytes.data() + 2, wide.size() * 2);
        return wide;
    }
    return tz::text::Cp936ToUtf16(bytes);
}

// The physical lines of the text, "\r\n", "\n" or "\r" ended.
std::vector<std::u16string> PhysicalLines(const std::u16string& text) {
    // Blank lines in the middle stay as empty entries, but a final newline adds no empty line. For
    // example, "a\n\nb\n" gives {"a","","b"}.
    std::vector<std::u16string> lines;
    std::u16string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(line);
            line.clear();
            // CR LF is consumed as a single line end, so no empty line appears between the two
            // characters.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The line without its comment and trailing blanks; `continued` when it
// ends in a "\" outside quotes, which is then removed.
std::u16string CutComment(const std::u16string& line, bool& continued) {
    // Quote state flips at every double quote, so a doubled quote inside a quoted string flips
    // twice and leaves the state unchanged.
    bool quoted = false;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        if (line[i] == u';' && !quoted) {
            end = i;
            break;
        }
    }
    std::u16string cut = line.substr(0, end);
    while (!cut.empty() && IsBlank(cut.back())) cut.pop_back();
    // A line that ends inside an open quote is never treated as continued. Blanks before the
    // removed backslash are kept, so "a, \" gives "a, ".
    continued = !quoted && !cut.empty() && cut.back() == u'\\';
    if (continued) cut.pop_back();
    return cut;
}

// The fields of a value: split at commas outside quotes, unquoted, trimmed
// outside quotes.
std::vector<std::u16string> SplitFields(const std::u16string& value) {
    // The result always has at least one field. An empty value gives one empty field, and a
    // trailing comma adds an empty last field. For example, ` a b ,"x""y"` gives {"a b", "x\"y"}.
    std::vector<std::u16string> fields;
    std::u16string field;
    std::u16string pendingBlanks;  // blanks outside quotes, kept only between parts
    bool quoted = false;
    bool started = false;
    const auto finish = [&] {
        fields.push_back(field);
        field.clear();
        pendingBlanks.clear();
        started = false;
    };
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        if (quoted) {
            if (c == u'"') {
                // Inside quotes, a doubled quote stands for one literal quote.
                if (i + 1 < value.size() && value[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u',') {
            finish();
        } else if (c == u'"') {
            // Blanks are added back only between two parts, so leading and trailing blanks outside
            // quotes are dropped. For example, `ab "c d" ` gives "ab c d".
            if (started) field += pendingBlanks;
            pendingBlanks.clear();
            quoted = true;
            started = true;
        } else if (IsBlank(c)) {
            if (started) pendingBlanks += c;
        } else {
            if (started) field += pendingBlanks;
            pendingBlanks.clear();
            field += c;
            started = true;
        }
    }
    finish();
    return fields;
}

// The position of the first "=" outside quotes, or npos.
size_t EqualsSign(const std::u16string& line) {
    // This uses the same quote toggling as CutComment, so an "=" inside a quoted key is not taken
    // as the separator.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        if (line[i] == u'=' && !quoted) return i;
    }
    return std::u16string::npos;
}

// Keys go through the field splitter, so quotes are removed while commas outside quotes survive
// with their surrounding blanks trimmed. For example, `"a b" , c` gives "a b,c".
std::u16string Unquoted(const std::u16string& text) {
    const std::vector<std::u16string> fields = SplitFields(text);
    std::u16string joined;
    for (size_t i = 0; i < fields.size(); ++i) joined += (i ? u"," : u"") + fields[i];
    return joined;
}

// "%name%" replaced from the strings, "%%" by "%".
std::u16string Substitute(const std::u16string& text, const InfSection* strings) {
    if (text.find(u'%') == std::u16string::npos) return text;
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out += text[i];
            continue;
        }
        // An unmatched "%" and everything after it are copied literally.
        const size_t close = text.find(u'%', i + 1);
        if (close == std::u16string::npos) {
            out += text.substr(i);
            break;
        }
        // The first Strings key that matches case-insensitively supplies its first field. An
        // unknown name is copied back with its percent signs. For example, with M set to Foo,
        // "%M%\x" gives "Foo\x".
        const std::u16string name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            out += u'%';
        } else {
            const InfLine* found = nullptr;
            if (strings != nullptr)
                for (const InfLine& line : strings->lines)
                    if (SameAsciiNoCase(line.key, name)) {
                        found = &line;
                        break;
                    }
            if (found != nullptr)
                out += found->Field(0);
            else
                out += text.substr(i, close - i + 1);
        }
        // The scan resumes after the closing percent, so substituted text is never rescanned and
        // values are not expanded recursively.
        i = close;
    }
    return out;
}

// Only ASCII letters are folded.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Reads decimal digits starting at i and leaves i just past them. With no digit, value is 0, i is
// unchanged and the result is false. Digits beyond the DWORD range wrap as unsigned arithmetic.
bool ReadNumber(const std::u16string& s, size_t& i, DWORD& value) {
    const size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') value = value * 10 + static_cast<DWORD>(s[i++] - u'0');
    return i > start;
}

// How well a [Manufacturer] decoration fits the platform: -1 when it does
// not apply, else higher for a better fit.
long DecorationFit(const std::u16string& decoration, const InfPlatform& platform) {
    // A decoration must start with "nt", optionally followed by an architecture equal to the
    // platform's, then optionally ".major[.minor]". Further dot-separated parts are ignored. An
    // architecture adds 1<<20, so any architecture match outranks any version-only match. For
    // example, "NTamd64.6.1" on amd64 6.1 scores 1048576+1536+1+1 = 1050114, "NT.5" on 6.1 scores
    // 1281, a bare "nt" scores 1, and "NTx86" on amd64 scores -1.
    const std::u16string d = Lower(decoration);
    if (d.size() < 2 || d.compare(0, 2, u"nt") != 0) return -1;
    size_t i = 2;
    bool architectureGiven = false;
    for (const char16_t* architecture : {u"amd64", u"x86", u"ia64"}) {
        const std::u16string a = architecture;
        if (d.compare(i, a.size(), a) == 0) {
            if (!SameAsciiNoCase(a, platform.architecture)) return -1;
            i += a.size();
            architectureGiven = true;
            break;
        }
    }
    DWORD major = 0;
    DWORD minor = 0;
    // After the prefix and architecture, anything left must begin with ".". So an unlisted
    // architecture such as "ntarm64" is rejected.
    if (i < d.size()) {
        if (d[i] != u'.') return -1;
        ++i;
        if (!ReadNumber(d, i, major)) return -1;
        if (i < d.size() && d[i] == u'.') {
            ++i;
            if (!ReadNumber(d, i, minor)) return -1;
        }
        // Product type and suite fields are not told apart here.
        if (i < d.size() && d[i] != u'.') return -1;
        // Decorations that target a version newer than the platform do not apply.
        if (major > platform.major || (major == platform.major && minor > platform.minor)) return -1;
    }
    return (architectureGiven ? 1L << 20 : 0) + static_cast<long>(major) * 256 + static_cast<long>(minor) + 1;
}

}  // namespace

// Any architecture string other than x86 or ia64 maps to amd64. Major and minor come from the
// leading "major.minor" of the OS version; major becomes 0 when no digits lead, and minor is read
// only after a dot.
InfPlatform MachinePlatform() {
    const tz::machine::Profile profile = tz::machine::ReadProfile();
    InfPlatform platform;
    if (SameAsciiNoCase(profile.architecture, std::string("x86")))
        platform.architecture = u"x86";
    else if (SameAsciiNoCase(profile.architecture, std::string("ia64")))
        platform.architecture = u"ia64";
    else
        platform.architecture = u"amd64";
    const std::u16string version = tz::text::Utf8ToUtf16(profile.osVersion);
    size_t i = 0;
    ReadNumber(version, i, platform.major);
    if (i < version.size() && version[i] == u'.') {
        ++i;
        ReadNumber(version, i, platform.minor);
    }
    return platform;
}

// Returns the first section whose name matches case-insensitively. Parse uses it so that a
// repeated header extends the existing section instead of creating a new one.
InfSection* InfFile::FindSection(const std::u16string& name) {
    for (InfSection& s : sections_)
        if (SameAsciiNoCase(s.name, name)) return &s;
    return nullptr;
}

const InfSection* InfFile::Section(const std::u16string& name) const {
    for (const InfSection& s : sections_)
        if (SameAsciiNoCase(s.name, name)) return &s;
    return nullptr;
}

// Any earlier content is discarded first. On an error return, the sections parsed up to that point
// remain.
DWORD InfFile::Parse(const std::string& bytes) {
    sections_.clear();
    const std::vector<std::u16string> physical = PhysicalLines(Decode(bytes));
    InfSection* current = nullptr;
    for (size_t n = 0; n < physical.size(); ++n) {
        bool continued = false;
        std::u16string line = CutComment(physical[n], continued);
        while (continued && n + 1 < physical.size()) line += CutComment(physical[++n], continued);
        line = Trim(line);
        if (line.empty()) continue;
        // Text after "]" is ignored and the name is trimmed, so "[ Foo ] x" names section "Foo".
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            if (close == std::u16string::npos) return ERROR_BAD_SECTION_NAME_LINE;
            const std::u16string name = Trim(line.substr(1, close - 1));
            // current is set again right after every push_back, so growth of sections_ cannot
            // leave it pointing at freed storage.
            current = FindSection(name);
            if (current == nullptr) {
                sections_.push_back(InfSection{name, {}});
                current = &sections_.back();
            }
            continue;
        }
        // Any non-blank line before the first header fails the whole parse.
        if (current == nullptr) return ERROR_EXPECTED_SECTION_NAME;
        InfLine parsed;
        // Without an "=", the key stays empty and the whole line becomes fields.
        const size_t equals = EqualsSign(line);
        if (equals != std::u16string::npos) {
            parsed.key = Unquoted(Trim(line.substr(0, equals)));
            parsed.fields = SplitFields(line.substr(equals + 1));
        } else {
            parsed.fields = SplitFields(line);
        }
        current->lines.push_back(std::move(parsed));
    }
    // Substitution runs only after all lines are read, so the Strings section may appear anywhere
    // in the text. The Strings section itself is left unsubstituted.
    const InfSection* strings = Section(u"Strings");
    for (InfSection& section : sections_) {
        if (&section == strings) continue;
        for (InfLine& line : section.lines) {
            line.key = Substitute(line.key, strings);
            for (std::u16string& field : line.fields) field = Substitute(field, strings);
        }
    }
    return ERROR_SUCCESS;
}

// On failure the sections are cleared. An empty path, ENOENT or ENOTDIR maps to file-not-found,
// and any other failure maps to access-denied.
DWORD InfFile::Load(const std::string& hostPath) {
    std::string bytes;
    if (hostPath.empty() || !tz::machine::ReadWholeFile(hostPath, bytes, 16u << 20)) {
        sections_.clear();
        return errno == ENOTDIR || errno == ENOENT || hostPath.empty() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    }
    return Parse(bytes);
}

// Returns the first line of the section whose key matches case-insensitively, or nullptr when
// either the section or the key is absent.
const InfLine* InfFile::Line(const std::u16string& section, const std::u16string& key) const {
    const InfSection* s = Section(section);
    if (s == nullptr) return nullptr;
    for (const InfLine& line : s->lines)
        if (SameAsciiNoCase(line.key, key)) return &line;
    return nullptr;
}

// A missing section or key yields an empty string.
std::u16string InfFile::Value(const std::u16string& section, const std::u16string& key) const {
    const InfLine* line = Line(section, key);
    return line == nullptr ? std::u16string() : line->Field(0);
}

// The signature is compared case-insensitively against three accepted spellings.
bool InfFile::HasKnownSignature() const {
    const std::u16string signature = Signature();
    return SameAsciiNoCase(signature, std::u16string(u"$Windows NT$")) ||
           SameAsciiNoCase(signature, std::u16string(u"$Chicago$")) ||
           SameAsciiNoCase(signature, std::u16string(u"$Windows 95$"));
}

// Each Manufacturer line names a models section in its first field, and its later fields are
// decorations. Decorations are weighed only on platform 5.1 or later. Only a positive fit whose
// decorated section exists can replace the undecorated base, and on equal fits the earlier
// decoration wins. A manufacturer whose chosen section is missing contributes nothing.
std::vector<InfDriverNode> InfFile::DriverNodes(const InfPlatform& platform) const {
    std::vector<InfDriverNode> nodes;
    const InfSection* manufacturers = Section(u"Manufacturer");
    if (manufacturers == nullptr) return nodes;
    const bool readsDecorations = platform.major > 5 || (platform.major == 5 && platform.minor >= 1);
    for (const InfLine& m : manufacturers->lines) {
        const std::u16string base = m.Field(0);
        if (base.empty()) continue;
        // The display name is the key, or the base section name when the line has no key.
        const std::u16string name = m.key.empty() ? base : m.key;
        long best = 0;
        std::u16string chosen = base;
        for (size_t i = 1; readsDecorations && i < m.fields.size(); ++i) {
            const long fit = DecorationFit(m.fields[i], platform);
            if (fit > best && Section(base + u"." + m.fields[i]) != nullptr) {
                best = fit;
                chosen = base + u"." + m.fields[i];
            }
        }
        const InfSection* models = Section(chosen);
        if (models == nullptr) continue;
        for (const InfLine& model : models->lines) {
            // A model needs an install section and a hardware ID, so lines with fewer than two
            // fields or an empty first field are skipped. Remaining non-empty fields become
            // compatible IDs.
            if (model.fields.size() < 2 || model.Field(0).empty()) continue;
            InfDriverNode node;
            node.manufacturer = name;
            node.modelsSection = models->name;
            node.description = model.key;
            node.installSection = model.Field(0);
            node.hardwareId = model.Field(1);
            for (size_t i = 2; i < model.fields.size(); ++i)
                if (!model.fields[i].empty()) node.compatibleIds.push_back(model.fields[i]);
            nodes.push_back(std::move(node));
        }
    }
    return nodes;
}

// Tries "X.NT<arch>", then "X.NT", then "X", and returns the stored name with the file's casing.
// It returns empty when none exists. For example, "Inst" on amd64 gives "Inst.NTamd64" if that
// section is present.
std::u16string InfFile::ActualSection(const std::u16string& section, const InfPlatform& platform) const {
    for (const std::u16string& candidate : {section + u".NT" + platform.architecture, section + u".NT", section}) {
        const InfSection* s = Section(candidate);
        if (s != nullptr) return s->name;
    }
    return u"";
}

// An unknown section gives a default InfInstall. For scalar keys such as DriverFile or
// VendorSetup, a later line overwrites an earlier one.
InfInstall InfFile::Install(const std::u16string& actualSection) const {
    InfInstall install;
    const InfSection* section = Section(actualSection);
    if (section == nullptr) return install;
    const InfLine* defaultDestination = Line(u"DestinationDirs", u"DefaultDestDir");
    // Uses the DestinationDirs entry for the list name, else DefaultDestDir. If neither exists,
    // the file keeps directory 0 and an empty subfolder. The directory ID is the leading decimal
    // digits of the first field.
    const auto destinationOf = [&](const std::u16string& list, InfCopyFile& file) {
        const InfLine* d = list.empty() ? nullptr : Line(u"DestinationDirs", list);
        if (d == nullptr) d = defaultDestination;
        if (d == nullptr) return;
        const std::u16string id = d->Field(0);
        size_t i = 0;
        ReadNumber(id, i, file.directoryId);
        file.subfolder = d->Field(1);
    };
    for (const InfLine& line : section->lines) {
        if (SameAsciiNoCase(line.key, std::u16string(u"CopyFiles"))) {
            for (const std::u16string& entry : line.fields) {
                if (entry.empty()) continue;
                // "@name" copies one named file directly, and it can only get the default
                // destination.
                if (entry[0] == u'@') {
                    InfCopyFile file{entry.substr(1), 0, u""};
                    destinationOf(u"", file);
                    install.copyFiles.push_back(file);
                    continue;
                }
                const InfSection* list = Section(entry);
                if (list == nullptr) continue;
                for (const InfLine& f : list->lines) {
                    // A file line: "destination-name[,source-name,...]".
                    const std::u16string name = f.key.empty() ? f.Field(0) : f.key;
                    if (name.empty()) continue;
                    InfCopyFile file{name, 0, u""};
                    destinationOf(list->name, file);
                    install.copyFiles.push_back(file);
                }
            }
        } else if (SameAsciiNoCase(line.key, std::u16string(u"DriverFile"))) {
            install.driverFile = line.Field(0);
        } else if (SameAsciiNoCase(line.key, std::u16string(u"DataFile"))) {
            install.dataFile = line.Field(0);
        } else if (SameAsciiNoCase(line.key, std::u16string(u"ConfigFile"))) {
            install.configFile = line.Field(0);
        } else if (SameAsciiNoCase(line.key, std::u16string(u"HelpFile"))) {
            install.helpFile = line.Field(0);
        } else if (SameAsciiNoCase(line.key, std::u16string(u"DependentFiles"))) {
            // Each field names a file-list section. Missing sections are skipped, and each line
            // contributes its key or, when the key is empty, its first field.
            for (const std::u16string& listName : line.fields) {
                const InfSection* list = Section(listName);
                if (list == nullptr) continue;
                for (const InfLine& f : list->lines) {
                    const std::u16string name = f.key.empty() ? f.Field(0) : f.key;
                    if (!name.empty()) install.dependentFiles.push_back(name);
                }
            }
        } else if (SameAsciiNoCase(line.key, std::u16string(u"LanguageMonitor"))) {
            // "name,dll" in one quoted field, or the two as fields of their own.
            std::u16string name = line.Field(0);
            std::u16string dll = line.Field(1);
            // The last comma splits the single field, so "Mon,mon.dll" gives name "Mon" and DLL
            // "mon.dll".
            const size_t comma = name.rfind(u',');
            if (line.fields.size() == 1 && comma != std::u16string::npos) {
                dll = Trim(name.substr(comma + 1));
                name = Trim(name.substr(0, comma));
            }
            install.languageMonitorName = name;
            install.languageMonitorDll = dll;
        } else if (SameAsciiNoCase(line.key, std::u16string(u"VendorSetup"))) {
            std::u16string dll = line.Field(0);
            std::u16string entry = line.Field(1);
            // Unlike LanguageMonitor, the split happens at the first comma.
            const size_t comma = dll.find(u',');
            if (line.fields.size() == 1 && comma != std::u16string::npos) {
                entry = Trim(dll.substr(comma + 1));
                dll = Trim(dll.substr(0, comma));
            }
            install.vendorSetupDll = dll;
            install.vendorSetupEntry = entry;
        }
    }
    // The services section is the actual section name plus ".Services". For AddService lines, the
    // second field is read as hex after "0x" or as decimal. The first field becomes the service
    // when bit 0x2 is set, and the last such line wins.
    if (const InfSection* services = Section(section->name + u".Services")) {
        for (const InfLine& line : services->lines) {
            if (!SameAsciiNoCase(line.key, std::u16string(u"AddService"))) continue;
            DWORD flags = 0;
            size_t i = 0;
            const std::u16string f = line.Field(1);
            // Hex digits are read until the first non-hex character. A bare "0x" falls to the
            // decimal path, which reads the "0" and gives 0.
            if (f.size() > 2 && f[0] == u'0' && (f[1] == u'x' || f[1] == u'X')) {
                for (i = 2; i < f.size(); ++i) {
                    const char16_t c = f[i];
                    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                               : -1;
                    if (digit < 0) break;
                    flags = flags * 16 + static_cast<DWORD>(digit);
                }
            } else {
                ReadNumber(f, i, flags);
            }
            constexpr DWORD kAssociateService = 0x2;
            if (flags & kAssociateService) install.service = line.Field(0);
        }
    }
    return install;
}

// The file is looked up in SourceDisksFiles.<arch>, then in undecorated SourceDisksFiles. Its disk
// ID is then looked up the same way in SourceDisksNames. The result joins the disk path, the
// file's subfolder and the file name with backslashes. For example, disk path "\drivers\",
// subfolder "." and file "a.sys" give "drivers\a.sys".
bool InfFile::SourcePath(const std::u16string& file, const InfPlatform& platform, std::u16string& relative) const {
    const std::u16string decoration = u"." + platform.architecture;
    const InfLine* entry = Line(u"SourceDisksFiles" + decoration, file);
    if (entry == nullptr) entry = Line(u"SourceDisksFiles", file);
    if (entry == nullptr || entry->Field(0).empty()) return false;
    const std::u16string disk = entry->Field(0);
    const InfLine* name = Line(u"SourceDisksNames" + decoration, disk);
    if (name == nullptr) name = Line(u"SourceDisksNames", disk);
    if (name == nullptr) return false;
    std::u16string path;
    // Slashes at either end of each part are stripped, and parts that end up empty or equal to "."
    // are skipped.
    const auto append = [&path](std::u16string part) {
        while (!part.empty() && (part.front() == u'\\' || part.front() == u'/')) part.erase(0, 1);
        while (!part.empty() && (part.back() == u'\\' || part.back() == u'/')) part.pop_back();
        if (part.empty() || part == u".") return;
        if (!path.empty()) path += u'\\';
        path += part;
    };
    append(name->Field(3));  // the disk's path below the INF's folder
    append(entry->Field(1));  // the file's subfolder on the disk
    append(file);
    relative = path;
    return true;
}

// The date must be month, day and year separated by "/" or "-", with nothing after the year, or
// false is returned. fileTime counts 100-nanosecond units from 1601-01-01. For example, 01/02/1601
// gives 864000000000. The version never causes failure.
bool ParseDriverVer(const std::u16string& date, const std::u16string& version, ULONGLONG& fileTime,
                    ULONGLONG& packedVersion) {
    DWORD month = 0;
    DWORD day = 0;
    DWORD year = 0;
    size_t i = 0;
    const std::u16string d = Trim(date);
    if (!ReadNumber(d, i, month) || i >= d.size() || (d[i] != u'/' && d[i] != u'-')) return false;
    ++i;
    if (!ReadNumber(d, i, day) || i >= d.size() || (d[i] != u'/' && d[i] != u'-')) return false;
    ++i;
    if (!ReadNumber(d, i, year) || i != d.size()) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1601 || year > 9999) return false;
    // Days from 1601-01-01 to the date (proleptic Gregorian calendar).
    const auto daysFromCivil = [](int y, unsigned m, unsigned dd) {
        // The year is shifted to begin in March, so the leap day falls last and day-of-year needs
        // no leap test. For example, 1 March is day 0 and 1 January is day 306. Eras are 400-year
        // blocks of 146097 days.
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return static_cast<long long>(era) * 146097 + static_cast<long long>(doe);
    };
    // Subtracting the day number of 1601-01-01 makes the count relative to that date.
    const long long days = daysFromCivil(static_cast<int>(year), month, day) - daysFromCivil(1601, 1, 1);
    fileTime = static_cast<ULONGLONG>(days) * 86400ULL * 10000000ULL;
    packedVersion = 0;
    const std::u16string v = Trim(version);
    i = 0;
    for (int part = 0; part < 4 && i < v.size(); ++part) {
        DWORD n = 0;
        if (!ReadNumber(v, i, n)) break;
        packedVersion |= static_cast<ULONGLONG>(n & 0xFFFF) << (48 - 16 * part);
        if (i < v.size() && v[i] == u'.') ++i;
    }
    return true;
}

}  // namespace tz::devices
