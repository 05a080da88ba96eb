/*
 * Tests the module-loading helpers in three ways: how PlainSymbolName strips stdcall decoration,
 * how each call fails on a missing module, symbol or null input, and a full open, lookup and free
 * cycle on a system library.
 */
#include "platform/module_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only a name with a leading '_', at least one character after it and a trailing "@digits" is
// changed, e.g. "_f@16" gives "f", while "_@4", "name@4" and "_name@4x" come back unchanged.
TEST(ModuleLibrary, PlainSymbolNameDropsOnlyTheStdcallDecoration) {
  const struct {
    const char* name;
    const char* plain;
  } cases[] = {
      {"_create_pallixskiffet@4", "create_pallixskiffet"},
      {"_release_pallixskiffet@4", "release_pallixskiffet"},
      {"_f@16", "f"},
      {"create_pallixskiffet", "create_pallixskiffet"},  // not decorated
      {"_name", "_name"},                                // no "@digits"
      {"_name@", "_name@"},
      {"_name@4x", "_name@4x"},
      {"name@4", "name@4"},                              // no leading '_'
      {"_@4", "_@4"},                                    // nothing between
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::PlainSymbolName(c.name), c.plain) << c.name;
  }
}

TEST(ModuleLibrary, MissingModulesAndSymbolsFailWithAReason) {
  const platform::ModuleLoad load = platform::LoadModule("/nonexistent/Fernwick.dll");
  EXPECT_EQ(load.handle, nullptr);
  EXPECT_FALSE(load.error.empty());
  EXPECT_EQ(platform::FindModuleSymbol(nullptr, "_create_pallixskiffet@4"), nullptr);
  EXPECT_FALSE(platform::FreeModule(nullptr));
  EXPECT_EQ(platform::FindHostSymbol("orbweld_no_such_export"), nullptr);
  EXPECT_EQ(platform::FindHostSymbol(nullptr), nullptr);
}

TEST(ModuleLibrary, OpensASystemLibraryAndFindsItsExports) {
  // The bare soname is looked up on the loader's search path, so this needs zlib installed; ASSERT
  // stops the test before a null handle is used.
  const platform::ModuleLoad load = platform::LoadModule("libz.so.1");
  ASSERT_NE(load.handle, nullptr) << load.error;
  EXPECT_NE(platform::FindModuleSymbol(load.handle, "zlibVersion"), nullptr);
  // The stdcall-decorated form of a plain export is found too, so lookup accepts decorated names
  // for undecorated exports.
  EXPECT_NE(platform::FindModuleSymbol(load.handle, "_zlibVersion@0"), nullptr);
  EXPECT_EQ(platform::FindModuleSymbol(load.handle, "no_such_function"), nullptr);
  // FreeModule reports true for a handle it released; the handle must not be used afterwards.
  EXPECT_TRUE(platform::FreeModule(load.handle));
}

}  // namespace
