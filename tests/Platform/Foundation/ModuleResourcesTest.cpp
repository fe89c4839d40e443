/*
 * Finds the file a piece of code was loaded from, and from there the resource bundle that belongs
 * to it. An address inside the code is the key, so the tests pass pointers to functions.
 */
#include "Platform/Foundation/ModuleResources.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantrel {
namespace {

// Needed only for its address, which lies in the test program itself.
void functionOfThisProgram() {}

TEST(ModuleResources, ModuleFilesComeFromTheLoader) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(loadedModuleFile(reinterpret_cast<const void*>(&functionOfThisProgram)), program);
    // A function of a shared library gives that library's file, wherever it was found.
    const auto library = loadedModuleFile(reinterpret_cast<const void*>(&::getpid));
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->is_absolute());
    EXPECT_NE(*library, program);
    EXPECT_NE(library->filename().string().find(".so"), std::string::npos) << *library;
    EXPECT_FALSE(loadedModuleFile(nullptr));
}

TEST(ModuleResources, BundlesLiveInShareBesideTheModuleFolder) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    // The process id keeps runs at the same time from sharing a folder.
    const std::string name = "ModuleResourcesTest." + std::to_string(::getpid()) + ".bundle";
    // For a program /x/bin/t this is /x/share/vantrel/ plus the name.
    const auto bundle = program.parent_path().parent_path() / "share" / "vantrel" / name;
    const void* here = reinterpret_cast<const void*>(&functionOfThisProgram);
    EXPECT_FALSE(moduleResourceBundle(name, here));
    std::filesystem::create_directories(bundle);
    EXPECT_EQ(moduleResourceBundle(name, here), bundle);
    std::filesystem::remove(bundle);
}

}  // namespace
}  // namespace vantrel
