// The registry kept in a ".reg" file: where it lives, keys and values through the file,
// all-or-nothing writes, and files it must not replace.
#include "quarvelin/settings_store/file_registry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "temp_folder.hpp"

namespace quarvelin::registry {
namespace {

using quarvelin::testing::read_file;
using quarvelin::testing::ScopedEnv;
using quarvelin::testing::TempFolder;
using quarvelin::testing::write_file;

// Tests of FileRegistry, a Registry whose keys live in one ".reg" text file. default_path picks
// the file from XDG_CONFIG_HOME or HOME. create_key makes the folder at once, but the file appears
// only when a key's commit writes it, and open_key reads it back. Writes go through
// write_file_atomically, which replaces the file whole, keeps its mode and writes through a
// symbolic link into its target. Files that are no registry file, folders and stores past
// kMaxStoreBytes are refused with a code and a failure_detail text, and the file on disk stays as
// it was. kPath has no hive, and the file's section shows it under HKEY_CURRENT_USER.
constexpr std::string_view kPath = "Software\\Quarvelin\\Vembo";
// Ninety as the four little-endian bytes of a REG_DWORD, written to the file as dword:0000005a.
const std::vector<std::uint8_t> kNinety = {90, 0, 0, 0};

// The sorted file names of a folder, so a test can show that nothing but the store is left beside
// it.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Only an absolute XDG_CONFIG_HOME is used, with quarvelin/registry.reg appended; every other case
// falls back to HOME/.config.
TEST(FileRegistryTest, TheStoreFileFollowsXdgConfigHomeOnlyWhenItIsAbsolute) {
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(FileRegistry::default_path().value(), "/elsewhere/config/quarvelin/registry.reg");
    }
    // A relative path, an empty text and an unset variable (the empty optional) all count as no
    // usable XDG_CONFIG_HOME.
    for (std::optional<std::string> value : {std::optional<std::string>("relative/config"),
                                             std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(FileRegistry::default_path().value(), "/home/someone/.config/quarvelin/registry.reg");
    }
}

TEST(FileRegistryTest, KeysAreMadeByCommitAndReadBackFromTheFile) {
    TempFolder folder;
    const auto file = folder.path() / "config" / "quarvelin" / "registry.reg";
    FileRegistry registry(file);
    // With no file there is no key, and opening reports it the way a missing registry key does.
    EXPECT_EQ(registry.open_key(kPath).code, kFileNotFound) << "no file, no key";

    {
        // The key lives only in this block, so its commit is the only thing that can have written
        // the file checked below.
        OpenedKey key = registry.create_key(kPath);
        ASSERT_EQ(key.code, kSuccess);
        EXPECT_TRUE(std::filesystem::is_directory(file.parent_path())) << "the folder is made at once";
        EXPECT_FALSE(std::filesystem::exists(file)) << "the file only on commit";
        ASSERT_EQ(key.key->set_value("size", kRegDword, kNinety), kSuccess);
        ASSERT_EQ(key.key->commit(), kSuccess);
    }
    // A dword is written as eight lowercase hex digits, so 90 becomes 0000005a, under a section
    // that names the hive.
    EXPECT_EQ(read_file(file),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
              "\"size\"=dword:0000005a\n\n");
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<std::string>{"registry.reg"}) << "no file left over";

