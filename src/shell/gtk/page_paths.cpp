/*
 * Pure string helpers for the page's own scheme. They turn request paths into asset lookups and
 * content types, build the content security policy, and recognise command requests. They also form
 * and match page URIs and pull local file paths out of a newline-separated URI list. The command
 * and drop parsers share percent_decode.
 */
#include "shell/gtk/page_paths.h"

#include "shell/hex_digit.h"

namespace shell::gtk {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Cuts at the first '?' or '#', so both the query and the fragment go.
std::string_view without_query(std::string_view uri) {
    auto cut = uri.find_first_of("?#");
    return cut == std::string_view::npos ? uri : uri.substr(0, cut);
}

}  // namespace

// Returns nullopt when a '%' lacks two hex digits after it: "a%2" and "%zz" fail, while "a%2F"
// gives "a/". Decoded bytes may include NUL, which callers check for.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = hex_digit_value(text[i + 1]);
        int low = hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Rebuilds the path from its non-empty components, so "//a///b/" becomes "/a/b" and "" becomes
// "/". The `<=` lets the loop handle the part after the last slash.
std::string asset_path_of(std::string_view request_path) {
    std::string path;
    std::size_t start = 0;
    while (start <= request_path.size()) {
        auto end = request_path.find('/', start);
        if (end == std::string_view::npos)
            end = request_path.size();
        auto component = request_path.substr(start, end - start);
        if (!component.empty()) {
            path += '/';
            path += component;
        }
        start = end + 1;
    }
    return path.empty() ? "/" : path;
}

// For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", then "/index.html". The root
// yields only the final fallback.
std::vector<std::string> asset_candidates(std::string_view request_path) {
    std::string path = asset_path_of(request_path);
    std::vector<std::string> candidates;
    if (path != "/") {
        candidates.push_back(path);
        candidates.push_back(path + ".html");
        candidates.push_back(path + "/index.html");
    }
    candidates.push_back("/index.html");
    return candidates;
}

// Matching is by suffix and case-sensitive, so "A.PNG" falls through to application/octet-stream.
std::string content_type_for(std::string_view asset_path) {
    struct Type {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr Type types[] = {
        {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"},          {".png", "image/png"},
        {".svg", "image/svg+xml"},   {".json", "application/json"}, {".wasm", "application/wasm"},
        {".ico", "image/x-icon"},    {".woff2", "font/woff2"},
    };
    for (const Type& t : types) {
        if (ends_with(asset_path, t.extension))
            return std::string(t.type);
    }
    return "application/octet-stream";
}

std::string content_security_policy(const std::vector<std::string>& script_hashes) {
    const std::string own = std::string(PAGE_SCHEME) + ":";
    // The page's script is a file of its own on the scheme; the engine matches hashes only
    // against scripts written into the page, so the scheme is named for it too.
    std::string scripts = " " + own;
    for (const std::string& hash : script_hashes)
        scripts += " " + hash;
    // Everything not listed is refused. Images and media may also come from data: URIs.
    return "default-src 'none'; script-src" + scripts + "; style-src " + own + "; img-src " + own +
           " data:; media-src " + own + " data:; connect-src " + own + "; font-src " + own +
           "; base-uri 'none'; form-action 'none'; frame-src 'none'";
}

bool is_command_path(std::string_view request_path) {
    return request_path.starts_with(COMMAND_PATH_PREFIX);
}

// Yields nullopt for a path outside the prefix, a bad escape, or a name that decodes to empty.
std::optional<std::string> command_name_of(std::string_view request_path) {
    std::string_view prefix = COMMAND_PATH_PREFIX;
    if (!is_command_path(request_path))
        return std::nullopt;
    auto name = percent_decode(request_path.substr(prefix.size()));
    if (!name || name->empty())
        return std::nullopt;
    return name;
}

// "main.html" and "/main.html" both give PAGE_ORIGIN + "/main.html".
std::string page_uri(std::string_view page) {
    std::string uri = PAGE_ORIGIN;
    if (page.empty() || page.front() != '/')
        uri += '/';
    uri += page;
    return uri;
}

// Only the candidate URI loses its query and fragment before the exact comparison.
bool is_own_page_uri(std::string_view uri, std::string_view page) {
    return without_query(uri) == page_uri(page);
}

std::vector<std::string> local_paths_from_uri_list(std::string_view text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::string_view scheme = "file://";
        if (line.size() < scheme.size())
            continue;
        std::string lower(line.substr(0, scheme.size()));
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower != scheme)
            continue;
        std::string_view rest = line.substr(scheme.size());
        auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            continue;
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            continue;  // a file on another machine
        auto path = percent_decode(without_query(rest.substr(slash)));
        // Paths that fail to decode or that contain a decoded NUL are skipped.
        if (!path || path->find('\0') != std::string::npos)
            continue;
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace shell::gtk
