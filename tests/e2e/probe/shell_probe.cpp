// A small program on the real GTK shell with test pages of its own, for end-to-end tests of the
// shell itself: the command channel, the grant, events, large replies and refused navigation.
// Every report a page sends is printed as one JSON line on stdout.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "sha256.h"
#include "shell/gtk/gtk_shell.h"

namespace {

// The served page is PROBE_HEAD, PROBE_SCRIPT and PROBE_TAIL joined with nothing between them, so
// the text inside the script tag is exactly PROBE_SCRIPT, the same bytes script_hash covers.
constexpr const char* PROBE_HEAD = R"(<!doctype html><html><head><meta charset="utf-8">
<title>probe</title></head><body style="background:transparent">
<script>)";
// The page's one script, allowed by its hash.
constexpr const char* PROBE_SCRIPT = R"(
async function call(name, args) {
  const r = await fetch("/__ipc/" + encodeURIComponent(name), {method: "POST",
    headers: {"Content-Type": "application/json"}, body: JSON.stringify(args ?? {})});
  return {status: r.status, body: await r.text()};
}
const report = (o) => call("report", o);
window.__nubblyShell = {emit(name, payload) { report({stage: "event", name, payload}); }};
document.addEventListener("mousedown", async (e) => {
  if (e.button !== 0) return;
  report({stage: "press"});
  report({stage: "drag", result: await call("shell:window|start_dragging", {})});
});
document.addEventListener("mouseup", () => report({stage: "release"}));
document.addEventListener("contextmenu", async (e) => {
  e.preventDefault();
  const made = await call("shell:menu|new", {items: [
    {kind: "item", id: "probe-a", text: "A_one", enabled: true}, {kind: "separator"},
    {kind: "submenu", text: "More", enabled: true, items: [
      {kind: "check", id: "probe-b", text: "B", checked: true, enabled: true}]}]});
  const chosen = await call("shell:menu|popup", {rid: JSON.parse(made.body).rid});
  report({stage: "menu", chosen});
});
// What the page's policy lets through: data: pictures, and nothing from another origin.
function loaded(element) {
  return new Promise((resolve) => {
    element.onload = () => resolve(true);
    element.onerror = () => resolve(false);
    setTimeout(() => resolve("no answer"), 5000);
  });
}
async function outside() {
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
  const remote = JSON.parse((await call("remote", {})).body);
  const image = new Image();
  const imageLoaded = loaded(image);
  image.src = remote + "/image.png";
  const script = document.createElement("script");
  const scriptLoaded = loaded(script);
  script.src = remote + "/script.js";
  document.head.appendChild(script);
  let fetched;
  try {
    fetched = (await fetch(remote + "/fetch")).status;
  } catch (e) {
    fetched = "refused";
  }
  const picture = new Image();
  const pictureLoaded = loaded(picture);
  picture.src = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
  return {fetched, image: await imageLoaded, script: await scriptLoaded,
          data_picture: await pictureLoaded, violations: violations.sort()};
}
// Menus nested `depth` deep, and what becomes of menus made and never opened.
function nested(depth) {
  let items = [{kind: "item", id: "leaf", text: "Leaf"}];
  for (let i = 1; i < depth; ++i) items = [{kind: "submenu", text: "Sub", items}];
  return items;
}
async function menus() {
  const made = {};
  for (const depth of [3, 4, 3000]) {
    made[depth] = {status: (await call("shell:menu|new", {items: nested(depth)})).status};
  }
  const rids = [];
  for (let i = 0; i < 6; ++i)
    rids.push(JSON.parse((await call("shell:menu|new", {items: nested(1)})).body).rid);
  // Only the latest few stay held; the oldest is let go without ever being opened.
  made.oldest = await call("shell:menu|popup", {rid: rids[0]});
  return made;
}
(async () => {
  await report({stage: "loaded", href: location.href});
  const unreadable = await fetch("/__ipc/my%zzpet", {method: "POST", body: "{}"});
  await report({stage: "unreadable", result: {status: unreadable.status,
                                              body: await unreadable.text()}});
  // Refused where the page menu commands are not granted.
  await report({stage: "menus", result: await menus().catch(String)});
  await report({stage: "outside", result: await outside()});
  await report({stage: "listen", result: await call("shell:event|listen", {event: "probe-ping"})});
  await report({stage: "unknown", result: await call("no_such_thing", {})});
  await report({stage: "visibility", result: await call("visibility", {})});
  const big = await call("big", {});
  await report({stage: "big", status: big.status, length: big.body.length});
  const opened = window.open("https://example.com/");
  await report({stage: "open", opened: opened !== null});
  setTimeout(() => report({stage: "after", href: location.href}), 1500);
  location.href = "https://example.com/";
})();
)";
// Closes the script and the page; any text put between the script and this closing tag would
// become part of the script and no longer match its hash.
constexpr const char* PROBE_TAIL = "</script></body></html>";

