// Reads the identity back from the built vorlan.exe through the system's own resource functions: the
// version resource and the application manifest. Windows only; the program's path is the first argument
// (a Unix path under wine is taken as drive Z:).
#include <windows.h>
//
#include <gtest/gtest.h>

#include <string>

#include "build_info.h"

namespace {

// Set once by wmain before the tests run, since both read it and neither checks for an empty path.
std::wstring exePath;

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());  // ASCII only here
}

// The version as four numbers packed the way VS_FIXEDFILEINFO holds them: major.minor and patch.0.
std::pair<DWORD, DWORD> packedVersion(const std::string& version) {
    unsigned major = 0, minor = 0, patch = 0;
    EXPECT_EQ(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << version;
    // Version 1.2.3 gives 0x00010002 and 0x00030000. A failed parse is only recorded as a test
    // failure, and the parts not read stay 0.
    return {major << 16 | minor, patch << 16};
}

TEST(ExeIdentity, VersionResourceCarriesTheProgramsVersion) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(exePath.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
    // VerQueryValueW hands back pointers into this buffer, so it must stay alive and unresized
    // while fixed, translation and the strings are read.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exePath.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const auto [high, low] = packedVersion(vorlan::kVersion);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    // The string table is named after a language and code page, so that pair is needed first; only
    // the first one listed is used.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t prefix[64];
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    // Returns a marker instead of failing, so a lacking entry shows up as a readable mismatch in
    // the comparison that asked for it.
    auto value = [&](const wchar_t* name) -> std::wstring {
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(block.data(), (prefix + std::wstring(name)).c_str(),
                            reinterpret_cast<void**>(&text), &chars) ||
            !text) {
            return L"(missing)";
        }
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"FileVersion"), widen(vorlan::kVersion));
    EXPECT_EQ(value(L"ProductVersion"), widen(vorlan::kVersion));
    EXPECT_EQ(value(L"ProductName"), L"vorlan");
    EXPECT_EQ(value(L"OriginalFilename"), L"vorlan.exe");
    const std::wstring description = value(L"FileDescription");
    EXPECT_NE(description, L"(missing)");
    EXPECT_NE(description.find(L"Claude"), std::wstring::npos);
}

TEST(ExeIdentity, ManifestAsksForNoElevationAndAllowsLongPaths) {
    // Mapped as data, the program's resources can be read without running any of its code.
    HMODULE image =
        LoadLibraryExW(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << GetLastError();
    HRSRC found = FindResourceW(image, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_NE(found, nullptr) << "no application manifest";
    const char* data = static_cast<const char*>(LockResource(LoadResource(image, found)));
    ASSERT_NE(data, nullptr);
    // Copied by size because the resource need not end in a null, and before FreeLibrary, which
    // releases the mapping data points into.
    const std::string manifest(data, SizeofResource(image, found));
    FreeLibrary(image);

    // Matched as plain text, so a change of spacing, quotes or attribute order fails here even if
    // the XML means the same.
    for (const char* expected : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                                 ">true</longPathAware>", "</assembly>"}) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected << "\n" << manifest;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Must precede the argument check: it removes the gtest flags from argv, which leaves the
    // program's path at index 1.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: exe_identity_test <vorlan.exe>\n");
        return 2;
    }
    exePath = argv[1];
    // Tested before the slashes are turned round, since only a leading forward slash gets the
    // drive: /tmp/vorlan.exe becomes Z:\tmp\vorlan.exe.
    if (exePath.starts_with(L"/")) { exePath = L"Z:" + exePath; }
    for (wchar_t& c : exePath) {
        if (c == L'/') { c = L'\\'; }
    }
    return RUN_ALL_TESTS();
}
