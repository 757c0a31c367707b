// The companion's script host: real scripts in a real JavaScriptCore context on the GLib
// main loop, calling a small command table.
#include "core/script/script_host.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "core/shell/log.h"
#include "loopback_http.h"
#include "test_dir.h"
#include "test_support.h"

namespace pimblet::script {
namespace {

namespace fs = std::filesystem;
using shell::ArgType;
using shell::CallContext;
using shell::ReplyPtr;

class ScriptHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log::init(dir.path() / "logs", log::Level::Trace));
    commands.add("record", {{"what", ArgType::Any, true}},
                 [this](const CallContext&, const Json& args) {
                   records.push_back(args.value("what", Json()));
                   return Result<Json>::ok(nullptr);
                 });
    commands.add("echo", {{"value", ArgType::Any, true}}, [](const CallContext&, const Json& args) {
      return Result<Json>::ok(args.value("value", Json()));
    });
    commands.add("whoami", {}, [](const CallContext& ctx, const Json&) {
      return Result<Json>::ok(ctx.window_label);
    });
    commands.add("refuse", {}, [](const CallContext&, const Json&) {
      return Result<Json>::fail("no \"thanks\" </script>");
    });
    // Answers from the loop, as file work does.
    commands.add_async("later", {{"value", ArgType::Any}},
                       [](const CallContext&, const Json& args, ReplyPtr reply) {
                         auto* pending = new std::pair<ReplyPtr, Json>(reply, args["value"]);
                         g_idle_add(
                             +[](gpointer data) {
                               std::unique_ptr<std::pair<ReplyPtr, Json>> p(
                                   static_cast<std::pair<ReplyPtr, Json>*>(data));
                               p->first->resolve(p->second);
                               return G_SOURCE_REMOVE;
                             },
                             pending);
                       });
    commands.add("forbidden", {}, [](const CallContext&, const Json&) {
      return Result<Json>::ok("should not run");
    });
    permissions.allowed = {"record", "echo", "whoami", "refuse", "later"};
  }

  void TearDown() override {
    stop_script_host();
    log::shutdown();
  }

  ScriptHostConfig config(std::string text) {
    ScriptHostConfig c;
    c.script_text = std::move(text);
    c.commands = &commands;
    c.permissions = &permissions;
    return c;
  }

  void start(std::string text) { start_script_host(config(std::move(text))); }

  // The awaited value as JSON, or "error: <message>".
  std::string evaluate(const std::string& script) {
    std::optional<Result<std::string>> out;
    evaluate_json(script, [&](Result<std::string> r) { out = std::move(r); });
    EXPECT_TRUE(testing::spin_until([&] { return out.has_value(); }, std::chrono::seconds(10)))
        << script;
    if (!out) return "no answer";
    return *out ? out->value() : "error: " + out->error();
  }

  // One turn of the loop at a time until `done`, so a test can look at what else happened
  // in the very turn that did it.
  template <class Done>
  bool turn_until(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

  std::vector<std::string> log_lines(const std::string& containing) const {
    std::vector<std::string> out;
    std::istringstream in(testing::read_file(dir.path() / "logs" / "Pimblet.log"));
    for (std::string line; std::getline(in, line);) {
      if (line.find(containing) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  bool recorded(const Json& what) const {
    return std::find(records.begin(), records.end(), what) != records.end();
  }

  testing::TempDir dir;
  shell::CommandTable commands;
  shell::Permissions permissions;
  std::vector<Json> records;
};

constexpr const char* kRecord = "const note = (what) => pimbletHost.invoke('record', {what});\n";

TEST_F(ScriptHost, TimersRunInTheOrderTheyFallDueAndClearedOnesNever) {
  start(std::string(kRecord) + R"JS(
    const ids = [];
    ids.push(setTimeout(() => note("d"), 60));
    ids.push(setTimeout((x, y) => note(x + y), 10, "b", "!"));
    const cleared = setTimeout(() => note("cleared"), 5);
    ids.push(cleared);
    clearTimeout(cleared);
    ids.push(setTimeout(() => note("a")));
    let n = 0;
    const ticks = setInterval(() => {
      note("tick " + ++n);
      if (n < 3) return;
      clearInterval(ticks);
      // Due after a fourth tick would be, were the interval still running.
      setTimeout(() => note("after ticks"), 40);
    }, 15);
    ids.push(ticks);
    note(ids.every((id) => Number.isInteger(id) && id > 0) && new Set(ids).size === ids.length);
  )JS");
  ASSERT_TRUE(testing::spin_until([&] { return recorded("d") && recorded("after ticks"); }));
  // Ticks interleave with the timeouts by the clock; each list keeps its own order.
  std::vector<Json> timeouts, ticks;
  for (const auto& r : records)
    (r.is_string() && r.get<std::string>().rfind("tick", 0) == 0 ? ticks : timeouts).push_back(r);
  timeouts.erase(std::remove(timeouts.begin(), timeouts.end(), Json("after ticks")),
                 timeouts.end());
  EXPECT_EQ(timeouts, (std::vector<Json>{true, "a", "b!", "d"}));
  EXPECT_EQ(ticks, (std::vector<Json>{"tick 1", "tick 2", "tick 3"}));
}

TEST_F(ScriptHost, TimersDueTogetherRunByDueTimeAndABadDelayIsZero) {
  // The script holds the loop past every delay: all five are due when it gets back.
  start(std::string(kRecord) + R"JS(
    setTimeout(() => note("20 ms"), 20);
    setTimeout(() => note("5 ms"), 5);
    setTimeout(() => note("missing"));
    setTimeout(() => note("NaN"), NaN);
    setTimeout(() => note("negative"), -5);
    const until = performance.now() + 40;
    while (performance.now() < until) {}
  )JS");
  ASSERT_TRUE(testing::spin_until([&] { return records.size() == 5; }));
  EXPECT_EQ(records, (std::vector<Json>{"missing", "NaN", "negative", "5 ms", "20 ms"}));
}

TEST_F(ScriptHost, PromiseJobsRunBeforeControlReturnsToTheLoop) {
  start(std::string(kRecord) + R"JS(
    Promise.resolve().then(() => note("start job"));
    setTimeout(() => {
      note("timer");
      Promise.resolve().then(() => note("timer job"));
      queueMicrotask(() => note("timer microtask"));
    }, 1);
    pimbletHost.onEvent((name) => {
      note(name);
      Promise.resolve().then(() => queueMicrotask(() => note(name + " job")));
    });
    pimbletHost.invoke("later", {value: "answer"}).then((value) => {
      note(value);
      queueMicrotask(() => note(value + " job"));
    });
  )JS");
  // No turn of the loop yet.
  EXPECT_EQ(records, (std::vector<Json>{"start job"}));
  struct Step {
    const char* entry;
    const char* job;
  } steps[] = {{"timer", "timer job"}, {"answer", "answer job"}, {"poke", "poke job"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entry);
    if (std::string(step.entry) == "poke") deliver_event("poke", nullptr);
    ASSERT_TRUE(turn_until([&] { return recorded(step.entry); }));
    // In the same turn of the loop that called into the script.
    EXPECT_TRUE(recorded(step.job));
  }
  EXPECT_TRUE(recorded("timer microtask"));
}

TEST_F(ScriptHost, InvokeAnswersWithValuesAndRefusesWithStrings) {
  start("globalThis.settled = (p) => p.then((v) => ['resolved', v], (e) => [typeof e, e]);");
  std::string deep = "1";
  for (int i = 0; i < shell::kMaxArgumentDepth; ++i) deep = "[" + deep + "]";
  struct Case {
    std::string call;
    Json expected;
  } cases[] = {
      {"pimbletHost.invoke('echo', {value: {a: [1, 'x'], b: null, c: '\\u2028'}})",
       {"resolved", {{"a", {1, "x"}}, {"b", nullptr}, {"c", "\u2028"}}}},
      {"pimbletHost.invoke('whoami')", {"resolved", "companion"}},
      {"pimbletHost.invoke('refuse')", {"string", "no \"thanks\" </script>"}},
      {"pimbletHost.invoke('forbidden')",
       {"string", "`forbidden` is not allowed for window `companion` by its permission set"}},
      {"pimbletHost.invoke('echo', {value: 1, extra: 2})",
       {"string", "invalid args `extra` for command `echo`: command echo does not take key extra"}},
      {"pimbletHost.invoke('echo', 'not an object')",
       {"string", "invalid args for command `echo`: expected one object of arguments"}},
      // The arguments object is level 1: 64 arrays inside it are one level too many.
      {"pimbletHost.invoke('echo', {value: " + deep + "})",
       {"string", "invalid args: arguments may nest at most 64 levels deep"}},
      {"pimbletHost.invoke('nothing')", {"string", "unknown command `nothing`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(evaluate("settled(" + c.call + ")"), c.expected.dump());
  }
}

TEST_F(ScriptHost, EventsReachTheLatestHandlerAsValues) {
  start(std::string(kRecord) + R"JS(
    pimbletHost.onEvent(() => note("replaced handler"));
    pimbletHost.onEvent((name, payload) => note({name, payload, type: typeof payload}));
  )JS");
  Json payload = {{"text", "say \"hi\" </script><script>alert(1)</script> \u2028 line"},
                  {"nested", {{"list", {1, 2.5, false, nullptr}}}},
                  {"emoji", "\U0001F600"}};
  deliver_event("greet\"ing", payload);
  deliver_event("plain", "just text");
  ASSERT_TRUE(testing::spin_until([&] { return records.size() == 2; }));
  EXPECT_EQ(records[0], (Json{{"name", "greet\"ing"}, {"payload", payload}, {"type", "object"}}));
  EXPECT_EQ(records[1], (Json{{"name", "plain"}, {"payload", "just text"}, {"type", "string"}}));
}

TEST_F(ScriptHost, ConsoleWritesOneLineAtItsLevelUnderThePagesTarget) {
  start("");
  evaluate(R"JS(
    console.warn("text", 1, {a: [1]}, null, undefined);
    console.error(new TypeError("bad thing"));
    const cyclic = {}; cyclic.self = cyclic;
    console.info(cyclic, "line\nbreak");
    console.debug(NaN, true);
  )JS");
  struct Case {
    const char* level;
    const char* text;
  } cases[] = {
      {"WARN", "text 1 {\"a\":[1]} null undefined"},
      {"ERROR", "TypeError: bad thing\\n"},  // then the stack
      {"INFO", "[object Object] line\\nbreak"},
      {"DEBUG", "NaN true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = log_lines(std::string("[webview:companion][") + c.level + "] " + c.text);
    EXPECT_EQ(lines.size(), 1u);
  }
}

TEST_F(ScriptHost, PerformanceNowCountsMilliseconds) {
  start("");
  auto begun = std::chrono::steady_clock::now();
  std::string spent = evaluate(R"JS(
    (() => {
      const from = performance.now();
      while (performance.now() - from < 30) {}
      return performance.now() - from;
    })()
  )JS");
  auto elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun);
  double ms = std::stod(spent);
  EXPECT_GE(ms, 30);
  EXPECT_LE(ms, elapsed.count());
  // Finer than whole milliseconds.
  EXPECT_EQ(evaluate("[1, 2, 3, 4, 5].some(() => !Number.isInteger(performance.now()))"), "true");
}

TEST_F(ScriptHost, AnUncaughtExceptionIsLoggedWithItsStackAndTheHostRunsOn) {
  start(std::string(kRecord) + R"JS(
    function explode() { throw new Error("boom in a timer"); }
    setTimeout(explode, 0);
    setTimeout(async () => { await null; throw new Error("boom in an async timer"); }, 0);
    queueMicrotask(() => { throw new RangeError("boom in a microtask"); });
    pimbletHost.onEvent(() => { throw new TypeError("boom in an event"); });
    setTimeout(() => note("still running"), 30);
  )JS");
  deliver_event("anything", nullptr);
  ASSERT_TRUE(testing::spin_until([&] { return recorded("still running"); }));
  for (const char* error :
       {"Error: boom in a timer\\n", "Error: boom in an async timer\\n",
        "RangeError: boom in a microtask\\n", "TypeError: boom in an event\\n"}) {
    SCOPED_TRACE(error);
    auto lines = log_lines(std::string("[webview:companion][ERROR] [SCRIPT] Uncaught ") + error);
    ASSERT_EQ(lines.size(), 1u);
  }
  EXPECT_NE(log_lines("Uncaught Error: boom in a timer\\nexplode@").size(), 0u);
  EXPECT_EQ(evaluate("1 + 1"), "2");
  EXPECT_TRUE(script_host_running());
}

TEST_F(ScriptHost, AScriptThatThrowsWhileStartingIsLoadedAgainThenGivenUp) {
  ScriptHostConfig c = config(std::string(kRecord) + R"JS(
    setTimeout(() => note("a timer of a failed start"), 0);
    note("start");
    throw new Error("cannot start");
  )JS");
  c.budget = shell::ReloadBudget(3, std::chrono::seconds(60), std::chrono::milliseconds(300));
  std::vector<bool> shown;
  c.show_window = [&](bool show) { shown.push_back(show); };
  start_script_host(std::move(c));
  auto starts = [&] { return std::count(records.begin(), records.end(), Json("start")); };
  // The first start and three quick reloads; then one slow try: the window is hidden until it
  // starts, and again when it fails.
  ASSERT_TRUE(testing::spin_until([&] { return starts() == 5; }));
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(recorded("a timer of a failed start"));
  const std::string what =
      "[WINDOW] The companion page's script failed to start (Error: cannot start\\n";
  EXPECT_EQ(log_lines(what).size(), 4u);
  EXPECT_EQ(log_lines("; loading the page again").size(), 3u);
  auto given_up = log_lines(
      " again after 3 reloads within 60 s; its window is hidden and the page "
      "is tried again every 0 s");
  EXPECT_EQ(given_up.size(), 1u);
}

// --- fetch, with a page bundle compiled for the test ------------------------------------

class ScriptFetch : public ScriptHost {
 protected:
  void SetUp() override {
    ScriptHost::SetUp();
    fs::path bundle = dir.path() / "bundle";
    fs::create_directories(bundle);
    std::ofstream(bundle / "greeting.txt") << "\xEF\xBB\xBFh\xC3\xA9llo\n";
    std::ofstream(bundle / "data.json") << R"({"n": 1})";
    std::ofstream(bundle / "boot.js") << std::string(kRecord) + "note('booted');";
    std::ofstream(dir.path() / "bundle.xml")
        << "<gresources><gresource prefix=\"/com/pimblet/app/web\">"
           "<file>greeting.txt</file><file compressed=\"true\">data.json</file>"
           "<file>boot.js</file></gresource></gresources>";
    std::string target = (dir.path() / "bundle.gresource").string();
    std::string sources = "--sourcedir=" + bundle.string();
    std::string xml = (dir.path() / "bundle.xml").string();
    const char* argv[] = {"glib-compile-resources", sources.c_str(), "--target",
                          target.c_str(),           xml.c_str(),     nullptr};
    int status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                             nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    resource = g_resource_load(target.c_str(), nullptr);
    ASSERT_NE(resource, nullptr);
    g_resources_register(resource);

    avatars = dir.path() / "avatars";
    fs::create_directories(avatars / "cat");
    std::ofstream(avatars / "cat" / "idle one.txt") << "meow";
    std::ofstream(dir.path() / "secret.txt") << "secret";
    fs::create_symlink(dir.path() / "secret.txt", avatars / "cat" / "link.txt");
  }
  void TearDown() override {
    stop_script_host();
    if (resource != nullptr) {
      g_resources_unregister(resource);
      g_resource_unref(resource);
    }
    ScriptHost::TearDown();
  }

  static std::string asset_url(const fs::path& file) {
    char* escaped = g_uri_escape_string(file.c_str(), "/", FALSE);
    std::string url = std::string("asset://localhost") + escaped;
    g_free(escaped);
    return url;
  }

  GResource* resource = nullptr;
  fs::path avatars;
};

TEST_F(ScriptFetch, ReadsTheBundleAndTheAvatarFoldersAndRefusesTheRest) {
  ScriptHostConfig c = config("");
  c.asset_roots = {avatars};
  start_script_host(std::move(c));
  const std::string answer = ".then(async (r) => [r.ok, r.status, r.url === url, await r.text()])";
  const std::string refused = ".then(() => 'resolved', (e) => [e instanceof TypeError, e.message])";
  auto refusal = [](const std::string& url) {
    return Json{true, "fetch refused: " + url + " is outside the app and avatar folders"};
  };
  const std::string inside = asset_url(avatars / "cat" / "idle one.txt");
  const std::string outside = asset_url(dir.path() / "secret.txt");
  const std::string linked = asset_url(avatars / "cat" / "link.txt");
  struct Case {
    std::string url;
    std::string then;
    Json expected;
  } cases[] = {
      {"pimblet://localhost/greeting.txt", answer, {true, 200, true, "h\u00e9llo\n"}},
      {"pimblet://localhost/data.json", ".then((r) => r.json())", {{"n", 1}}},
      {"pimblet://localhost/greeting.txt",
       ".then((r) => r.arrayBuffer()).then((b) => b.byteLength)", 10},
      {"pimblet://localhost/missing.txt", answer, {false, 404, true, ""}},
      {"pimblet://localhost/../greeting.txt", answer, {false, 404, true, ""}},
      {inside, answer, {true, 200, true, "meow"}},
      {inside + "?v=2", answer, {true, 200, true, "meow"}},
      {asset_url(avatars / "cat" / "missing.txt"), answer, {false, 404, true, ""}},
      {outside, refused, refusal(outside)},
      {linked, refused, refusal(linked)},
      {"https://example.com/a.png", refused, refusal("https://example.com/a.png")},
      {"file:///etc/passwd", refused, refusal("file:///etc/passwd")},
      {"pimblet://elsewhere/greeting.txt", refused, refusal("pimblet://elsewhere/greeting.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string url = Json(c.url).dump();
    EXPECT_EQ(evaluate("(() => { const url = " + url + "; return fetch(url)" + c.then + "; })()"),
              c.expected.dump());
  }
}

TEST_F(ScriptFetch, TheScriptLoadsFromTheBundleAndAMissingOneCannotStart) {
  ScriptHostConfig c = config("");
  c.resource_path = "/boot.js";
  start_script_host(std::move(c));
  EXPECT_EQ(records, (std::vector<Json>{"booted"}));

  ScriptHostConfig missing = config("");
  missing.resource_path = "/missing.js";
  start_script_host(std::move(missing));
  EXPECT_FALSE(script_host_running());
  EXPECT_EQ(log_lines("script failed to start (the page bundle has no /missing.js); loading the "
                      "page again")
                .size(),
            1u);
}

}  // namespace
}  // namespace pimblet::script