// The content-security-policy hash source of the probe's script.
std::string script_hash() {
    // The string_view spans the script's characters without the terminating null, so the hash is
    // taken over the same bytes that sit between the script tags.
    std::string_view script = PROBE_SCRIPT;
    return packer::csp_script_hash(
        std::span(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
}

// One report per line, flushed at once so a test reading the pipe sees each line as soon as it is
// written, not when the buffer fills.
void print_line(const shell::Json& line) {
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

// Every page call comes here; each branch ends the message by replying, declining or handing it to
// a worker task, so the page's awaited fetch settles.
void dispatch(shell::App& app, shell::CommandMessage message) {
    const std::string& label = message.caller().label();
    if (message.name() == "report") {
        // The page's arguments become the printed line, and the caller's label is written over any
        // label the page sent, so the test can tell the two windows apart.
        shell::Json line = message.arguments();
        line["label"] = label;
        print_line(line);
        // The page reports the listen stage only after its listen call has returned, so the
        // listener is in place when the ping goes out; the page's emit hook then reports it back
        // as an event stage. A failed send is ignored.
        if (line.value("stage", "") == "listen") {
            (void)app.send_event_to_window(label, "probe-ping", shell::Json{{"n", 1}});
        }
        // The report itself gets an empty reply so the page's awaited call finishes.
        shell::reply_with_nothing(message);
    } else if (message.name() == "remote") {
        // A server outside the page's origin that the test runs; none when it runs none.
        const char* remote = std::getenv("NUBBLY_PROBE_REMOTE");
        // Falls back to a fixed local address when the test sets none, so the page's outside
        // checks still point at an origin other than its own.
        message.answer(shell::Json(remote ? remote : "http://127.0.0.1:9"));
    } else if (message.name() == "big") {
        // Answered from a worker thread, as the program's file reads are.
        app.spawn_command_task(std::move(message), [](shell::App&, shell::CommandMessage&) {
            // 30u << 20 is 31,457,280 characters of 'x'; the page reports back only the body's
            // length, which the test compares with this count.
            return shell::Result<shell::Json>(shell::Json(std::string(30u << 20, 'x')));
        });
    } else if (message.name() == "visibility" && label == "pet-1") {
        // From a worker thread, as the pointer thread asks: a query right after a hide or a
        // show made by the same thread sees it, every time.
        app.spawn_command_task(std::move(message), [](shell::App& app, shell::CommandMessage&) {
            // Reached only for pet-1; the same call from other falls through to decline_command.
            auto other = app.find_page_window("other");
            if (!other)
                return shell::Result<shell::Json>(shell::fail("no window `other`"));
            shell::Json seen = shell::Json::array();
            // 50 rounds of hide then show, each followed by a query: 100 entries reading false,
            // true, false, true and so on when every query sees the change just made, and null
            // where the query itself failed. The hide and show results are not checked.
            for (int round = 0; round < 50; ++round) {
                for (bool show : {false, true}) {
                    (void)(show ? app.show_window(*other) : app.hide_window(*other));
                    auto visible = app.query_window_visible(*other);
                    seen.push_back(visible ? shell::Json(*visible) : shell::Json(nullptr));
                }
            }
            // The cursor is added as [x, y] only when its query succeeds; otherwise the answer
            // carries just seen.
            auto cursor = app.query_cursor_position();
            shell::Json answer{{"seen", seen}};
            if (cursor)
                answer["cursor"] = {cursor->x, cursor->y};
            return shell::Result<shell::Json>(answer);
        });
    } else {
        // Anything else is refused, including no_such_thing and visibility asked from other.
        shell::decline_command(message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    shell::ShellContext context;
    context.app_identifier = "app.nubblypet.ShellProbe";
    context.product_name = "Shell Probe";
    // Serves only /probe.html, rebuilt from its three parts on each request; any other path yields
    // nothing.
    context.get_asset = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        if (path != "/probe.html")
            return std::nullopt;
        std::string page = std::string(PROBE_HEAD) + PROBE_SCRIPT + PROBE_TAIL;
        return std::vector<std::uint8_t>(page.begin(), page.end());
    };
    // Every page gets the one script hash, whatever its path.
    context.script_hashes = [](std::string_view) {
        return std::vector<std::string>{script_hash()};
    };
    // These five shell commands are granted for the pattern pet-*, which covers pet-1 and not
    // other; in other the menu, drag and listen calls are refused, and the page's reports show it.
    for (const char* key : {"shell:event|listen", "shell:event|unlisten", "shell:menu|new",
                            "shell:menu|popup", "shell:window|start_dragging"}) {
        context.command_grant[key] = {{"pet-*"}};
    }
    shell::ApplicationBuilder builder;
    builder.install_command_dispatcher(dispatch);
    // Only Moved events are printed, as lines with the window's label and its new physical
    // position; other window events are ignored.
    builder.install_window_event_handler(
        [](shell::App&, const shell::Window& window, const shell::WindowEvent& event) {
            if (auto* moved = std::get_if<shell::WindowEvent::Moved>(&event.kind)) {
                print_line({{"label", window.label()},
                            {"stage", "moved"},
                            {"x", moved->position.x},
                            {"y", moved->position.y}});
            }
        });
    builder.install_setup_hook([](shell::App& app) -> shell::Status {
        // One window the grant covers and one it does not.
        int x = 100;
        // Each window is made hidden, moved, then shown, so it first appears at its place: pet-1
        // at (100, 100) and other at (600, 100). Any failure ends the hook with that error, and a
        // window after it is not made.
        for (const char* label : {"pet-1", "other"}) {
            auto description = shell::default_window_description(label);
            description.page = "probe.html";
            description.title = std::string("probe ") + label;
            description.inner_width = 200;
            description.inner_height = 100;
            description.visible = false;
            description.decorations = false;
            auto made = app.create_page_window(description);
            if (!made)
                return std::unexpected(made.error());
            if (auto moved = app.move_window_to(*made, {x, 100}); !moved)
                return moved;
            if (auto shown = app.show_window(*made); !shown)
                return shown;
            x += 500;
        }
        return shell::ok();
    });
    // The builder and context are moved in; a build failure is printed with a probe: prefix and
    // the program exits with 1 without running a loop.
    auto app = shell::gtk::build_application(std::move(builder), std::move(context), argc, argv);
    if (!app) {
        std::fprintf(stderr, "probe: %s\n", app.error().c_str());
        return 1;
    }
    // The program's exit code is whatever the event loop returns.
    return shell::gtk::run_event_loop(*app);
}
