// The front-window probe against a real X server: Xvfb, with and without the openbox
// window manager, and plain Xlib windows whose class, title and pid the test sets.
#include "core/activity/x11_window_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/activity/privacy_filter.h"

// Xlib last: its macros clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pimblet::activity {
namespace {

using shell::Json;

bool on_path(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Starts `argv` with DISPLAY set, its output silenced; the caller stops it.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

bool wait_for(const std::function<bool()>& done) {
  // Generous: the machine may be busy, and openbox starts slowly then.
  for (int i = 0; i < 800; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

// What GDK's error trap does, for a test without GDK. Without it a BadWindow would end
// the test process through Xlib's default handler.
X11ErrorTrap xlib_trap(Display* display) {
  auto previous = std::make_shared<XErrorHandler>(nullptr);
  return {[display, previous] {
            XSync(display, False);
            g_x_errors = 0;
            *previous = XSetErrorHandler(count_x_error);
          },
          [display, previous] {
            XSync(display, False);
            XSetErrorHandler(*previous);
            return g_x_errors > 0;
          }};
}

class X11Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "openbox", "xdotool", "sleep"}) {
      if (!on_path(program)) GTEST_SKIP() << program << " is not installed (tools/setup.sh)";
    }
    // Xvfb picks a free display and writes its number to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                  "-nolisten", "tcp"},
                 "");
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_name = ":" + number;
    client = XOpenDisplay(display_name.c_str());
    probe = XOpenDisplay(display_name.c_str());
    ASSERT_NE(client, nullptr);
    ASSERT_NE(probe, nullptr);
    trap = xlib_trap(probe);
    // The process the windows claim to belong to.
    owner = spawn({"sleep", "60"}, "");
    // Until it has exec'd, /proc/<pid>/exe still names this test program.
    ASSERT_TRUE(wait_for([this] {
      std::error_code ec;
      auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(owner) + "/exe", ec);
      return !ec && exe.filename() == "sleep";
    }));
    context.own_pid = getpid();
    context.host_name = "test-host";
  }

  void TearDown() override {
    stop(wm);
    if (client != nullptr) XCloseDisplay(client);
    if (probe != nullptr) XCloseDisplay(probe);
    stop(owner);
    stop(xvfb);
  }

  void start_openbox() {
    wm = spawn({"openbox", "--sm-disable"}, display_name);
    ASSERT_TRUE(wait_for([&] {
      Atom check = XInternAtom(probe, "_NET_SUPPORTING_WM_CHECK", False);
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(probe, DefaultRootWindow(probe), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &items, &after, &data);
      if (data != nullptr) XFree(data);
      return items == 1;
    })) << "openbox did not announce itself";
  }

  void set_utf8(Window w, const char* property, const std::string& value) {
    XChangeProperty(client, w, XInternAtom(client, property, False),
                    XInternAtom(client, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()),
                    static_cast<int>(value.size()));
  }
  void set_window_property(Window on, const char* property, Window value) {
    long v = static_cast<long>(value);
    XChangeProperty(client, on, XInternAtom(client, property, False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&v), 1);
  }

  // A plain top-level window; the title goes into _NET_WM_NAME unless `legacy_title`,
  // which sets only WM_NAME as Latin-1.
  Window make_window(const std::string& instance, const std::string& wm_class,
                     const std::string& title, bool legacy_title, long pid) {
    Window w = XCreateSimpleWindow(client, DefaultRootWindow(client), 10, 10, 200, 100, 0, 0, 0);
    XClassHint hint{const_cast<char*>(instance.c_str()), const_cast<char*>(wm_class.c_str())};
    XSetClassHint(client, w, &hint);
    if (legacy_title) {
      XStoreName(client, w, title.c_str());
    } else {
      set_utf8(w, "_NET_WM_NAME", title);
    }
    XChangeProperty(client, w, XInternAtom(client, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(client, w);
    XSync(client, False);
    return w;
  }

  // Once the window manager has mapped it, so it takes the activation. Openbox drops map
  // requests that arrive while it is still starting, so the request is sent again now and
  // then until the window shows.
  void activate(Window w) {
    int polls = 0;
    ASSERT_TRUE(wait_for([&] {
      if (++polls % 20 == 0) {
        XMapWindow(client, w);
        XSync(client, False);
      }
      XWindowAttributes attributes;
      return XGetWindowAttributes(probe, w, &attributes) != 0 && attributes.map_state == IsViewable;
    })) << "the window manager did not map the window";
    pid_t tool = spawn({"xdotool", "windowactivate", "--sync", std::to_string(w)}, display_name);
    int status = 0;
    waitpid(tool, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool windowactivate";
    ASSERT_TRUE(wait_for([&] { return active_window_id(probe, trap) == w; }));
  }

  std::optional<ActiveWindowInfo> front(const std::vector<DesktopEntry>& entries = {}) {
    return probe_active_window(probe, trap, entries, context);
  }

  pid_t xvfb = 0, wm = 0, owner = 0;
  std::string display_name;
  Display* client = nullptr;
  Display* probe = nullptr;
  X11ErrorTrap trap;
  ProbeContext context;
};

TEST_F(X11Probe, ReadsTheActiveWindowUnderAWindowManager) {
  start_openbox();
  Window w =
      make_window("probe-note", "ProbeNote", "Quarterly  report?id=42 \u2014 draft", false, owner);
  activate(w);

  auto info = front();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->app_name, "ProbeNote");
  EXPECT_EQ(info->process_name, "sleep");
  EXPECT_EQ(std::filesystem::path(info->app_id).filename(), "sleep");  // /proc/<pid>/exe
  EXPECT_EQ(info->title, "Quarterly  report?id=42 \u2014 draft");
  EXPECT_EQ(to_json(filter_active_window(info, true, {})).dump(),
            R"({"status":"ok","appId":")" + info->app_id +
                R"(","appName":"ProbeNote","processName":"sleep","title":"Quarterly report )"
                "\u2014 draft\"}");
  EXPECT_EQ(to_json(filter_active_window(info, false, {"probenote"}))["reason"], "user-excluded");

  // A desktop file that claims the class names the application.
  std::vector<DesktopEntry> entries(1);
  entries[0].id = "org.example.ProbeNote.desktop";
  entries[0].name = "Probe Notes";
  entries[0].startup_wm_class = "ProbeNote";
  info = front(entries);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->app_id, "org.example.ProbeNote.desktop");
  EXPECT_EQ(info->app_name, "Probe Notes");

  // Our own windows never count: by window id, or by our pid.
  context.own_windows = {w};
  EXPECT_FALSE(front());
  context.own_windows.clear();
  context.own_pid = owner;
  EXPECT_FALSE(front());
  context.own_pid = getpid();

  // A pid from another machine names no local process.
  XChangeProperty(client, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("elsewhere"), 9);
  XSync(client, False);
  info = front();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->process_name, "");
  EXPECT_EQ(info->app_id, "ProbeNote");
}

