/*
 * Checks which command-line arguments count as pet files. To count, an argument must be an
 * existing regular file, reached directly or through a symlink, whose name ends in the pet
 * extension in any letter case. The fixture fills a temporary folder with matching and near-miss
 * names, a folder, a FIFO and two symlinks, and removes it afterwards. The tests run
 * is_pet_file_arg and collect_pet_file_args against that folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fake_backend.h"
#include "petfiles/pet_file_args.h"

namespace {

class PetFileArgs : public ::testing::Test {
  protected:
    std::string dir = fake::make_temp_dir();
    PetFileArgs() {
        // Each file holds "{}"; only the name and the file type decide the result, not the
        // content.
        for (const char* name : {"a.nubblypet", "PET.NUBBLYPET", "b.NubblyPet", ".nubblypet",
                                 "..nubblypet", "c.txt", "nubblypet", "d.nubblypet.txt"}) {
            std::ofstream(dir + "/" + name) << "{}";
        }
        std::filesystem::create_directories(dir + "/folder.nubblypet");
        ::mkfifo((dir + "/fifo.nubblypet").c_str(), 0600);
        std::filesystem::create_symlink(dir + "/a.nubblypet", dir + "/link.nubblypet");
        std::filesystem::create_symlink(dir + "/none", dir + "/dangling.nubblypet");
    }
    ~PetFileArgs() override { fake::remove_tree(dir); }
};

TEST_F(PetFileArgs, ExistingRegularFilesWithTheExtensionInAnyCase) {
    struct Case {
        std::string path;
        bool pet_file;
    };
    // A name that is only the dot and extension counts as having no extension, while one with an
    // extra leading dot does. A folder, a FIFO, a dangling link or a missing file fails even with
    // the right name.
    const Case cases[] = {
        {dir + "/a.nubblypet", true},
        {dir + "/PET.NUBBLYPET", true},
        {dir + "/b.NubblyPet", true},
        {dir + "/..nubblypet", true},
        {dir + "/link.nubblypet", true},
        {dir + "/./a.nubblypet", true},
        {dir + "/a.nubblypet/.", false},  // names a.nubblypet, but is no folder
        {dir + "/folder.nubblypet", false},
        {dir + "/fifo.nubblypet", false},
        {dir + "/dangling.nubblypet", false},
        {dir + "/missing.nubblypet", false},
        {dir + "/.nubblypet", false},
        {dir + "/nubblypet", false},
        {dir + "/c.txt", false},
        {dir + "/d.nubblypet.txt", false},
        {dir + "/folder.nubblypet/..", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(petfiles::is_pet_file_arg(c.path), c.pet_file) << c.path;
}

TEST_F(PetFileArgs, CollectSkipsTheProgramAndKeepsOrder) {
    std::string a = dir + "/a.nubblypet", capital = dir + "/PET.NUBBLYPET";
    // The first argument is the program and is skipped even though it is a pet file; the later
    // repeat of it is kept, in order.
    std::vector<std::string> arguments = {a,
                                          capital,
                                          dir + "/c.txt",
                                          "--flag",
                                          a,
                                          dir + "/folder.nubblypet",
                                          dir + "/a.nubblypet\xFF"};
    // The name with an extra trailing byte names no file, so it is dropped, leaving capital then
    // a.
    EXPECT_EQ(petfiles::collect_pet_file_args(arguments), (std::vector<std::string>{capital, a}));
    EXPECT_TRUE(petfiles::collect_pet_file_args({}).empty());
}

TEST_F(PetFileArgs, RelativePathsAreTakenFromTheWorkingFolder) {
    std::string here = std::filesystem::current_path();
    // Relative names resolve against this folder; EXPECT doesn't return early, so even a failure
    // still reaches the restore below.
    std::filesystem::current_path(dir);
    EXPECT_TRUE(petfiles::is_pet_file_arg("a.nubblypet"));
    // The path goes into the folder and back up, ending at a mixed-case file in the temporary
    // folder.
    EXPECT_TRUE(petfiles::is_pet_file_arg("folder.nubblypet/../b.NubblyPet"));
    std::filesystem::current_path(here);
}

}  // namespace
