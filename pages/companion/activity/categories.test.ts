import { describe, expect, it } from "vitest";

import {
  classifyActivity,
  isPlayingMedia,
  localDateText,
  pageAppId,
  ruleAppIdMatches,
  timeOfDay,
} from "./categories";

describe("classifyActivity", () => {
  it.each([
    ["Visual Studio Code", "code", null, "coding"],
    ["Alacritty", "alacritty", null, "terminal"],
    ["GNU Image Manipulation Program", "gimp-2.10", null, "design"],
    ["Obsidian", "obsidian", null, "writing"],
    ["VLC media player", "vlc", null, "media"],
    ["Slack", "slack", null, "chat"],
    ["Steam", "steam", null, "gaming"],
    ["Firefox", "firefox", null, "browser"],
    ["Calculator", "gnome-calculator", null, "other"],
    // The first category in table order wins: "code" is a coding pattern before "terminal".
    ["Terminal", "xterm-code", null, "coding"],
    // A browser's title can say better what it is used for, in the table's order.
    ["Firefox", "firefox", "Lofi beats - YouTube", "media"],
    ["Google Chrome", "chrome", "Budget - Google Docs", "writing"],
    ["Brave", "brave", "Board – Figma", "design"],
    ["Firefox", "firefox", "pimblet/pimblet: Pull requests · GitHub", "coding"],
    ["Firefox", "firefox", "The news", "browser"],
    // Only a browser looks at its title.
    ["Slack", "slack", "github notifications", "chat"],
  ] as const)("%s (%s, title %s) is %s", (app, process, title, category) => {
    expect(classifyActivity(app, process, title)).toBe(category);
  });
});

describe("isPlayingMedia", () => {
  it.each([
    ["media", "Spotify", null, true],
    ["browser", "Firefox", "Lofi beats - YouTube", true],
    ["other", "Rhythmbox", "Now Playing: Song", true],
    ["browser", "Firefox", "▶ Some video", true],
    ["coding", "Code", "player.ts", false],
    ["browser", "Firefox", null, false],
  ] as const)("%s %s %s → %s", (category, app, title, playing) => {
    expect(isPlayingMedia(category, app, title)).toBe(playing);
  });
});

describe("time and date", () => {
  it.each([
    [4, "late-night"],
    [5, "morning"],
    [11, "morning"],
    [12, "afternoon"],
    [16, "afternoon"],
    [17, "evening"],
    [21, "evening"],
    [22, "late-night"],
    [0, "late-night"],
  ] as const)("at %i:30 local it is %s", (hour, part) => {
    expect(timeOfDay(new Date(2026, 11, 14, hour, 30).getTime())).toBe(part);
  });

  it("names the local date, not the UTC one", () => {
    // 23:30 UTC on 31 December is already 1 January in Berlin (the tests' zone).
    expect(localDateText(Date.UTC(2026, 11, 31, 23, 30))).toBe("2027-01-01");
    expect(localDateText(new Date(2026, 2, 5, 12).getTime())).toBe("2026-03-05");
  });
});

describe("application ids", () => {
  it("keys an application by its id, else its process name, trimmed and lower-cased", () => {
    expect(pageAppId(" org.gimp.GIMP.desktop ", "gimp")).toBe("org.gimp.gimp.desktop");
    expect(pageAppId("", " Foo ")).toBe("foo");
  });

  it.each([
    ["org.gimp.gimp.desktop", "org.gimp.gimp.desktop", "gimp-2.10", true],
    ["GIMP-2.10", "org.gimp.gimp.desktop", "gimp-2.10", true],
    ["gimp", "org.gimp.gimp.desktop", "gimp-2.10", false],
    ["/usr/bin/foo", "/usr/bin/foo", "foo", true],
    // A path-like rule id must be the application's id; the process name does not do.
    ["/usr/bin/foo", "foo.desktop", "/usr/bin/foo", false],
  ] as const)("rule %s for app %s (process %s): %s", (rule, appId, process, matches) => {
    expect(ruleAppIdMatches(rule, appId, process)).toBe(matches);
  });
});
