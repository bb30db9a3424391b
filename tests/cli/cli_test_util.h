// What the command-line tests share: a fresh folder per test, patches written into it, renders
// with their standard output and standard error kept.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/render.h"

namespace korvel::test {

namespace fs = std::filesystem;

class cli_folder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps builds that run their tests at the same time out of each other's files.
        dir = fs::path(::testing::TempDir()) /
              ("korvel_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        options.output_dir = (dir / "out").string();
        options.plugin_dirs.push_back(KORVEL_TEST_PLUGIN_DIR);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string write_patch(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    }

    int render(const std::string& path, const render_options& o) {
        out.str("");
        err.str("");
        return korvel::render(path, o, out, err);
    }
    int render(const std::string& path) { return render(path, options); }

    // Every entry under the output folder, links included, as relative names.
    std::vector<std::string> output_entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(options.output_dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(fs::relative(it->path(), options.output_dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    render_options options;
    std::ostringstream out, err;
};

}  // namespace korvel::test