    OpenedKey key = registry.open_key(kPath);
    ASSERT_EQ(key.code, kSuccess);
    ValueType type = 0;
    std::size_t size = 0;
    // Two bytes cannot hold a four-byte dword, so the query answers kMoreData and sets size to the
    // four needed; the caller then retries with a buffer of that size.
    std::vector<std::uint8_t> small(2);
    EXPECT_EQ(key.key->query_value("size", type, small, size), kMoreData);
    EXPECT_EQ(size, 4u);
    std::vector<std::uint8_t> buffer(size);
    // Value names compare without case, so SIZE finds the value written as size.
    ASSERT_EQ(key.key->query_value("SIZE", type, buffer, size), kSuccess);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(buffer, kNinety);
    EXPECT_EQ(key.key->query_value("missing", type, buffer, size), kFileNotFound);
    EXPECT_EQ(key.key->set_value("size", kRegDword, kNinety), kAccessDenied) << "opened for reading";
    EXPECT_EQ(registry.open_key("Software\\Quarvelin\\Other").code, kFileNotFound);
}

// delete_value changes only the key's own copy. The key is destroyed at the end of the block
// without commit, so the file keeps its old bytes. The second delete shows the copy did change.
TEST(FileRegistryTest, ChangesThatAreNotCommittedAreDropped) {
    TempFolder folder;
    const auto file = folder.path() / "registry.reg";
    const std::string old =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
        "\"size\"=dword:00000050\n";
    write_file(file, old);
    FileRegistry registry(file);
    {
        OpenedKey key = registry.create_key(kPath);
        ASSERT_EQ(key.code, kSuccess);
        ASSERT_EQ(key.key->delete_value("size"), kSuccess);
        EXPECT_EQ(key.key->delete_value("size"), kFileNotFound);
    }
    EXPECT_EQ(read_file(file), old);
}

// The file stores dword:5A, and 90 is set again, so the commit has nothing new to write. The same
// inode before and after shows the file was not replaced by a new one.
TEST(FileRegistryTest, ACommitWithoutChangesLeavesTheFileAlone) {
    TempFolder folder;
    const auto file = folder.path() / "registry.reg";
    write_file(file,
               "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Quarvelin\\Vembo]\n"
               "\"size\"=dword:5A\n");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    FileRegistry registry(file);
    OpenedKey key = registry.create_key(kPath);
    ASSERT_EQ(key.code, kSuccess);
    ASSERT_EQ(key.key->set_value("size", kRegDword, kNinety), kSuccess);
    ASSERT_EQ(key.key->commit(), kSuccess);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "not replaced";
}

TEST(FileRegistryTest, AReplacedFileKeepsItsPermissions) {
    TempFolder folder;
    const auto file = folder.path() / "registry.reg";
    write_file(file, "Windows Registry Editor Version 5.00\n");
    // A mode that a newly made file would not get by default, so keeping it shows
    // write_file_atomically carries it over.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(write_file_atomically(file, "new"), kSuccess);
    EXPECT_EQ(read_file(file), "new");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A store file that is a symbolic link into another folder (kept with a user's dotfiles),
// holding `text`.
struct LinkedStore {
    // The target lives in its own folder, and the store path is a link to it made by absolute
    // path.
    LinkedStore(const TempFolder& folder, const std::string& text)
        : target(folder.path() / "dotfiles" / "registry.reg"), file(folder.path() / "config" / "registry.reg") {
        write_file(target, text);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_symlink(target, file);
    }
    const std::filesystem::path target;
    const std::filesystem::path file;
};

// The commit writes through the link: the link stays a link and the target gets the new value
// line.
TEST(FileRegistryTest, ASymbolicLinkStaysAndItsTargetIsWritten) {
    TempFolder folder;
    const LinkedStore store(folder, "Windows Registry Editor Version 5.00\n");
    const auto& [target, file] = store;

    FileRegistry registry(file);
    OpenedKey key = registry.create_key(kPath);
    ASSERT_EQ(key.code, kSuccess);
    ASSERT_EQ(key.key->set_value("size", kRegDword, kNinety), kSuccess);
    ASSERT_EQ(key.key->commit(), kSuccess);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_NE(read_file(target).find("\"size\"=dword:0000005a"), std::string::npos);
}

// A commit that would write more than a read accepts fails with the error that read gives,
// naming the file as the registry knows it (here a link), and replaces nothing.
TEST(FileRegistryTest, ACommitTooLargeToReadBackFailsAsTheReadWouldAndKeepsTheOldFile) {
    TempFolder folder;
    const std::string old = "Windows Registry Editor Version 5.00\n";
    const LinkedStore store(folder, old);
    const auto& [target, file] = store;

    FileRegistry registry(file);
    OpenedKey key = registry.create_key(kPath);
    ASSERT_EQ(key.code, kSuccess);
    // Written as hex digits, each byte takes about three in the file.
    const std::vector<std::uint8_t> large(kMaxStoreBytes / 3, 0xab);
    ASSERT_EQ(key.key->set_value("large", kRegBinary, large), kSuccess);
    // kMaxStoreBytes / 3 bytes at about three characters each, plus the header and line breaks,
    // come to more than kMaxStoreBytes, so the commit refuses.
    EXPECT_EQ(key.key->commit(), kFileTooLarge);
    // Kept to compare with the detail that a read of a too-large store gives below.
    const std::string detail = key.key->failure_detail();
    EXPECT_EQ(read_file(target), old);
    // Only the old file is in the target's folder, so no temporary was left where the write would
    // have happened.
    EXPECT_EQ(folder_entries(target.parent_path()), std::vector<std::string>{"registry.reg"});
    EXPECT_TRUE(std::filesystem::is_symlink(file));

    // A comment padding the target past the limit makes open_key fail the size check, so the
    // read's detail can be compared with the commit's.
    write_file(target, old + std::string(kMaxStoreBytes, ';'));
    EXPECT_EQ(registry.open_key(kPath).code, kFileTooLarge);
    EXPECT_EQ(detail, registry.failure_detail());
}

TEST(FileRegistryTest, AFileThatIsNoRegistryFileIsNeverReplaced) {
    TempFolder folder;
    const auto file = folder.path() / "registry.reg";
    const std::string notes = "my notes, not a registry file\n";
    write_file(file, notes);
    FileRegistry registry(file);

    // The first line decides: without the header the file is refused as a bad database for both
    // reads and creates. create_key hands back no key, so nothing could later overwrite the notes.
    EXPECT_EQ(registry.open_key(kPath).code, kBadDatabase);
    const OpenedKey key = registry.create_key(kPath);
    EXPECT_EQ(key.code, kBadDatabase);
    EXPECT_EQ(key.key, nullptr);
    EXPECT_EQ(registry.failure_detail(),
              file.string() +
                  " is not a registry file that can be read (its first line is not \"Windows Registry "
                  "Editor Version 5.00\"), so it is left as it is");
    EXPECT_EQ(read_file(file), notes);
}

// A folder at the store's path is refused as access denied for reads and creates alike, and the
// folder stays.
TEST(FileRegistryTest, AFolderInPlaceOfTheFileIsRefused) {
    TempFolder folder;
    const auto file = folder.path() / "registry.reg";
    std::filesystem::create_directories(file);
    FileRegistry registry(file);
    EXPECT_EQ(registry.open_key(kPath).code, kAccessDenied);
    EXPECT_EQ(registry.create_key(kPath).code, kAccessDenied);
    EXPECT_NE(registry.failure_detail().find("it is not a regular file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(file));
}

// A plain file sits where the store's folder should be.
TEST(FileRegistryTest, AFileWhereTheFolderShouldBeGivesPathNotFound) {
    TempFolder folder;
    const auto blocker = folder.path() / "quarvelin";
    write_file(blocker, "a file, not a folder");
    FileRegistry registry(blocker / "registry.reg");

    // Reading finds nothing and gives kFileNotFound, as on a first run; only creating, which must
    // make the folder, reports kPathNotFound.
    EXPECT_EQ(registry.open_key(kPath).code, kFileNotFound) << "nothing there to read";
    EXPECT_EQ(registry.create_key(kPath).code, kPathNotFound);
    EXPECT_NE(registry.failure_detail().find("Cannot create the folder " + blocker.string()), std::string::npos)
        << registry.failure_detail();
    EXPECT_EQ(read_file(blocker), "a file, not a folder");
    // write_file_atomically gives the same code and leaves the file in the way untouched.
    EXPECT_EQ(write_file_atomically(blocker / "registry.reg", "x"), kPathNotFound);
    EXPECT_EQ(read_file(blocker), "a file, not a folder");
}

// error_text adds "(os error N)" to the system's text, and uses "Unknown error" for a code with no
// text. error_from_errno maps EACCES, EPERM and EROFS all to kAccessDenied.
TEST(FileRegistryTest, ErrorTextsAreTheSystemsWithTheirCodes) {
    EXPECT_EQ(error_text(5), "Access is denied. (os error 5)");
    EXPECT_EQ(error_text(1009), "The configuration registry database is corrupt. (os error 1009)");
    EXPECT_EQ(error_text(4242), "Unknown error (os error 4242)");
    EXPECT_EQ(error_from_errno(EACCES), kAccessDenied);
    EXPECT_EQ(error_from_errno(EPERM), kAccessDenied);
    EXPECT_EQ(error_from_errno(EROFS), kAccessDenied);
    EXPECT_EQ(error_from_errno(ENOENT), kFileNotFound);
    EXPECT_EQ(error_from_errno(ENOSPC), kDiskFull);
}

}  // namespace
}  // namespace quarvelin::registry
