// PNG files of pictures, through libpng.
#include <png.h>
#include <string.h>

#include <utility>

#include "virtual_display/screen.h"

namespace vd {

// Writes and reads whole pictures as 8-bit RGB with libpng's simplified API, where one png_image
// carries the size, the format and any error message. Both calls answer false on failure and put
// the reason in error, if given.
bool WritePng(const Picture &picture, const std::string &path, std::string *error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows lie packed, with no padding between them.
    if (picture.rgb.empty() || png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) == 0) {
        if (error != nullptr) {
            *error = picture.rgb.empty() ? "empty picture" : image.message;
        }
        png_image_free(&image);
        return false;
    }
    return true;
}

bool ReadPng(const std::string &path, Picture &picture, std::string *error) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        image.format = PNG_FORMAT_RGB;
        Picture read(image.width, image.height);
        if (png_image_finish_read(&image, nullptr, read.rgb.data(), 0, nullptr) != 0) {
            // The picture is replaced only once the whole file is decoded, so a failed read leaves
            // the caller's as it was.
            picture = std::move(read);
            return true;
        }
    }
    if (error != nullptr) {
        *error = image.message;
    }
    png_image_free(&image);
    return false;
}

} // namespace vd
