// CRegKey's sub-keys, value lists and writes: what the Ports reader and the profile need of the
// settings store. (Opening by path and the PortOfMonitor read buffer are tested with the window
// program's settings, tests/gui/shell/SettingsTest.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsFolder.h"
#include "settings/RegKey.h"

#include <QSettings>
#include <QSize>

namespace {

using Names = std::vector<std::string>;

// Tests CRegKey as a registry-style view of INI settings files, where groups appear as sub-keys
// and the lines in them as values. A key is opened by root and path or from an open parent, then
// listed, read or written; a key that is not open answers kRegNotOpen. This sample file serves the
// sub-key tests with an empty group, a nested one, two names that differ in case alone and an
// escaped space.
const char kCompanyFile[] =
    "[General]\n"
    "PortOfMonitor=COM3\n"
    "Spare=1\n"
    "\n"
    "[Empty]\n"
    "\n"
    "[Ports]\n"
    "COM1=/dev/pts/3\n"
    "\n"
    "[Ports/more]\n"
    "COM2=/dev/pts/4\n"
    "\n"
    "[ports]\n"
    "COM3=/dev/pts/5\n"
    "\n"
    "[Velnor%20Spare]\n";

TEST(RegKeyTest, SubKeysAreTheGroupsOfTheFileEvenEmptyOnes) {
    CSettingsFolder folder;
    folder.WriteCompanyFile(kCompanyFile);
    CRegKey company;
    ASSERT_EQ(company.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), kRegSuccess);
    Names names;
    EXPECT_EQ(company.EnumSubKeys(names), kRegSuccess);
    // General is missing because its entries are the values of the company key itself. Capitals
    // sort before small letters, which puts ports last, %20 is read as a space, and Ports/more
    // shows up as "more" under Ports.
    EXPECT_EQ(names, (Names{"Empty", "Ports", "Velnor Spare", "ports"}));
    // The same vector is passed again without being cleared: a listing replaces what it held.
    EXPECT_EQ(company.EnumValues(names), kRegSuccess);
    EXPECT_EQ(names, (Names{"PortOfMonitor", "Spare"}));

    CRegKey ports;
    ASSERT_EQ(ports.OpenKey(company, "Ports"), kRegSuccess);
    EXPECT_EQ(ports.keyPath, "Software\\Dovrel\\Ports");
    EXPECT_EQ(ports.EnumValues(names), kRegSuccess);
    EXPECT_EQ(names, Names{"COM1"});
    EXPECT_EQ(ports.EnumSubKeys(names), kRegSuccess);
    EXPECT_EQ(names, Names{"more"});
    std::string text;
    EXPECT_EQ(ports.ReadText("COM1", text), kRegSuccess);
    EXPECT_EQ(text, "/dev/pts/3");

    // A key may open its own sub-key.
    ASSERT_EQ(ports.OpenKey(ports, "more"), kRegSuccess);
    EXPECT_EQ(ports.keyPath, "Software\\Dovrel\\Ports\\more");
    EXPECT_EQ(ports.ReadText("COM2", text), kRegSuccess);
    EXPECT_EQ(text, "/dev/pts/4");
    EXPECT_EQ(ports.EnumSubKeys(names), kRegSuccess);
    EXPECT_EQ(names, Names{});
}

TEST(RegKeyTest, SubKeyFailures) {
    CSettingsFolder folder;
    folder.WriteCompanyFile(kCompanyFile);
    struct Case {
        const char* name;
        const char* subKey;
        bool parentOpen;
        long status;
    };
    // A sub-key name is a single level, so both separators are refused. A group that was never
    // written still opens, and simply has no values.
    const Case cases[] = {
        {"parent not open", "Ports", false, kRegNotOpen},
        {"empty name", "", true, kRegBadPath},
        {"slash", "Ports/more", true, kRegBadPath},
        {"backslash", "Ports\\more", true, kRegBadPath},
        {"never written", "Missing", true, kRegSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegKey parent;
        if (c.parentOpen) {
            ASSERT_EQ(parent.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), kRegSuccess);
        }
        CRegKey key;
        EXPECT_EQ(key.OpenKey(parent, c.subKey), c.status);
        // Starts filled to show that the list is emptied even when the key is not open.
        Names names{"left over"};
        EXPECT_EQ(key.EnumValues(names), c.status == kRegSuccess ? kRegSuccess : kRegNotOpen);
        EXPECT_EQ(names, Names{});
    }
}

