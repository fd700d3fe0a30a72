// Runs saved fuzz inputs through a target's entry point once each, without libFuzzer, so
// that a fixed fault stays fixed in every build (the default one included).
//
//   <target>_regressions DIR [OPEN_LIST]
//
// Every regular file of DIR is one input. OPEN_LIST names inputs ("<target>/<file>", one a
// line, '#' comments) of faults that are known and not yet fixed; they are skipped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: " << argv[0] << " DIR [OPEN_LIST]\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::set<std::string> open;
    if (argc == 3) {
        std::ifstream list(argv[2]);
        if (!list) {
            std::cerr << argv[2] << ": cannot read the list of open faults\n";
            return 2;
        }
        for (std::string line; std::getline(list, line);) {
            line = line.substr(0, line.find('#'));
            line.erase(line.find_last_not_of(" \t\r") + 1);
            line.erase(0, line.find_first_not_of(" \t"));
            if (!line.empty())
                open.insert(line);
        }
    }
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    if (ec && ec != std::errc::no_such_file_or_directory) {
        std::cerr << dir << ": " << ec.message() << "\n";
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());
    const std::string target = dir.filename().string();
    size_t run = 0, skipped = 0;
    for (const auto& path : inputs) {
        if (open.count(target + "/" + path.filename().string())) {
            std::cout << "skip (open fault) " << path.filename().string() << "\n";
            ++skipped;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::cerr << path << ": cannot read\n";
            return 2;
        }
        std::cout << "run " << path.filename().string() << " (" << bytes.size() << " bytes)"
                  << std::endl;
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++run;
    }
    std::cout << run << " inputs ran, " << skipped << " open faults skipped\n";
    return 0;
}
