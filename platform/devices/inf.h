// INF files as the device installation reads them.
//
// The text is code page 936, or UTF-16 LE when it starts with the byte-order
// mark FF FE. A line is a section header "[name]", a "key = value" line or a
// value-only line; ";" outside quotes starts a comment, and "\" as the last
// character of a line (outside quotes, after the comment is cut) joins the
// next line to it. A value is a list of fields separated by commas outside
// quotes; blanks around a field are dropped, a quoted part keeps its blanks
// and commas, and "" inside quotes is one quote. "%name%" anywhere in a key
// or a field (quoted or not) is replaced by the value of [Strings] name,
// "%%" by "%"; an unknown name stays as written. Section, key and string
// names compare without regard to ASCII case; sections of one name are one
// section, their lines in file order.
//
// Errors of reading, as SetupAPI gives them: a line that is not blank before
// the first section (ERROR_EXPECTED_SECTION_NAME), a "[" line without its
// "]" (ERROR_BAD_SECTION_NAME_LINE).
//
// On top of the lines, the lookups of a device installation: the driver
// nodes of [Manufacturer] and its models sections for the machine's
// platform, the install section to use, the printer driver's files and
// monitors named there, and where a file of the INF lies below the INF's
// folder ([SourceDisksNames], [SourceDisksFiles]).
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::devices {

struct InfLine {
    std::u16string key;                  // "" on a value-only line
    std::vector<std::u16string> fields;  // the value's fields, strings put in
    // The field at `index`, "" past the last one.
    std::u16string Field(size_t index) const { return index < fields.size() ? fields[index] : std::u16string(); }
};

struct InfSection {
    std::u16string name;  // as first written
    std::vector<InfLine> lines;
};

// The platform whose decorated sections apply: the machine's architecture
// ("x86", "amd64" or "ia64") and its Windows version.
struct InfPlatform {
    std::u16string architecture = u"amd64";
    DWORD major = 10;
    DWORD minor = 0;
};
// The platform of the machine (its profile).
TZ_EXPORT InfPlatform MachinePlatform();

// One driver node: a line of a models section.
struct InfDriverNode {
    std::u16string manufacturer;    // the [Manufacturer] line's name
    std::u16string modelsSection;   // the models section as chosen (decorated or not)
    std::u16string description;     // the model line's key
    std::u16string installSection;  // its first field, undecorated as written
    std::u16string hardwareId;      // its second field
    std::vector<std::u16string> compatibleIds;  // the fields after it
};

// A file to copy: its name and where it goes (a directory id of the INF
// format and a subfolder, from [DestinationDirs]).
struct InfCopyFile {
    std::u16string name;
    DWORD directoryId = 0;
    std::u16string subfolder;
};

// What an install section of a printer driver names.
struct InfInstall {
    std::vector<InfCopyFile> copyFiles;  // CopyFiles: its file lists and "@file" entries, in order
    std::u16string driverFile, dataFile, configFile, helpFile;
    std::vector<std::u16string> dependentFiles;  // the lines of the DependentFiles section
    std::u16string languageMonitorName, languageMonitorDll;  // LanguageMonitor = "name,dll"
    std::u16string vendorSetupDll, vendorSetupEntry;          // VendorSetup = dll,entry
    std::u16string service;  // the associated service of the section's .Services (AddService flag 2)
};

class TZ_EXPORT InfFile {
public:
    // Reads the bytes of an INF; 0 or the error of reading.
    DWORD Parse(const std::string& bytes);
    // Reads the INF at a host path: ERROR_FILE_NOT_FOUND when it is missing,
    // else as Parse.
    DWORD Load(const std::string& hostPath);

    const std::vector<InfSection>& Sections() const { return sections_; }
    const InfSection* Section(const std::u16string& name) const;
    // The first line of the section with that key; null when there is none.
    const InfLine* Line(const std::u16string& section, const std::u16string& key) const;
    // Its first field, "" when there is no such line.
    std::u16string Value(const std::u16string& section, const std::u16string& key) const;

    // [Version]
    std::u16string Signature() const { return Value(u"Version", u"Signature"); }
    std::u16string ClassName() const { return Value(u"Version", u"Class"); }
    std::u16string ClassGuid() const { return Value(u"Version", u"ClassGuid"); }
    std::u16string Provider() const { return Value(u"Version", u"Provider"); }
    // "$Windows NT$", "$Chicago$" or "$Windows 95$".
    bool HasKnownSignature() const;

    // The driver nodes of every manufacturer, in file order. A manufacturer's
    // models section is the one decorated for the platform ("NTamd64",
    // "NTx86", "NTia64", each optionally followed by ".major.minor" not above
    // the platform's version: the highest such), else one decorated "NT",
    // else the undecorated one. Windows reads these decorations from XP
    // (5.1) on: before it, the models section is the undecorated one.
    std::vector<InfDriverNode> DriverNodes(const InfPlatform& platform) const;
    // The install section to use for a node's section: decorated with the
    // platform's architecture (".NTamd64"), else ".NT", else as given; ""
    // when none of them is there.
    std::u16string ActualSection(const std::u16string& section, const InfPlatform& platform) const;
    // What an (actual) install section names.
    InfInstall Install(const std::u16string& actualSection) const;
    // Where a file of the INF lies below the INF's folder ("pc\amd64\X.DLL",
    // Windows separators), by [SourceDisksFiles] and [SourceDisksNames]
    // (each ".<architecture>" first); false when the file is not listed or
    // its disk is not.
    bool SourcePath(const std::u16string& file, const InfPlatform& platform, std::u16string& relative) const;

private:
    InfSection* FindSection(const std::u16string& name);
    std::vector<InfSection> sections_;
};

// "mm/dd/yyyy[,a.b.c.d]" of DriverVer as a FILETIME (100 ns since 1601) and
// the version as four 16-bit parts; false when the date does not read.
TZ_EXPORT bool ParseDriverVer(const std::u16string& date, const std::u16string& version, ULONGLONG& fileTime,
                              ULONGLONG& packedVersion);

}  // namespace tz::devices
