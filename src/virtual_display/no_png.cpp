// PNG files where the virtual display is built without libpng: every
// attempt fails, saying why.
#include "virtual_display/screen.h"

namespace vd {
namespace {

bool BuiltWithout(std::string *error) {
    if (error != nullptr) {
        *error = "this virtual display is built without libpng (ZEL_VD_PNG=OFF): it reads and writes no PNG files";
    }
    return false;
}

} // namespace

bool WritePng(const Picture &, const std::string &, std::string *error) { return BuiltWithout(error); }
bool ReadPng(const std::string &, Picture &, std::string *error) { return BuiltWithout(error); }

} // namespace vd
