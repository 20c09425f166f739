// png_pixels IN.png OUT.rgba
//
// For the piano-roll test: prints "WIDTH HEIGHT" and writes the picture's
// pixels as 8-bit RGBA rows, top row first, so the test needs no PNG code.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: png_pixels IN.png OUT.rgba\n", stderr);
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "png_pixels: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "png_pixels: %s: %s\n", argv[1], image.message);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "png_pixels: %s: cannot write\n", argv[2]);
        return 1;
    }
    std::printf("%u %u\n", image.width, image.height);
    return 0;
}
