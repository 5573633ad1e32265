// vexa open lives in vexa_open.so beside the program (with the window libraries it needs): loaded here when
// the command is run.
#include <filesystem>
#include <ostream>

#include "product_commands.h"
#include "vexa/win/library.h"

namespace vexa::cli {

int runOpen(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  using Entry = int(const std::string*, std::size_t, std::ostream*, std::ostream*);
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  try {
    if (error) throw win::LibraryError("/proc/self/exe", error.message());
    const win::Library windows = win::Library::load(program.parent_path(), "vexa_open.so");
    return windows.bind<Entry>("VexaRunOpen")(args.data(), args.size(), &out, &err);
  } catch (const win::LibraryError& failure) {
    err << "vexa open: cannot load " << failure.name() << ": " << failure.detail() << "\n";
    return 1;
  }
}

}  // namespace vexa::cli
