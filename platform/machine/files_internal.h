// What the file calls of the machine share among themselves (CreateFile's
// handles, the attributes of an entry, the error of a failed host call);
// not for the programs.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/base/base.h"

namespace tz::files {

// CreateFile on a host path whose mapping is done: the dispositions,
// sharing, attributes and errors of CreateFileW, and a handle of its kind.
HANDLE OpenHostFile(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes);
// The descriptor of a file handle of this process (the handle keeps it
// open); -1 for any other handle.
int DescriptorOf(HANDLE file);
// The Win32 error for an errno of a call on the host path.
DWORD ErrorOf(int error, const std::string& host);
// The Windows attributes of the object at `host`, which `st` describes.
DWORD AttributesOf(const std::string& host, const struct stat& st);

}  // namespace tz::files