TEST_F(X11Probe, TitleFallsBackToWmName) {
  start_openbox();
  Window w = make_window("legacy", "Legacy", "Caf\xe9 menu", true, owner);
  activate(w);
  auto info = front();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "Caf\u00e9 menu");
  EXPECT_EQ(info->app_name, "Legacy");

  // No title at all is a window without one, not an unknown window.
  XDeleteProperty(client, w, XA_WM_NAME);
  XSync(client, False);
  info = front();
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->title);
}

// A window manager's announcement, played by the test: a check window naming itself,
// and `active` as the active window.
void announce_active(Display* client, Window active) {
  Window root = DefaultRootWindow(client);
  Window check = XCreateSimpleWindow(client, root, 0, 0, 1, 1, 0, 0, 0);
  long value = static_cast<long>(check);
  Atom check_atom = XInternAtom(client, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(client, check, check_atom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XChangeProperty(client, root, check_atom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  value = static_cast<long>(active);
  XChangeProperty(client, root, XInternAtom(client, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(client, False);
}

TEST_F(X11Probe, ThePrivacyRulesLearnTheExecutableClassesAndRelatedDesktopFiles) {
  // A keyring prompt without a desktop file of its own, running as `sleep` here.
  Window w = make_window("gcr-prompter", "Gcr-prompter", "Unlock Login Keyring", false, owner);
  announce_active(client, w);
  std::vector<DesktopEntry> entries(2);
  entries[0].id = "org.example.Sleeper.desktop";
  entries[0].executable_name = "sleep";
  entries[1].id = "unrelated.desktop";
  entries[1].executable_name = "other";
  auto info = front(entries);
  ASSERT_TRUE(info);
  EXPECT_EQ(std::filesystem::path(info->executable).filename(), "sleep");
  EXPECT_EQ(info->window_classes, (std::vector<std::string>{"gcr-prompter", "Gcr-prompter"}));
  EXPECT_EQ(info->desktop_ids, std::vector<std::string>{"org.example.Sleeper.desktop"});
  EXPECT_EQ(to_json(filter_active_window(info, true, {})).dump(),
            R"({"status":"blocked","reason":"built-in"})");

  // The same program picked from the application list by its desktop file.
  Window plain = make_window("plain", "Plain", "notes", false, owner);
  announce_active(client, plain);
  info = front(entries);
  ASSERT_TRUE(info);
  EXPECT_EQ(to_json(filter_active_window(info, true, {}))["status"], "ok");
  EXPECT_EQ(to_json(filter_active_window(info, true, {"app:org.example.Sleeper.desktop"})).dump(),
            R"({"status":"blocked","reason":"user-excluded"})");
}

TEST_F(X11Probe, HostileClassesReachThePageCleanAndShort) {
  struct Case {
    const char* name;
    std::string wm_class;
    std::string app_name;
  } cases[] = {
      // Longer than the probe reads of a property (16 KiB) and far past the name limit.
      {"100 kB", std::string(100 * 1024, 'w'), std::string(kMaxNameLength - 1, 'w') + "\u2026"},
      {"not UTF-8", "caf\xe9\xff", "caf\ufffd\ufffd"},
      {"escape and override", "\x1b[2JTool\u202e", "[2JTool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w = make_window("x", "X", "t", false, owner);
    // Set directly: Xlib's XSetClassHint quietly refuses names past 64 kB.
    std::string names = c.wm_class + '\0' + c.wm_class + '\0';
    XChangeProperty(client, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(names.data()),
                    static_cast<int>(names.size()));
    announce_active(client, w);
    auto info = front();
    ASSERT_TRUE(info);
    Json out = to_json(filter_active_window(info, true, {"keyword"}));
    ASSERT_EQ(out["status"], "ok");
    EXPECT_EQ(out["appName"], c.app_name);
    EXPECT_NO_THROW(out.dump());
  }
}

TEST_F(X11Probe, UnknownWithoutAWindowManagerOrAWindow) {
  // Nothing announces an active window.
  EXPECT_FALSE(front());

  // A window manager's announcement, played by the test: a check window naming itself.
  Window root = DefaultRootWindow(client);
  Window check = XCreateSimpleWindow(client, root, 0, 0, 1, 1, 0, 0, 0);
  set_window_property(check, "_NET_SUPPORTING_WM_CHECK", check);
  set_window_property(root, "_NET_SUPPORTING_WM_CHECK", check);
  Window w = make_window("gone", "Gone", "soon gone", false, owner);
  set_window_property(root, "_NET_ACTIVE_WINDOW", w);
  XSync(client, False);
  ASSERT_TRUE(front());

  // The active window vanishes before its properties are read: unknown, and no X error
  // escapes the trap.
  XDestroyWindow(client, w);
  XSync(client, False);
  EXPECT_FALSE(read_window_facts(probe, w, trap));
  EXPECT_FALSE(front());

  // A window without WM_CLASS cannot be named.
  Window bare = XCreateSimpleWindow(client, root, 0, 0, 10, 10, 0, 0, 0);
  set_window_property(root, "_NET_ACTIVE_WINDOW", bare);
  XSync(client, False);
  EXPECT_FALSE(front());

  // None active.
  set_window_property(root, "_NET_ACTIVE_WINDOW", 0);
  XSync(client, False);
  EXPECT_FALSE(front());

  // The window manager went away and left its announcement behind.
  set_window_property(root, "_NET_ACTIVE_WINDOW", bare);
  XDestroyWindow(client, check);
  XSync(client, False);
  EXPECT_FALSE(front());
  EXPECT_FALSE(active_window_id(probe, trap));
}

}  // namespace
}  // namespace pimblet::activity
