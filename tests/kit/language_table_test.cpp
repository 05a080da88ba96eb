/*
 * Tests how a language table reads text elements into a lookup from id to value, and how lookups,
 * fallbacks and failed loads behave.
 */
#include "kit/language/language_table.h"

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace {

using kit::LanguageTable;

TEST(LanguageTable, ReadsTextElementsWithNamesInAnyCase) {
  LanguageTable table;
  ASSERT_TRUE(table.LoadFromText(R"xml(<?xml version="1.0" encoding="utf-8"?>
<Language>
  <Text id="TIPS_DOWNLOADING" value="Downloading..."/>
  <TEXT ID="TXT_DISK_FREE_SIZE" VALUE="Free: %s"/>
  <text Id="TIPS_CJK" Value="下载中 ดาวน์โหลด"/>
  <Text id="TIPS_DOWNLOADING" value="Downloading (again)"/>
  <Other id="NOT_A_TEXT" value="x"/>
  <Text value="no id"/>
  <Text id="NO_VALUE"/>
</Language>)xml"));
  // The later element with a repeated id replaces the earlier one.
  EXPECT_EQ(table.Text("TIPS_DOWNLOADING"), "Downloading (again)");
  EXPECT_EQ(table.Text("TXT_DISK_FREE_SIZE"), "Free: %s");
  EXPECT_EQ(table.Text("TIPS_CJK"), "下载中 ดาวน์โหลด");
  EXPECT_EQ(table.Text("NOT_A_TEXT"), "");
  EXPECT_EQ(table.Text("NO_VALUE"), "");
  EXPECT_EQ(table.Text("unknown"), "");
  EXPECT_EQ(table.Text("tips_downloading"), "");  // identifiers are exact
  // The repeated id counts only once, and the Other element adds nothing.
  EXPECT_EQ(table.size(), 4u);
  // A text the table lacks, or holds empty, falls back to the caller's.
  EXPECT_EQ(table.TextOr("TIPS_CJK", "Downloading"), "下载中 ดาวน์โหลด");
  EXPECT_EQ(table.TextOr("NO_VALUE", "No value"), "No value");
  EXPECT_EQ(table.TextOr("unknown", "Unknown"), "Unknown");
}

TEST(LanguageTable, FailedLoadIsReportedAndKeepsTheTable) {
  TempFolder folder;
  folder.WriteFile("language/en_US.xml", R"(<L><Text id="A" value="a"/></L>)");
  folder.WriteFile("language/broken.xml", R"(<L><Text id="B" value="b"></L>)");
  kit::Resources resources;
  resources.UseFolder(folder.path());

  LanguageTable table;
  // A missing file fails and leaves the table empty. The en_US load below shows that a backslash
  // path still finds a file written under a forward-slash folder.
  EXPECT_FALSE(table.Load(resources, "language\\de_DE.xml"));
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.Load(resources, "language\\en_US.xml"));
  // The broken file and the empty text both fail without clearing what the en_US load put in, so A
  // stays readable and B never enters.
  EXPECT_FALSE(table.Load(resources, "language/broken.xml"));
  EXPECT_FALSE(table.LoadFromText(""));
  EXPECT_EQ(table.Text("A"), "a");
  EXPECT_EQ(table.Text("B"), "");
}

}  // namespace
