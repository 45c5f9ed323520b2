#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>

#include "image/boot_elf.h"
#include "image/limits.h"
#include "tests/support/shell.h"
#include "tests/support/streams.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

TEST(BootElf, IsWhatReadelfExpectsFieldByField) {
    const scratch_folder folder;
    const bytes image = noise(0x4C65BF);
    const bytes elf = wrap_in_boot_elf(image);
    write_file(folder / "elf", elf);
    EXPECT_EQ(shell("LC_ALL=C readelf -hSlsW -p3 -p4 " + shell_word(folder / "elf") +
                    " | sed '/^Key to Flags/,/processor specific/d' | diff -b "
                    "tests/host/boot_elf.expected -")
                  .output,
              "");

    ASSERT_EQ(elf.size(), 5'011'292);
    const auto bytes_at = [&](int from, int to) { return bytes(&elf[from], &elf[to]); };
    EXPECT_TRUE(bytes_at(0x1000, 0x4C75BF) == image);
    for (const auto& [from, to] :
         {std::pair{0x54, 0x1000}, {0x4C75BF, 0x4C75C0}, {0x4C7692, 0x4C7694}}) {
        EXPECT_EQ(bytes_at(from, to), bytes(to - from, 0));
    }
    EXPECT_EQ(wrap_in_boot_elf(bytes(0x4C65C0)).size(), 5'011'292);  // no padding needed
    EXPECT_EQ(wrap_in_boot_elf(bytes(0x4C65C1)).size(), 5'011'296);
}

TEST(Limits, AllowTheLastByteThatFitsAndNoMore) {
    EXPECT_EQ(check_kernel_size("k", 0x17A0000), 0);
    EXPECT_EQ(check_image_size(0x4C65BF, 64), 0x12D9A40);
    EXPECT_EQ(check_image_size(0x17A0000, 64), 0);
    EXPECT_THAT(
        [] { check_image_size(0x17A0001, 64); },
        testing::ThrowsMessage<std::runtime_error>(HasSubstr("24,772,609 bytes and overlap")));

    constexpr uint64_t room = 0x82000000 - 0x81CD02B8;
    EXPECT_EQ(check_image_size(0x4C65BF, 32), room);
    EXPECT_EQ(check_image_size(0x4C65C0 + room, 32), 0);
    EXPECT_THROW(check_image_size(0x4C65C1 + room, 32), std::runtime_error);
}

// The image from the header that a kernel of this size must have.
bytes payload_in(const bytes& image, size_t kernel_size) {
    const bytes header = stream_header(stream_properties::from_byte(0x6D), kernel_size);
    return {std::search(image.begin(), image.end(), header.begin(), header.end()), image.end()};
}

// The command itself, as a user types it.
class MakeImage : public testing::Test {
protected:
    shell_result make_image(const fs::path& kernel, const std::string& more = "",
                            const std::string& before = "") {
        return shell(before + "MAKEFLAGS= make image KERNEL=" + shell_word(kernel) +
                     " OUT=" + shell_word(out) + " " + more);
    }

    fs::path kernel_file(const std::string& name, const bytes& content) {
        write_file(folder / name, content);
        return folder / name;
    }

    [[nodiscard]] std::map<std::string, bytes> outputs() const {
        std::map<std::string, bytes> files;
        for (const auto& entry : fs::directory_iterator(out)) {
            files[entry.path().filename()] = entry.is_directory() ? bytes() : read_file(entry);
        }
        return files;
    }

    scratch_folder folder;
    fs::path out = folder / "out";
};

TEST_F(MakeImage, PacksTheKernelThatIsNamedTheSameWayInAnyFolder) {
    const bytes kernel = patchwork(0x1234);
    const fs::path older = kernel_file("older", kernel);
    ASSERT_TRUE(make_image(kernel_file("newer", noise(10))).succeeded);
    const shell_result result = make_image(older);
    ASSERT_TRUE(result.succeeded) << result.output;
    EXPECT_THAT(result.output, HasSubstr("4,660 bytes, room for 24,767,948 more"));

    auto files = outputs();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files["boot.elf"], wrap_in_boot_elf(files["loader"]));
    const bytes payload = payload_in(files["loader"], kernel.size());
    EXPECT_EQ(liblzma_unpack(payload, kernel.size()).output, kernel);

    const std::string odd = "it's a \"name\"; $(error no) `false` $HOME #\\ *";
    out = folder / (odd + " out") / "deeper";
    ASSERT_TRUE(make_image(kernel_file(odd, kernel)).succeeded);
    EXPECT_TRUE(outputs() == files);
}

