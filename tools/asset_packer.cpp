// Build-time tool: packs folders of files into the program's embedded asset table.
//
//   nubbly_asset_packer --output FILE.cpp --icon ICON.png --tree DIR=PREFIX [--tree DIR=PREFIX...]
//
// Every regular file under DIR becomes the asset PREFIX + its path relative to DIR ("/" between
// components). Each stored stream is decoded again and compared with its file before anything is
// written, so a build never embeds an asset that would not come back whole.
#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brotli_store.h"
#include "generated_source.h"
#include "png_rgba.h"
#include "sha256.h"

namespace fs = std::filesystem;

namespace {

// One folder to walk and the asset path prefix its files are given.
struct Tree {
    fs::path folder;
    std::string prefix;
};

struct Options {
    fs::path output;
    fs::path icon;
    std::vector<Tree> trees;
};

// Every option takes exactly one value, the next argument, so an option without one is refused.
// --tree may repeat, while a repeated --output or --icon keeps the last value. Missing output,
// icon or trees gives the usage text.
std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return std::unexpected("missing value after " + arg);
        std::string value = argv[++i];
        if (arg == "--output") {
            options.output = value;
        } else if (arg == "--icon") {
            options.icon = value;
        } else if (arg == "--tree") {
            // rfind splits at the last '=', so "a=b=/x" gives the folder "a=b" and the prefix
            // "/x"; the prefix must start with '/'.
            auto eq = value.rfind('=');
            if (eq == std::string::npos || eq + 1 >= value.size() || value[eq + 1] != '/') {
                return std::unexpected("--tree wants DIR=/PREFIX, got " + value);
            }
            options.trees.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else {
            return std::unexpected("unknown option " + arg);
        }
    }
    if (options.output.empty() || options.icon.empty() || options.trees.empty()) {
        return std::unexpected("usage: --output FILE --icon PNG --tree DIR=/PREFIX...");
    }
    return options;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open " + path.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Reaching end of file also sets failbit, so only badbit counts as a read error.
    if (in.bad())
        return std::unexpected("cannot read " + path.string());
    return bytes;
}

bool decodes_to(const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& file) {
    // The buffer is one byte longer than the file, so a stream that decodes to more bytes cannot
    // pass the size check.
    std::vector<std::uint8_t> out(file.size() + 1);
    std::size_t size = out.size();
    return BrotliDecoderDecompress(stored.size(), stored.data(), &size, out.data()) ==
               BROTLI_DECODER_RESULT_SUCCESS &&
           size == file.size() && std::equal(file.begin(), file.end(), out.begin());
}

struct Collected {
    std::vector<packer::PackedAsset> assets;
    std::vector<std::uint8_t> scripts;  // every .js file, in table order, for the script hash
};

std::expected<Collected, std::string> collect(const std::vector<Tree>& trees) {
    struct Source {
        std::string path;
        fs::path file;
    };
    std::vector<Source> sources;
    for (const Tree& tree : trees) {
        std::error_code error;
        fs::recursive_directory_iterator it(tree.folder, error), end;
        if (error)
            return std::unexpected("cannot list " + tree.folder.string() + ": " + error.message());
        for (; it != end; it.increment(error)) {
            if (error)
                return std::unexpected("cannot list " + tree.folder.string());
            if (!it->is_regular_file())
                continue;
            // generic_string uses '/' between components whatever the platform's separator.
            std::string relative = fs::relative(it->path(), tree.folder).generic_string();
            std::string prefix = tree.prefix;
            // "/assets" and "/assets/" give the same asset paths.
            if (!prefix.ends_with('/'))
                prefix += '/';
            sources.push_back({prefix + relative, it->path()});
        }
    }
    // Sorting by asset path fixes the table order whatever order the listing gave, and puts equal
    // paths side by side, so one comparison with the neighbour finds two files that map to the
    // same asset.
    std::ranges::sort(sources, {}, &Source::path);
    Collected collected;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0 && sources[i].path == sources[i - 1].path) {
            return std::unexpected("two files for " + sources[i].path);
        }
        auto bytes = read_file(sources[i].file);
        if (!bytes)
            return std::unexpected(bytes.error());
        auto stored = packer::store_stream(*bytes);
        if (!stored)
            return std::unexpected(sources[i].path + ": " + stored.error());
        // The check is made with the library decoder before the asset is kept, so one bad stream
        // fails the whole run.
        if (!decodes_to(*stored, *bytes)) {
            return std::unexpected(sources[i].path + ": the stored stream does not decode back");
        }
        // Scripts are joined in sorted path order, so the hash covers all .js files as one byte
        // run.
        if (sources[i].path.ends_with(".js")) {
            collected.scripts.insert(collected.scripts.end(), bytes->begin(), bytes->end());
        }
        collected.assets.push_back({sources[i].path, std::move(*stored)});
    }
    return collected;
}

std::expected<void, std::string> run(const Options& options) {
    auto collected = collect(options.trees);
    if (!collected)
        return std::unexpected(collected.error());
    // The icon is read and decoded only after every tree has packed.
    auto icon_file = read_file(options.icon);
    if (!icon_file)
        return std::unexpected(icon_file.error());
    auto icon = packer::decode_png_rgba(*icon_file);
    if (!icon)
        return std::unexpected(options.icon.string() + ": " + icon.error());
    std::string source = packer::generated_source(
        collected->assets, packer::csp_script_hash(collected->scripts), *icon);
    // Written beside and renamed, so an interrupted build never leaves half a source behind.
    fs::path temporary = options.output;
    // The temporary file sits beside the output, as the output's name plus ".tmp".
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(source.data(), static_cast<std::streamsize>(source.size()));
        // flush reports a failed open or write too, since an unopened stream fails every call.
        if (!out.flush())
            return std::unexpected("cannot write " + temporary.string());
    }
    std::error_code error;
    // The rename replaces any earlier output in one step.
    fs::rename(temporary, options.output, error);
    if (error)
        return std::unexpected("cannot write " + options.output.string() + ": " + error.message());
    return {};
}

}  // namespace

// Exits 2 for bad arguments, 1 for a failed run and 0 on success; each message goes to stderr with
// the tool's prefix.
int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "asset packer: %s\n", options.error().c_str());
        return 2;
    }
    if (auto done = run(*options); !done) {
        std::fprintf(stderr, "asset packer: %s\n", done.error().c_str());
        return 1;
    }
    return 0;
}
