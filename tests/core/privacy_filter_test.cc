// The privacy filter's rules and their order, and the title cleaning, as tables.
#include "core/activity/privacy_filter.h"

#include <gtest/gtest.h>

namespace pimblet::activity {
namespace {

TEST(CleanTitle, CleansInOrder) {
  const std::string long_ascii(121, 'a');
  const std::string exact_ascii(120, 'b');
  std::string long_accented;
  for (int i = 0; i < 121; ++i) long_accented += "\u00e9";
  std::string accented_cut;
  for (int i = 0; i < 119; ++i) accented_cut += "\u00e9";
  struct Case {
    std::string title;
    std::string cleaned;
  } cases[] = {
      {"  Draft\t\treport \n final  ", "Draft report final"},
      {"a\u00a0b\u3000c\u2028d\u0085e", "a b c d e"},
      {" \t\n\u3000 ", ""},
      // The word after "bearer" goes, and only that word.
      {"curl -H Authorization: Bearer abc.def tail",
       "curl -H Authorization: Bearer [redacted] tail"},
      {"BEARER token", "BEARER [redacted]"},
      {"bearer bearer x", "bearer [redacted] x"},
      {"ends with bearer", "ends with bearer"},
      {"bearers stay", "bearers stay"},
      // Query strings inside a word are cut; a "?" at a word's edge stays.
      {"report/page?id=42 notes", "report/page notes"},
      {"Why?", "Why?"},
      {"? help", "? help"},
      {"what ? now", "what ? now"},
      {"a?b?c d?e", "a d"},
      {"search?", "search?"},
      // E-mail addresses, punctuation and all; a final full stop keeps the word.
      {"Mail ann@example.com now", "Mail [redacted-email] now"},
      {"Reply to ann@example.com.", "Reply to ann@example.com."},
      {"From <ann@example.com>", "From [redacted-email]"},
      {"@example.com a@b a@.com a@b@c.com", "@example.com a@b a@.com a@b@c.com"},
      {"Inbox?to=ann@example.com x", "Inbox x"},
      // The length limit counts characters, not bytes.
      {long_ascii, std::string(119, 'a') + "\u2026"},
      {exact_ascii, exact_ascii},
      {"   " + exact_ascii + "   ", exact_ascii},
      {long_accented, accented_cut + "\u2026"},
      // Text that is not UTF-8 is repaired, never passed on broken.
      {"caf\xe9 menu", "caf\ufffd menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(clean_title(c.title), c.cleaned);
  }
}

TEST(LooksLikeEmail, NeedsALocalPartAndADottedDomain) {
  struct Case {
    std::string word;
    bool email;
  } cases[] = {
      {"ann@example.com", true},   {"<ann@example.com>", true}, {"a@b.c", true},
      {"(x@y.z),", true},          {"@example.com", false},     {"ann@", false},
      {"ann@example", false},      {"ann@.example.com", false}, {"ann@example.com.", false},
      {"ann@ex@ample.com", false}, {"example.com", false},      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(looks_like_email(c.word), c.email);
  }
}

ActiveWindowInfo window(std::string app_id, std::string name, std::string process,
                        std::optional<std::string> title) {
  return {std::move(app_id), std::move(name), std::move(process), std::move(title)};
}

TEST(FilterActiveWindow, FirstBlockingRuleDecides) {
  const auto editor = window("org.gnome.TextEditor.desktop", "Text Editor", "gnome-text-editor",
                             "notes.txt ?id=1 report?id=42");
  const auto browser = window("firefox-esr.desktop", "Firefox ESR", "firefox-esr",
                              "Slack | general - Mozilla Firefox");
  const auto foo = window("/usr/bin/Foo", "Foo", "foo", std::nullopt);
  struct Case {
    const char* name;
    std::optional<ActiveWindowInfo> window;
    bool share;
    std::vector<std::string> blocklist;
    std::string json;
  } cases[] = {
      {"nothing known", std::nullopt, true, {"x"}, R"({"status":"unavailable"})"},
      {"password manager by process",
       window("org.keepassxc.KeePassXC.desktop", "Vault", "KeePassXC", "db"),
       false,
       {},
       R"({"status":"blocked","reason":"built-in"})"},
      {"our own name",
       window("x", "Pimblet", "pimblet", std::nullopt),
       true,
       {},
       R"({"status":"blocked","reason":"built-in"})"},
      {"private title even unshared",
       window("firefox-esr.desktop", "Firefox", "firefox", "Mozilla Firefox Private Browsing"),
       false,
       {},
       R"({"status":"blocked","reason":"private-title"})"},
      {"built-in before private",
       window("bitwarden.desktop", "Bitwarden", "bitwarden", "Incognito vault"),
       true,
       {"bitwarden"},
       R"({"status":"blocked","reason":"built-in"})"},
      {"private before user",
       window("chromium.desktop", "Chromium", "chromium", "New Incognito tab"),
       true,
       {"chromium"},
       R"({"status":"blocked","reason":"private-title"})"},
      {"keyword on the name",
       window("slack.desktop", "Slack", "slack", std::nullopt),
       true,
       {"  SLACK "},
       R"({"status":"blocked","reason":"user-excluded"})"},
      {"keyword in the title, titles unshared",
       browser,
       false,
       {"slack"},
       R"({"status":"blocked","reason":"user-excluded"})"},
      {"empty entries skipped",
       browser,
       false,
       {"", "  ", "\t"},
       R"({"status":"ok","appId":"firefox-esr.desktop","appName":"Firefox ESR","processName":"firefox-esr","title":null})"},
      {"path id matches exactly, ignoring case",
       foo,
       true,
       {"app:/usr/bin/foo"},
       R"({"status":"blocked","reason":"user-excluded"})"},
      {"path id is no keyword",
       foo,
       true,
       {"app:/usr/bin/fo", "app:/usr/bin/foo2"},
       R"({"status":"ok","appId":"/usr/bin/Foo","appName":"Foo","processName":"foo","title":null})"},
      {"app entry without a slash is also a keyword",
       window("x.desktop", "Tool", "tool", "see app:foo"),
       true,
       {"app:foo"},
       R"({"status":"blocked","reason":"user-excluded"})"},
      {"app entry names a desktop id",
       browser,
       true,
       {"app:Firefox-ESR.desktop"},
       R"({"status":"blocked","reason":"user-excluded"})"},
      {"title cleaned when shared",
       editor,
       true,
       {"vim"},
       R"({"status":"ok","appId":"org.gnome.TextEditor.desktop","appName":"Text Editor","processName":"gnome-text-editor","title":"notes.txt ?id=1 report"})"},
      {"title withheld when not shared",
       editor,
       false,
       {},
       R"({"status":"ok","appId":"org.gnome.TextEditor.desktop","appName":"Text Editor","processName":"gnome-text-editor","title":null})"},
      {"blank title is null",
       window("a", "A", "a", " \t "),
       true,
       {},
       R"({"status":"ok","appId":"a","appName":"A","processName":"a","title":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_json(filter_active_window(c.window, c.share, c.blocklist)).dump(), c.json);
  }
}

TEST(FilterActiveWindow, UnicodeLowerCasingReachesNamesAndKeywords) {
  auto w = window("x", "\u00c9DITEUR", "\u00e9diteur", "\u0130stanbul notes");
  EXPECT_EQ(to_json(filter_active_window(w, true, {"\u00e9dit"}))["reason"], "user-excluded");
  EXPECT_EQ(to_json(filter_active_window(w, true, {"\u00c9DIT"}))["reason"], "user-excluded");
  // The name keeps its letter case on the way out.
  EXPECT_EQ(to_json(filter_active_window(w, true, {}))["appName"], "\u00c9DITEUR");
}

}  // namespace
}  // namespace pimblet::activity
