// Replays saved inputs of the session fuzz target, each file of the given
// directories in name order: the seed corpus and every past finding. A
// violation aborts with what failed; the last file named is the one.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::string> FilesIn(const std::string &directory) {
    std::vector<std::string> files;
    if (DIR *dir = opendir(directory.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                files.push_back(directory + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool Read(const std::string &path, std::vector<uint8_t> &bytes) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes.clear();
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    fclose(file);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::string &path : FilesIn(argv[i])) {
            std::vector<uint8_t> bytes;
            if (!Read(path, bytes)) {
                fprintf(stderr, "replay: cannot read %s\n", path.c_str());
                return 1;
            }
            printf("replay: %s\n", path.c_str());
            fflush(stdout);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    printf("replay: %d inputs, all clean\n", replayed);
    return replayed > 0 ? 0 : 1;
}
