// The setup programs' code page 936 texts as path names: letters are the
// single bytes A to Z; a two-byte character stays itself, though its trail
// byte may lie in their range (資 is D9 59, its trail an upper-case Y; 賧 is
// D9 79).
#include <gtest/gtest.h>

#include <string>

#include "setup/common/ansi_text.h"

namespace {

TEST(AnsiText, OnlySingleByteLettersChangeCase) {
    const struct {
        const char* text;
        const char* lower;
    } rows[] = {
        {"C:\\Windows\\System32", "c:\\windows\\system32"},
        {"D:\\\xD9\x59\xC1\xCF", "d:\\\xD9\x59\xC1\xCF"},      // D:\資料
        {"AB\xD9\x59YZ", "ab\xD9\x59yz"},                       // a letter right after the character
        {"\xD9\x41\xD9\x5A", "\xD9\x41\xD9\x5A"},               // trail bytes A and Z
        {"X\xD9", "x\xD9"},                                     // a lead byte cut off at the end
        {"", ""},
    };
    for (const auto& row : rows) {
        std::string text = row.text;
        setup::LowerAnsi(text.data());
        EXPECT_EQ(text, row.lower) << row.text;
    }
}

TEST(AnsiText, PathsAreTheSameButForTheCaseOfTheirLetters) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {
        {"C:\\Program Files (x86)\\KESTRO", "c:\\program files (x86)\\kestro", true},
        {"D:\\\xD9\x59\xC1\xCF\\A.MDB", "d:\\\xD9\x59\xC1\xCF\\a.mdb", true},
        {"d:\\\xD9\x59\xC1\xCF", "d:\\\xD9\x79\xC1\xCF", false},  // 資料 and 賧料
        {"C:\\Logs", "C:\\Logs\\", false},
        {"C:\\Logs", "", false},
        {"", "", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(setup::SameAnsiPath(row.a, row.b), row.same) << row.a << " " << row.b;
        EXPECT_EQ(setup::SameAnsiPath(row.b, row.a), row.same) << row.b << " " << row.a;
    }
}

}  // namespace
