/*
 * Helpers for tests: console capture, exit codes, a file size limit, a temporary working folder
 * and splitting text. Each class changes process-wide state in its constructor (the console
 * streams, the soft RLIMIT_FSIZE and the SIGXFSZ handler, the working folder) and restores it in
 * its destructor.
 */
#include "support/testsupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "runtime/console.h"
#include "runtime/runfiles.h"
#include "runtime/types.h"

namespace zt::testing {

consolecapture::consolecapture(const std::string& input) : in_(input) { setconsolestreams(&in_, &out_); }

consolecapture::~consolecapture() { setconsolestreams(nullptr, nullptr); }

// Only RunEnded is caught; any other exception passes on to the caller.
int exitcodeof(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunEnded& e) {
        return e.code;
    }
    return -1;
}

filesizelimit::filesizelimit(unsigned long long bytes) : out_(std::cout.rdstate()), err_(std::cerr.rdstate()) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    soft_ = limit.rlim_cur;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
    // process.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    // setrlimit refuses a soft limit above the hard one, and that aborts the process.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
}

filesizelimit::~filesizelimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = soft_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler_);
    // Writes refused by the limit set fail bits on cout and cerr; this puts back the states saved
    // at construction.
    std::cout.clear(out_);
    std::cerr.clear(err_);
}

tempfolder::tempfolder() {
    previous_ = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "zeltram-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    path_ = made;
    std::filesystem::current_path(path_);
    startcalculation();
}

tempfolder::~tempfolder() {
    // The folder is left before it is removed, and the error_code form keeps remove_all from
    // throwing in a destructor.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void tempfolder::writefile(const std::string& name, const std::string& content) const {
    std::ofstream f(path_ + "/" + name, std::ios::binary);
    f << content;
    startcalculation();
}

std::string tempfolder::readfile(const std::string& name) const { return filetext(path_ + "/" + name); }

std::string filetext(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool tempfolder::exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

std::vector<std::string> linesof(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops each newline, and a final newline adds no empty last line.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<std::string> wordsof(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace zt::testing
