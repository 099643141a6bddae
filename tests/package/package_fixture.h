// The installation package of this build (build/<type>/package) as the
// tests read it: its layout, its files, and its INF and INI texts read on a
// machine through the profile functions, as the installation reads them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace tz::test::package {

// Where a file of the package comes from.
enum class Source {
    Data,         // a data file of the package, made by the build
    Built,        // a module or program of the build folder bin, under the name `built` there
    WhenBuilt,    // the same, once the module is built (until then the package goes without it)
};

struct PackageFile {
    std::string path;   // below the package, '/' between folders (UTF-8)
    Source source;
    std::string built;  // its name in bin (Built, WhenBuilt)
};

// Every file that the layout names, for both builds.
const std::vector<PackageFile>& Layout();

// Host path of a file of the package, and of the build folder bin.
std::string PackagePath(const std::string& relative);
std::string BinPath(const std::string& name);

// The whole file; the test fails (and the text is empty) when it cannot be read.
std::string ReadHostFile(const std::string& hostPath);

// The network build's name of a file: "_NET" after the model ("TZ9050LB_DRV.GPD"
// -> "TZ9050LB_NET_DRV.GPD").
std::string NetName(const std::string& name);

// A fresh machine on which package files are read with the profile
// functions.
class PackageTest : public MachineTest {
protected:
    // Puts a package file at a Windows path of the machine (code page 936
    // text) and answers that path.
    std::string Place(const std::string& packageFile, const std::string& windowsPath);
    // GetPrivateProfileStringA of a placed file, in UTF-8.
    std::string Read(const std::string& section, const std::string& key, const std::string& fallback,
                     const std::string& file);
    // The key names of a section (a null key), in file order, in UTF-8.
    std::vector<std::string> Keys(const std::string& section, const std::string& file);
    // The section names of a file, in file order.
    std::vector<std::string> Sections(const std::string& file);
};

// The fields of a comma-separated INF value, blanks around them dropped.
std::vector<std::string> Fields(const std::string& value);

}  // namespace tz::test::package
