// The driver's entry: command words go to their handlers; everything else is
// the option loop and a compile request (or an explain page).
#include <malloc.h>
#include <pthread.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app/commands.h"
#include "cli/color.h"
#include "cli/compile.h"
#include "cli/exit.h"
#include "cli/explain.h"
#include "cli/jsx_command.h"
#include "cli/options.h"
#include "cli/pkg/commands.h"
#include "cli/run.h"
#include "cli/test_runner.h"
#include "cli/tools/cimport.h"
#include "cli/tools/doc.h"
#include "cli/tools/fmt_command.h"
#include "support/file.h"
#include "support/result.h"

namespace vevez {
namespace {

using Args = std::vector<std::string>;
// What the compile request left for the end of the process (see KeepUntilExit).
using Kept = std::vector<std::shared_ptr<void>>;

constexpr std::string_view kVersion = "0.2.0";

// The commands that do not work yet say so in their lines.
constexpr std::string_view kUsage = R"usage(USAGE:
  vevez [COMMAND] [OPTIONS] <file.vesk>

COMMANDS:
  compile    Compile to an executable (default)
  run        Compile and run immediately
  check      Type-check without generating output
  emit-ir    Emit LLVM IR (.ll) and stop
  fmt        Format source (indent + whitespace; must still parse)
  explain    Explain a diagnostic code (e.g. vevez explain E0302)
  init       Start a project here (vesk.toml + deps/)
  add        Add a dependency and install it
  search     Find a package in the registry
  publish    Check this package and produce its registry entry
  remove     Drop a dependency and its vendored tree
  install    Bring deps/ and vesk.lock in line with vesk.toml
  jsx        Desugar .vjsx → pure Vesk std:ui (VeskNative layer, not core)
  native     VeskNative scaffold + build + make:* (not built yet)
  agent      Agent API static map (few tokens, for IAs; not built yet)

OPTIONS:
  -o <output>      Output file name
  -O<n>            Optimisation level: 0, 1, 2, 3  (default: 2)
  --emit=ir        Alias for emit-ir
  --emit=asm       Emit assembly (.s)
  --shared         Build a shared library (.so) instead of an executable
  --link <file.o>  Link extra object file (repeatable)
  -l<lib>          Link system library (e.g. -lm)
  --write          With fmt: write file in place (default: stdout)
  --color <when>   auto | always | never  (default: auto)
  -v, --verbose    Show pipeline steps
  -h, --help       Show this help
  -V, --version    Show the version

EXAMPLES:
  vevez hello.vesk                       -> ./hello
  vevez compile hello.vesk -o app
  vevez run hello.vesk
  vevez check hello.vesk
  vevez emit-ir hello.vesk
  vevez fmt examples/hello.vesk
  vevez fmt --write path/to/file.vesk
  vevez explain E0302
  vevez compile -O2 hello.vesk
  vevez compile --shared lib.vesk -o libcoisa.so   # para C, Python, a JVM
  vevez --color always check bad.vesk
  vevez init                     # vesk.toml + deps/ here
  vevez search http              # what the registry has
  vevez add ixo/http@^1.2        # vendored into deps/, pinned in vesk.lock
  vevez add ../mylib             # a directory on this machine
  vevez install --frozen         # CI: fail if the lockfile would change
  vevez jsx app.vjsx -o app.vesk # JSX-like → std:ui (compiling it needs std:ui: not built yet)
  vevez native new my-app        # scaffold Counter app (not built yet)
  vevez native build             # jsx + compile (not built yet)
  vevez native run               # build + run (not built yet)
  vevez native make:page about   # app/about/page.vjsx (not built yet)
  vevez native make:model User   # (not built yet)
  vevez native syntax            # print syntax cheat sheet (not built yet)
  vevez agent map                # compact project tree (IAs) (not built yet)
  vevez agent work               # Agent Work UI (plenko-style) (not built yet)
)usage";

void print_out(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}
void print_err(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

// Errors of the option loop are framed plainly, never coloured.
int option_error(std::string_view text) {
  print_err("vevez: error: " + std::string(text) + "\n  Run 'vevez --help' for usage.\n");
  return 1;
}

// ---- command words ----------------------------------------------------------

// Success carries the exit status (0 except for `test` and `doc`).
using CommandResult = Result<int>;
using Handler = CommandResult (*)(std::string_view word, const Args& rest);

// The subsystems behind these words are not part of this build yet; they say
// so instead of pretending to work.
CommandResult not_built(std::string_view word, std::string_view what) {
  return err("`vevez " + std::string(word) + "` is not available yet: " + std::string(what) + " is not built");
}
// A package, app or database command's success is status 0.
CommandResult package_status(Status status) {
  if (!status) return err(std::move(status).error());
  return 0;
}
CommandResult package_install(std::string_view, const Args& rest) { return package_status(pkg::pkg_install(rest)); }
CommandResult package_remove(std::string_view, const Args& rest) { return package_status(pkg::pkg_remove(rest)); }
CommandResult package_init(std::string_view, const Args& rest) { return package_status(pkg::pkg_init(rest)); }
CommandResult package_add(std::string_view, const Args& rest) { return package_status(pkg::pkg_add(rest)); }
CommandResult package_search(std::string_view, const Args& rest) { return package_status(pkg::pkg_search(rest)); }
CommandResult package_publish(std::string_view, const Args& rest) { return package_status(pkg::pkg_publish(rest)); }
CommandResult test_runner(std::string_view, const Args& rest) { return run_tests(rest); }
CommandResult doc_generator(std::string_view, const Args& rest) { return doc_command(rest); }
CommandResult header_importer(std::string_view, const Args& rest) { return cimport_command(rest); }
CommandResult ui_dialect(std::string_view, const Args& rest) { return jsx_command(rest); }
CommandResult backend(std::string_view word, const Args&) { return not_built(word, "backend scaffolding"); }
CommandResult key_generator(std::string_view, const Args& rest) { return package_status(app::key_generate(rest)); }
CommandResult migration_maker(std::string_view, const Args& rest) {
  if (auto from = app::make_migration_from(rest)) return package_status(std::move(*from));
  return package_status(app::make_migration(rest));
}
// The whole argument list goes along: --force in production, and --seed,
// which runs the seeders once a fresh migration succeeded.
CommandResult migrator(std::string_view word, const Args& rest) {
  if (auto done = app::migrate(word, rest); !done) return err(std::move(done).error());
  return package_status(app::seed_after_fresh(word, rest));
}
CommandResult seeder(std::string_view, const Args& rest) { return package_status(app::db_seed(rest)); }
CommandResult wiper(std::string_view, const Args& rest) { return package_status(app::db_wipe(rest)); }
CommandResult app_framework(std::string_view word, const Args&) { return not_built(word, "the app framework"); }

struct CommandRow {
  std::string_view word;
  Handler handler;
  std::string_view usage_on_error;  // printed after the error, when the row has one
};

constexpr std::string_view kDocUsage = "  usage: vevez doc [ficheiros.vesk…] [-o <dir>]\n";
constexpr std::string_view kCimportUsage =
    "  usage: vevez cimport <header.h> [-o out.vesk] [-I<dir>] [--only <substr>]\n";
constexpr std::string_view kJsxUsage = "  usage: vevez jsx <file.vjsx> [-o out.vesk]\n";
constexpr std::string_view kAgentUsage = "  usage: vevez agent map|pages|help\n";
constexpr std::string_view kNativeUsage = "  usage: vevez native new|build|run|make:page|help\n";

// Matched as whole, case-sensitive words against the first argument.
constexpr CommandRow kCommands[] = {
    {"i", package_install, {}},
    {"install", package_install, {}},
    {"rm", package_remove, {}},
    {"remove", package_remove, {}},
    {"search", package_search, {}},
    {"publish", package_publish, {}},
    {"add", package_add, {}},
    {"init", package_init, {}},
    {"doc", doc_generator, kDocUsage},
    {"jsx", ui_dialect, kJsxUsage},
    {"test", test_runner, {}},
    {"cimport", header_importer, kCimportUsage},
    {"serve", app_framework, {}},
    {"agent", app_framework, kAgentUsage},
    {"native", app_framework, kNativeUsage},
    // The migrate forms receive their own word; after `migrate:fresh --seed`
    // succeeds the seeders run.
    {"migrate", migrator, {}},
    {"migrate:status", migrator, {}},
    {"migrate:rollback", migrator, {}},
    {"migrate:reset", migrator, {}},
    {"migrate:fresh", migrator, {}},
    {"db:seed", seeder, {}},
    {"db:wipe", wiper, {}},
    {"make:model", backend, {}},
    {"model:show", backend, {}},
    {"make:seeder", backend, {}},
    {"make:resource", backend, {}},
    {"make:controller", backend, {}},
    // Without a model option the request goes on to the app framework's make:page.
    {"make:page", backend, {}},
    // Without --from the plain migration generator takes it.
    {"make:migration", migration_maker, {}},
    {"key:generate", key_generator, {}},
};

const CommandRow* find_command(std::string_view word) {
  for (const auto& row : kCommands) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

int run_command(const CommandRow& row, const Args& args) {
  Args rest(args.begin() + 1, args.end());
  CommandResult result = row.handler(row.word, rest);
  if (result) return *result;
  print_err(error_label() + ": " + result.error() + "\n");
  print_err(row.usage_on_error);
  return 1;
}

// ---- modes ------------------------------------------------------------------

int explain(const std::string& code) {
  if (const Explanation* e = explain_code(code)) {
    print_out(print_explanation(*e, code));
    return 0;
  }
  print_err(error_label() + ": unknown diagnostic code `" + code + "`\n");
  print_err("  " + paint_dim("→") + " see docs/DIAGNOSTICS.md for the full list\n");
  return 1;
}

int format(const DriverArgs& args) {
  return fmt_files(args.vesk_sources.empty() ? Args{*args.source} : args.vesk_sources, args.write, args.verbose,
                   args.error_limit);
}

int driver_main(const Args& args, Kept& kept) {
  if (args.empty()) {
    print_out(kUsage);
    return 0;
  }
  if (const CommandRow* row = find_command(args[0])) return run_command(*row, args);
  // Arguments after "--" are file names, never --help or --version.
  const auto options_end = std::find(args.begin(), args.end(), std::string("--"));
  for (auto a = args.begin(); a != options_end; ++a) {
    if (*a == "--help" || *a == "-h") {
      print_out(kUsage);
      return 0;
    }
  }
  for (auto a = args.begin(); a != options_end; ++a) {
    if (*a == "--version" || *a == "-V") {
      print_out("vevez " + std::string(kVersion) + "\n");
      return 0;
    }
  }

  auto loop = parse_driver_args(args);
  if (!loop) return option_error(loop.error());
  set_color_choice(loop->color.value_or(ColorChoice::Auto));
  const DriverArgs& d = loop->args;

  if (d.mode.kind == DriverMode::Explain) return explain(d.mode.code);
  if (!d.source) return option_error("no input file specified");
  if (d.mode.kind == DriverMode::Fmt) return format(d);

  CompileOptions options = compile_options_from(d);
  // `run` goes on to run the program and frees what it built first; the
  // others end the process once the request is done.
  if (d.mode.kind != DriverMode::Run) {
    options.keep_until_exit = [&kept](std::shared_ptr<void> value) { kept.push_back(std::move(value)); };
  }
  // Each diagnostic is written as soon as it is rendered, a blank line between two.
  bool first = true;
  auto built = compile_file(options, [&first](std::string text) {
    if (!first) print_err("\n");
    first = false;
    print_err(text);
  });
  if (!built) {
    print_err(built.error().was_reported() ? "\n" : built.error().fmt() + "\n");
    return 1;
  }
  if (d.mode.kind == DriverMode::Run) return run_built_program(*built, d.verbose);
  return 0;
}

}  // namespace
}  // namespace vevez

namespace {

// The front end and every later walk recurse once per level of the tree, up
// to the parser's bound of nesting and chain links; the main thread's stack
// (8 MiB, or less under `ulimit -s`) is not sized for that, so the driver runs
// on a thread of its own. The stack is only reserved: pages are committed as
// they are touched.
constexpr size_t kDriverStack = size_t{512} << 20;

struct DriverRun {
  std::vector<std::string> args;
  vevez::Kept kept;
  int status = 0;
};

int guarded_main(DriverRun& run) {
  try {
    return vevez::driver_main(run.args, run.kept);
  } catch (const std::bad_alloc&) {
    // Nothing is allocated on this path: the message is a constant.
    static constexpr char kMessage[] = "error: out of memory\n";
    std::fwrite(kMessage, 1, sizeof kMessage - 1, stderr);
    return 1;
  }
}

void* run_driver(void* arg) {
  auto* run = static_cast<DriverRun*>(arg);
  run->status = guarded_main(*run);
  return nullptr;
}

int run_on_large_stack(DriverRun& run) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  started = started && pthread_attr_setstacksize(&attr, kDriverStack) == 0 &&
            pthread_create(&thread, &attr, run_driver, &run) == 0;
  pthread_attr_destroy(&attr);
  // Without a thread (no memory for its stack) the driver runs here.
  if (!started) return guarded_main(run);
  pthread_join(thread, nullptr);
  return run.status;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckLeaksAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckLeaksAtExit = true;
#else
constexpr bool kCheckLeaksAtExit = false;
#endif
#else
constexpr bool kCheckLeaksAtExit = false;
#endif

}  // namespace

int main(int argc, char** argv) {
  // Every thread allocates from an arena of its own: with one arena for all,
  // work shared among threads waited on its lock more than it worked. A
  // thread's arena grows by mprotect steps, each a system call, which cost a
  // tenth of a large compile in small steps: it grows in large ones, and
  // large blocks are carved from it rather than mapped each on its own.
  mallopt(M_TOP_PAD, 32 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  DriverRun run;
  try {
    run.args.assign(argv + 1, argv + argc);
  } catch (const std::bad_alloc&) {
    static constexpr char kMessage[] = "error: out of memory\n";
    std::fwrite(kMessage, 1, sizeof kMessage - 1, stderr);
    return 1;
  }
  const int status = run_on_large_stack(run);
  // Output that did not reach its file (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int error = errno;
    vevez::print_err(vevez::error_label() + ": cannot write to standard output: " + std::strerror(error) + "\n");
    return 1;
  }
  // What the request kept is left to the end of the process, which returns
  // the memory at once; the leak checker of a sanitized build wants it freed.
  if (!kCheckLeaksAtExit) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