TEST(RegKeyTest, ReadBufferSizeIsTheCallersChoice) {
    CSettingsFolder folder;
    const std::string longText(150, 'p');
    folder.WriteCompanyFile("[General]\nLong=" + longText + "\n");
    CRegKey key;
    ASSERT_EQ(key.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), kRegSuccess);
    std::string text = "left over";
    EXPECT_EQ(key.ReadText("Long", text), kRegValueTooLarge);
    EXPECT_EQ(text, "");
    // The size is in bytes, two for each character and with room for the terminator. 150
    // characters need (150 + 1) * 2 = 302, so the 300 tried below is too small.
    EXPECT_EQ(key.ReadText("Long", text, (longText.size() + 1) * 2), kRegSuccess);
    EXPECT_EQ(text, longText);
    EXPECT_EQ(key.ReadText("Long", text, longText.size() * 2), kRegValueTooLarge);
}

TEST(RegKeyTest, WriteTextStoresAtOnceInTheKeysGroup) {
    CSettingsFolder folder;
    CRegKey key;
    ASSERT_EQ(key.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel\\Velnor Update\\Dovrel"),
              kRegSuccess);
    EXPECT_EQ(key.FileName(), (folder.Path() / "Dovrel" / "Velnor Update.conf").string());
    EXPECT_EQ(key.WriteText("UI", "1"), kRegSuccess);
    // Read while the key is still open, so the text must reach the file with the write and not
    // wait for CloseKey.
    EXPECT_EQ(folder.ReadFile("Dovrel/Velnor Update.conf"), "[Dovrel]\nUI=1\n");
    EXPECT_EQ(key.WriteText("", "1"), kRegValueMissing);
    EXPECT_EQ(key.WriteText("a/b", "1"), kRegValueMissing);
    key.CloseKey();
    EXPECT_EQ(key.WriteText("UI", "2"), kRegNotOpen);
    EXPECT_EQ(key.FileName(), "");
}

TEST(RegKeyTest, ABrokenLineLeavesTheRestReadable) {
    CSettingsFolder folder;
    folder.WriteCompanyFile("[General\nPortOfMonitor=COM1\n[Ports]\nCOM1=/dev/pts/3\n");
    CRegKey company;
    // The status reports the broken line, but the key is open all the same and serves as a parent
    // below.
    EXPECT_EQ(company.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel"), kRegBadFormat);
    CRegKey ports;
    // The store reports the broken line when it reads the file, not again for a file this
    // process has read already.
    const long opened = ports.OpenKey(company, "Ports");
    EXPECT_TRUE(opened == kRegSuccess || opened == kRegBadFormat) << opened;
    std::string text;
    EXPECT_EQ(ports.ReadText("COM1", text), kRegSuccess);
    EXPECT_EQ(text, "/dev/pts/3");
}

}  // namespace

namespace {

// A number another settings object of this process stored (as the screenshot tool and tests
// do) reads back as its text before the file is read again; anything else is no text.
TEST(RegKeyTest, ANumberStoredInThisProcessReadsAsItsText) {
    CSettingsFolder folder;
    {
        // This object goes out of scope before the key is opened, and its destructor writes out
        // what is pending.
        QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
        profile.setValue(QStringLiteral("Dovrel/UI"), 1);
        profile.setValue(QStringLiteral("Dovrel/Size"), QSize(3, 4));
    }
    CRegKey key;
    ASSERT_EQ(key.OpenKey(RegRoot::CurrentUser, "Software\\Dovrel\\Velnor Update\\Dovrel"),
              kRegSuccess);
    std::string text;
    EXPECT_EQ(key.ReadText("UI", text), kRegSuccess);
    EXPECT_EQ(text, "1");
    // A QSize has no conversion to a string, unlike the number above.
    EXPECT_EQ(key.ReadText("Size", text), kRegValueNotText);
}

}  // namespace
