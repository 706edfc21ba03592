// Writes the program of a whole app of pages for the end-to-end cases:
// `jsx_app <app dir> <out.vesk>` takes every page.vjsx under the directory
// and its layout.vjsx when there is one, as an app build does, and writes the
// program (dev mode when VESK_DEV is set). Status 1 with the message when the
// app does not build.

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "jsx/app.h"
#include "jsx/pages.h"
#include "support/file.h"

int main(int argc, char** argv) {
  namespace jsx = vevez::jsx;
  if (argc != 3) {
    std::cerr << "usage: jsx_app <app dir> <out.vesk>\n";
    return 2;
  }
  const std::string dir = argv[1], out = argv[2];
  jsx::ReadFile read = jsx::disk_reader();
  jsx::AppSpec spec;
  for (const jsx::PageFile& page : jsx::find_pages(dir)) {
    auto source = read(page.path);
    if (!source) {
      std::cerr << page.path << ": cannot read\n";
      return 1;
    }
    spec.pages.push_back(jsx::PageSpec{page.route, page.path, *source});
  }
  const std::string layout = dir + "/layout.vjsx";
  if (auto source = read(layout)) spec.layout = jsx::LayoutSpec{layout, *source};
  std::filesystem::path parent = std::filesystem::path(out).parent_path();
  spec.out_dir = parent.empty() ? "." : parent.string();
  spec.colors = jsx::find_manifest_colors(layout, read);
  spec.dev = std::getenv("VESK_DEV") != nullptr;
  auto program = jsx::build_app(spec, read);
  if (!program) {
    std::cerr << program.error() << "\n";
    return 1;
  }
  jsx::print_warnings(std::cerr, dir, program->warnings);
  if (auto written = vevez::file::replace(out, program->text); !written) {
    std::cerr << "write " << out << ": " << written.error().message() << "\n";
    return 1;
  }
  return 0;
}
