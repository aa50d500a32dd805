// kordan_logo_png FOLDER SIZE...: writes the program's logo as
// FOLDER/<S>x<S>/apps/lumora-kordan.png for every SIZE, drawn by the same code the dashboard draws
// it with. The build runs it for the package's icons.
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <stb/stb_image_write.h>

#include "ui/logo.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: kordan_logo_png FOLDER SIZE...\n", stderr);
    return 2;
  }
  try {
    for (int i = 2; i < argc; ++i) {
      const std::string text = argv[i];
      int size = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
      if (ec != std::errc() || end != text.data() + text.size()) {
        std::fprintf(stderr, "kordan_logo_png: \"%s\" is not a size in pixels\n", argv[i]);
        return 2;
      }
      const auto pixels = kordan_logo::rgba_square(size);
      const std::string dimensions = text + "x" + text;
      const auto folder = std::filesystem::path(argv[1]) / dimensions / "apps";
      std::filesystem::create_directories(folder);
      const std::string file = (folder / "lumora-kordan.png").string();
      if (stbi_write_png(file.c_str(), size, size, 4, pixels.data(), size * 4) == 0) {
        std::fprintf(stderr, "kordan_logo_png: cannot write %s\n", file.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan_logo_png: %s\n", e.what());
    return 1;
  }
  return 0;
}
