// Runs a fuzz target's check (its LLVMFuzzerTestOneInput, linked in) over
// saved inputs with the ordinary compiler: every file of the folders and
// files named on the command line. A file ending in ".hex" holds the input
// as hexadecimal digits (whitespace and lines starting with '#' ignored); any
// other file is the input itself. Fails when no input was found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::optional<std::vector<uint8_t>> fromHex(const std::string& text)
{
    std::vector<uint8_t> out;
    int high = -1;
    bool comment = false;
    for (const char c : text) {
        if (c == '\n') comment = false;
        if (comment || c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '#') {
            comment = true;
            continue;
        }
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file() && e.path().extension() != ".md" && e.path().filename() != ".stamp")
                    files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());

    for (const fs::path& f : files) {
        std::ifstream s(f, std::ios::binary);
        if (!s) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 2;
        }
        std::string text{std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>()};
        std::vector<uint8_t> bytes(text.begin(), text.end());
        if (f.extension() == ".hex") {
            const auto decoded = fromHex(text);
            if (!decoded) {
                std::fprintf(stderr, "not hexadecimal: %s\n", f.c_str());
                return 2;
            }
            bytes = *decoded;
        }
        std::printf("%s (%zu bytes)\n", f.filename().c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs replayed, no check failed\n", fs::path(argv[0]).filename().c_str(), files.size());
    return files.empty() ? 1 : 0;
}