TEST_F(MakeImage, PacksAKernelThatDoesNotCompressAndTellsTheRoomLeft) {
    const bytes kernel = noise(1 << 20);
    const shell_result result = make_image(kernel_file("noise", kernel));
    ASSERT_TRUE(result.succeeded) << result.output;

    const bytes image = read_file(out / "loader");
    const bytes payload = payload_in(image, kernel.size());
    EXPECT_TRUE(liblzma_unpack(payload, kernel.size()).output == kernel);
    const uint64_t table_end = 0x81800000 + (image.size() + 3) / 4 * 4 + 32 + 0x2000 + 31'960;
    EXPECT_THAT(result.output, HasSubstr(with_commas(payload.size()) + " bytes, room for " +
                                         with_commas(0x82000000 - table_end) + " more with 32"));
}

// The home folder is the test's own, and so is the folder in which a stray "~" would appear.
TEST_F(MakeImage, TakesOnlyALeadingTildeForTheHomeFolder) {
    kernel_file("kernel", noise(10));
    const std::string tool = "cd " + shell_word(folder.path()) + " && HOME=\"$PWD/a home\" " +
                             shell_word(fs::absolute("build/host/make-image")) + " " +
                             shell_word(fs::absolute("build/target"));
    const std::pair<const char*, const char*> cases[] = {
        {"~/x", "a home/x"}, {"~", "a home"}, {"~//y/~", "a home/y/~"}, {"~z", "~z"}};
    for (const auto& [typed, meant] : cases) {
        EXPECT_TRUE(shell(tool + " kernel " + shell_word(typed) + " 32").succeeded) << typed;
        EXPECT_TRUE(fs::exists(folder / meant / "loader")) << typed;
    }
    EXPECT_FALSE(fs::exists(folder / "~"));
    EXPECT_TRUE(make_image("~/kernel", "", "HOME=" + shell_word(folder.path()) + " ").succeeded);
}

TEST_F(MakeImage, RefusesWithItsReasonAndLeavesTheEarlierImages) {
    ASSERT_TRUE(make_image(kernel_file("earlier", noise(10))).succeeded);
    const auto earlier = outputs();
    const fs::path good = kernel_file("good", noise(20));
    const fs::path large = kernel_file("large", {});
    fs::resize_file(large, 25'165'824);
    const fs::path elf = kernel_file("vmlinux", {0x7F, 'E', 'L', 'F'});
    fs::resize_file(elf, 25'165'824);  // as with debug information; the size is the lesser fault
    fs::create_symlink("out/boot.elf", folder / "link");
    fs::create_directories(folder / "a/b");
    fs::create_directory_symlink("../../out", folder / "a/b/to-out");
    const fs::path roundabout = folder / "a/new/../b/to-out/../out";

    const std::pair<shell_result, const char*> cases[] = {
        {make_image(""), "no kernel is named"},
        {make_image(folder / "absent"), "absent does not exist"},
        {make_image(folder.path()), "cannot read"},
        {make_image(kernel_file("empty", {})), "empty is empty"},
        {make_image(large), "large is 25,165,824 bytes; a kernel may have at most 24,772,608"},
        {make_image(elf), "vmlinux is an ELF file"},
        {make_image(out / "loader.elf", "OUT=" + shell_word(folder / "a/new")),
         "objcopy -O binary"},
        {make_image(out / "loader"), "loader is also the output"},
        {make_image(folder / "link"), "link is also the output"},
        {make_image(out / "loader.elf", "OUT=" + shell_word(roundabout)), "elf is also the output"},
        {make_image("~/good", "", "HOME= "), "HOME is not set"},
        {make_image(good, "RAM_MIB=24"),
         "beyond 24 MiB of RAM; this image needs a board with RAM_MIB=25"},
        {make_image(good, "RAM_MIB=32M"), "RAM_MIB is '32M'"},
        {make_image(good, "CROSS_COMPILE=absent-"), "missing: absent-g++"},
        {make_image(good, "", "ulimit -f 4; "), "ld failed"},
    };
    for (const auto& [result, reason] : cases) {
        EXPECT_FALSE(result.succeeded) << reason;
        EXPECT_THAT(result.output, HasSubstr(reason));
    }
    EXPECT_TRUE(outputs() == earlier);
    EXPECT_FALSE(fs::exists(folder / "a/new"));
}

TEST_F(MakeImage, ReplacesNoFileIfTheLastFails) {
    const std::string longest_name(255, 'n');  // too long to be set aside under another
    write_all_or_none(out, {{"first", {1}}, {"last", {1}}, {longest_name, {1}}});
    fs::create_directory(out / "folder");
    const auto earlier = outputs();
    const auto fails_with = [&](const named_file& last, const char* reason) {
        EXPECT_THAT(
            [&] {
                write_all_or_none(out, {{"first", {2}}, {"new", {2}}, last});
            },
            testing::ThrowsMessage<std::system_error>(HasSubstr(reason)));
        EXPECT_TRUE(outputs() == earlier) << reason;
    };

    fails_with({"folder", {2}}, "Is a directory");
    fails_with({longest_name, {2}}, "cannot replace");

    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit small{1 << 20, usual.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    fails_with({"last", bytes(small.rlim_cur + 1)}, "File too large");
    setrlimit(RLIMIT_FSIZE, &usual);
}

}  // namespace
