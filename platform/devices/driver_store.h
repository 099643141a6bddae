// The driver store of the machine, C:\Windows\inf: an INF that a driver
// update installs is kept there as oem<n>.inf, n the lowest number that has
// no INF there (from 0); an INF of the same content that is there already
// is that one. Beside it lies oem<n>.pnf, the machine's own precompiled form
// of the INF: a small INI text in code page 936,
//   [PNF]
//   Format=TZ PNF 1
//   OriginalInfName=<the INF's own file name>
//   OriginalInfPath=<its Windows path when it was last stored>
//   InfSize=<its size in bytes>
//   Class=<its setup class>
// The files an INF names lie below the folder of OriginalInfPath. The store
// is changed under one lock of the folder, by every process of the machine.
// Not part of the platform's interface.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

namespace tz::devices {

// The stored INF of that content ("oem3.inf"); "" when the store has none.
std::u16string FindStoredInf(const std::string& bytes);
// Stores the INF read from `infPath` (its bytes): 0 with its stored name, or
// the error of writing.
DWORD StoreInf(const std::u16string& infPath, const std::string& bytes, const std::u16string& className,
               std::u16string& storedName);
// The original path that a stored INF's PNF records; false without one.
bool StoredInfOrigin(const std::u16string& storedName, std::u16string& originalPath);
// The stored INFs' names, by number.
std::vector<std::u16string> StoredInfs();
// The Windows path of a stored INF of that name.
std::u16string StoredInfPath(const std::u16string& storedName);
// Whether a Windows path is that of an INF in the store, and its name.
bool IsStoredInfPath(const std::u16string& path, std::u16string& storedName);

}  // namespace tz::devices
