// One hive of the registry taken as a whole, for the stand-in's own parts
// that look at or change many keys at once (the device tree keeps its
// devices' keys so): one read of the hive's file, and for changes one write
// under the hive's lock, in place of a read (and a write) for every key and
// value. Paths are below the hive, components joined by "\", matched as the
// registry calls match them (without regard to ASCII case).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tz::registry {

struct TZ_EXPORT HiveValue {
    std::u16string name;  // "" the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    static HiveValue Sz(const std::u16string& name, const std::u16string& text);
    static HiveValue MultiSz(const std::u16string& name, const std::vector<std::u16string>& strings);
    static HiveValue Dword(const std::u16string& name, DWORD value);
    // REG_SZ or REG_EXPAND_SZ data without the terminator; "" for other types.
    std::u16string Text() const;
    // The strings of REG_MULTI_SZ data; none for other types.
    std::vector<std::u16string> Strings() const;
    // REG_DWORD data; false for other types.
    bool AsDword(DWORD& value) const;
    bool operator==(const HiveValue& other) const;
};

class TZ_EXPORT HiveView {
public:
    HiveView();
    ~HiveView();
    HiveView(const HiveView&) = delete;
    HiveView& operator=(const HiveView&) = delete;

    bool HasKey(const std::u16string& path) const;
    // The names of a key's direct subkeys, in the order RegEnumKeyEx gives them.
    std::vector<std::u16string> SubKeys(const std::u16string& path) const;
    bool Value(const std::u16string& path, const std::u16string& name, HiveValue& value) const;
    // A text value's text ("" when missing or not text).
    std::u16string Text(const std::u16string& path, const std::u16string& name) const;

    // Changes, written when the edit ends (EditHive).
    void CreateKey(const std::u16string& path);  // with its missing parents
    // Replaces the value of that name; the key is created as needed.
    // Nothing changes when the value is already so.
    void SetValue(const std::u16string& path, const HiveValue& value);
    void DeleteValue(const std::u16string& path, const std::u16string& name);
    void DeleteTree(const std::u16string& path);  // the key and every key below it
    bool Changed() const;

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Reads the hive of HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER once; changes
// made to the view afterwards are not written.
TZ_EXPORT LSTATUS ReadHive(HKEY hive, HiveView& view);
// Reads the hive under its lock, lets `edit` look at it and change it, and
// writes it back once when something changed.
TZ_EXPORT LSTATUS EditHive(HKEY hive, const std::function<void(HiveView&)>& edit);

}  // namespace tz::registry
