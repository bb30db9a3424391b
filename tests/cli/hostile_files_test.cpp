// Hostile files, folders and plug-in modules: each is refused with its reason before the render,
// and nothing is written outside the output folder or left behind half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cli_test_util.h"
#include "headless/headless.h"
#include "headless/module_check.h"
#include "headless/patch.h"

namespace korvel::test {

namespace {

const char* const one_write = "rate 1000\nblock 10\nduration 0.05\nobject a probe~\nfeed a 0 constant 0.5\n";

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// A link inside the output folder, to a folder or in place of the file, would take the write
// out of it: refused, and the place it points to stays as it was.
TEST_F(cli_folder, SymbolicLinksUnderTheOutputFolderAreNotFollowed) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "target.wav") << "keep";
    fs::create_directories(options.output_dir);
    fs::create_directory_symlink(elsewhere, fs::path(options.output_dir) / "linked");
    fs::create_symlink(elsewhere / "target.wav", fs::path(options.output_dir) / "file.wav");
    struct row {
        const char* write;
        std::string error;
    };
    const row rows[] = {
        {"write a 0 linked/x.wav\n", ":6: " + options.output_dir +
                                         "/linked/x.wav: linked is a symbolic link, which "
                                         "the output folder does not follow\n"},
        {"write a 0 file.wav\n",
         ":6: " + options.output_dir + "/file.wav is a symbolic link, which the output folder does not follow\n"},
    };
    for (const row& r : rows) {
        const std::string path = write_patch("p.patch", std::string(one_write) + r.write);
        EXPECT_NE(render(path), 0);
        EXPECT_EQ(err.str(), path + r.error);
    }
    EXPECT_EQ(contents(elsewhere / "target.wav"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(cli_folder, OutputNamesAreCheckedWhenThePatchIsRead) {
    fs::create_directories(options.output_dir);
    std::ofstream(fs::path(options.output_dir) / "plain") << "a file";
    fs::create_directories(fs::path(options.output_dir) / "folder.wav");
    const std::string long_name(300, 'n');
    struct row {
        std::string writes;
        std::string error;
    };
    const row rows[] = {
        {"write a 0 a\nwrite a 1 a/b.wav\n", ":6: the file a is also a folder of a/b.wav (line 7)\n"},
        {"write a 0 plain/b.wav\n", ":6: " + options.output_dir +
                                        "/plain/b.wav: cannot use the folder plain: Not a "
                                        "directory\n"},
        {"write a 0 folder.wav\n", ":6: " + options.output_dir + "/folder.wav is a folder\n"},
        {"write a 0 " + long_name + "\n",
         ":6: cannot write " + options.output_dir + "/" + long_name + ": File name too long\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.writes);
        const std::string path = write_patch("p.patch", one_write + r.writes);
        EXPECT_NE(render(path), 0);
        EXPECT_EQ(err.str(), path + r.error);
        // Found before the render: no console output of the objects.
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(cli_folder, AnUnusableOutputFolderIsFoundBeforeTheRender) {
    std::ofstream(dir / "a_file") << "x";
    options.output_dir = (dir / "a_file" / "out").string();
    const std::string path = write_patch("p.patch", std::string(one_write) + "write a 0 a.wav\n");
    EXPECT_NE(render(path), 0);
    EXPECT_EQ(err.str(), path + ": cannot create the output folder " + options.output_dir + ": Not a directory\n");
    EXPECT_EQ(out.str(), "");
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    options.output_dir = (dir / "locked").string();
    fs::create_directories(options.output_dir);
    fs::permissions(options.output_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(render(path), 0);
    EXPECT_EQ(err.str(), path + ":6: cannot write " + options.output_dir + "/a.wav: Permission denied\n");
    fs::permissions(options.output_dir, fs::perms::owner_all);
}

// A render that fails leaves the file of an earlier render as it was, and no partial file.
TEST_F(cli_folder, AFailedRenderLeavesNoFileThatLooksWhole) {
    const std::string good = write_patch("good.patch", std::string(one_write) + "write a 0 a.wav\n");
    ASSERT_EQ(render(good), 0) << err.str();
    const std::string before = contents(fs::path(options.output_dir) / "a.wav");
    ASSERT_FALSE(before.empty());
    const std::string bad =
        write_patch("bad.patch",
                    "rate 1000\nblock 10\nduration 0.05\nobject a probe~\nfeed a 0 constant 0.25\nat 0 a 0 nosuch\n"
                    "write a 0 a.wav\nwrite a 1 b.wav\n");
    render_options strict = options;
    strict.strict = true;
    EXPECT_NE(render(bad, strict), 0);
    EXPECT_EQ(contents(fs::path(options.output_dir) / "a.wav"), before);
    EXPECT_EQ(output_entries(), (std::vector<std::string>{"a.wav"}));
}

TEST_F(cli_folder, PatchesAndFeedsMustBeRegularFiles) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened without blocking and refused: a FIFO with no writer would otherwise hang the host.
    EXPECT_NE(render(fifo.string()), 0);
    EXPECT_EQ(err.str(), fifo.string() + ": cannot read the patch file: it is not a regular file\n");
    EXPECT_NE(render("/dev/zero"), 0);
    EXPECT_EQ(err.str(), "/dev/zero: cannot read the patch file: it is not a regular file\n");
    for (const std::string& feed : {fifo.string(), std::string("/dev/zero")}) {
        const std::string path = write_patch("p.patch", "object a probe~\nfeed a 0 file " + feed + "\n");
        EXPECT_NE(render(path), 0);
        EXPECT_NE(err.str().find(path + ":2: cannot read " + feed + ": it is not a regular file\n"), std::string::npos)
            << err.str();
    }
}

TEST_F(cli_folder, APatchAboveTheSizeLimitIsRefusedWithItsSize) {
    const std::string path = write_patch("big.patch", std::string(max_patch_bytes + 1, '#'));
    EXPECT_NE(render(path), 0);
    EXPECT_EQ(err.str(),
              path + ": cannot read the patch file: it holds 1048577 bytes, more than the limit of 1048576\n");
    const std::string fits = write_patch("fits.patch", std::string(max_patch_bytes, '#'));
    EXPECT_EQ(render(fits), 0) << err.str();
}

TEST_F(cli_folder, AMissingPatchIsReportedByNameAndReason) {
    const std::string path = (dir / "nope.patch").string();
    EXPECT_NE(render(path), 0);
    EXPECT_EQ(err.str(), path + ": cannot read the patch file: cannot open it: No such file or directory\n");
}

// An hour at the highest rate, fed from a file: 3.6e9 samples held for the feed, far above the
// limit; refused before anything is read or loaded.
TEST_F(cli_folder, ARenderBeyondTheMemoryLimitIsRefusedBeforeItStarts) {
    const std::string path = write_patch("p.patch",
                                         "rate 1000000\nduration 3600\nobject a probe~\n"
                                         "feed a 0 file absent.wav\nwrite a 0 a.wav\n");
    EXPECT_NE(render(path), 0);
    EXPECT_EQ(err.str(), path +
                             ": the render would hold about 13732 MiB of samples (3600000000 samples for each of 1 "
                             "fed files), more than the limit of 2048 MiB\n");
    EXPECT_FALSE(fs::exists(options.output_dir + "/a.wav"));
}

// The written outlets are the only ones recorded, and their samples can be taken as the
// render goes, so that nothing grows with the render's length.
TEST(Recording, OnlyTheChosenOutletsAndTakenAsTheRenderGoes) {
    host h;
    h.add_plugin_dir(KORVEL_TEST_PLUGIN_DIR);
    ASSERT_TRUE(h.set_audio(1000, 10));
    const int id = h.create("probe~");
    ASSERT_GE(id, 0);
    h.set_signal_constant(id, 1, 0.5f);
    h.record_only({{id, 0}});
    ASSERT_TRUE(h.start());
    h.run(3);
    EXPECT_TRUE(h.signal_output(id, 1).empty());
    std::vector<float> taken;
    h.take_signal_output(id, 0, taken);
    EXPECT_EQ(taken, std::vector<float>(30, 0.5f));
    EXPECT_TRUE(h.signal_output(id, 0).empty());
    h.run(1);
    h.take_signal_output(id, 0, taken);
    EXPECT_EQ(taken.size(), 10u);
}

// The 32-bit RIFF and data lengths hold at most 4 GiB; a longer file is RF64.
TEST(Recording, FilesBeyondFourGibibytesAreRf64) {
    const long long limit = (0xFFFFFFFFLL - 4096) / 4;
    EXPECT_FALSE(needs_rf64(0));
    EXPECT_FALSE(needs_rf64(44100LL * 3600));
    EXPECT_FALSE(needs_rf64(limit));
    EXPECT_TRUE(needs_rf64(limit + 1));
    EXPECT_TRUE(needs_rf64(1000000LL * 3600));
}

class hostile_modules : public cli_folder {
protected:
    void SetUp() override {
        cli_folder::SetUp();
        modules = dir / "modules";
        fs::create_directories(modules);
        const std::string probe = contents(fs::path(KORVEL_TEST_PLUGIN_DIR) / "probe~.so");
        ASSERT_GT(probe.size(), 4096u);
        std::ofstream(modules / "a_truncated.so", std::ios::binary) << probe.substr(0, probe.size() / 2);
        std::ofstream(modules / "b_text.so") << "not a module\n";
        fs::copy_file(KORVEL_NOT_A_PLUGIN, modules / "c_not_a_plugin.so");
        mark = dir / "main_ran";
        setenv("KORVEL_NOT_A_PLUGIN_MARK", mark.c_str(), 1);
    }
    fs::path modules, mark;
};

// Looking up a name no file is called after scans every module: the broken ones and the one
// that is no plug-in are skipped with warnings naming them, nothing of theirs runs, and the
// class is reported unknown.
TEST_F(hostile_modules, TheScanForAliasesSkipsModulesThatAreNoPlugins) {
    host h;
    h.add_plugin_dir(modules.string());
    std::string why;
    EXPECT_FALSE(h.load("nosuch~", &why));
    EXPECT_EQ(why.rfind("unknown class nosuch~", 0), 0u) << why;
    const std::vector<std::string> expected{
        "skipped the module " + (modules / "a_truncated.so").string() +
            ": its headers do not fit in the file (truncated?)",
        "skipped the module " + (modules / "b_text.so").string() + ": not an ELF file",
        "skipped the module " + (modules / "c_not_a_plugin.so").string() +
            ": exports not_a_plugin_helper besides main and a setup entry: not a plug-in",
    };
    EXPECT_EQ(h.take_warnings(), expected);
    EXPECT_FALSE(fs::exists(mark));
    // Warned once: a second look-up skips them without a word.
    EXPECT_FALSE(h.load("other~", &why));
    EXPECT_TRUE(h.take_warnings().empty());
}

TEST_F(hostile_modules, ABrokenModuleNamedAfterTheClassIsRefused) {
    host h;
    h.add_plugin_dir(modules.string());
    std::string why;
    EXPECT_FALSE(h.load("a_truncated", &why));
    EXPECT_EQ(why, (modules / "a_truncated.so").string() + ": its headers do not fit in the file (truncated?)");
    EXPECT_FALSE(h.load("b_text", &why));
    EXPECT_EQ(why, (modules / "b_text.so").string() + ": not an ELF file");
}

TEST_F(hostile_modules, TheRenderWarnsAndReportsTheClassUnknown) {
    options.plugin_dirs.push_back(modules.string());
    const std::string path = write_patch("p.patch", "object a nosuch~\n");
    EXPECT_NE(render(path), 0);
    EXPECT_NE(err.str().find(path + ": warning: skipped the module " + (modules / "b_text.so").string()),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(path + ":1: unknown class nosuch~"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(mark));
}

TEST(ModuleCheck, EveryBuiltPluginPasses) {
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(KORVEL_BUILD_PLUGIN_DIR)) {
        if (entry.path().extension() != ".so") continue;
        ++checked;
        std::string why;
        EXPECT_TRUE(check_module(entry.path().string(), module_check::plugin_exports, why))
            << entry.path() << ": " << why;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace korvel::test
