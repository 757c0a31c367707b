// What kind of work the front application is, whether it plays media, and how the page
// names an application so pose and hide rules can find it.

export type ActivityCategory =
  "coding" | "terminal" | "design" | "writing" | "media" | "chat" | "gaming" | "browser" | "other";

// In order: the first category one of whose patterns the text contains wins.
const APP_PATTERNS: ReadonlyArray<readonly [ActivityCategory, readonly string[]]> = [
  [
    "coding",
    [
      "code",
      "vscode",
      "cursor",
      "windsurf",
      "zed",
      "jetbrains",
      "intellij",
      "idea64",
      "pycharm",
      "webstorm",
      "rustrover",
      "clion",
      "goland",
      "rider",
      "phpstorm",
      "xcode",
      "devenv",
      "visual studio",
      "neovim",
      "nvim",
      "sublime_text",
      "sublime text",
      "antigravity",
      "kiro",
    ],
  ],
  [
    "terminal",
    [
      "windowsterminal",
      "windows terminal",
      "powershell",
      "pwsh",
      "cmd.exe",
      "iterm",
      "terminal",
      "warp",
      "alacritty",
      "wezterm",
      "kitty",
      "hyper",
      "mintty",
    ],
  ],
  [
    "design",
    [
      "figma",
      "blender",
      "photoshop",
      "illustrator",
      "gimp",
      "canva",
      "inkscape",
      "aseprite",
      "affinity",
    ],
  ],
  [
    "writing",
    ["notion", "obsidian", "winword", "microsoft word", "pages", "typora", "scrivener", "logseq"],
  ],
  ["media", ["spotify", "vlc", "netflix", "apple music", "music", "twitch", "mpv"]],
  ["chat", ["discord", "slack", "teams", "whatsapp", "telegram", "messages", "signal"]],
  ["gaming", ["steam", "epicgameslauncher", "epic games", "roblox", "minecraft", "lutris"]],
  [
    "browser",
    ["chrome", "msedge", "edge", "firefox", "safari", "arc", "brave", "vivaldi", "opera"],
  ],
];

// A browser's title can say better what it is used for.
const BROWSER_TITLE_PATTERNS: ReadonlyArray<readonly [ActivityCategory, readonly string[]]> = [
  ["media", ["youtube", "netflix", "twitch", "spotify", "soundcloud", "prime video"]],
  ["writing", ["google docs", "notion", "overleaf"]],
  ["design", ["figma", "canva"]],
  ["coding", ["github", "gitlab", "stack overflow", "codepen", "codesandbox"]],
];

const MEDIA_WORDS = ["youtube", "spotify", "vlc", "netflix", "twitch", "playing"];

function firstMatch(
  text: string,
  table: ReadonlyArray<readonly [ActivityCategory, readonly string[]]>,
): ActivityCategory | null {
  for (const [category, patterns] of table) {
    if (patterns.some((pattern) => text.includes(pattern))) return category;
  }
  return null;
}

export function classifyActivity(
  appName: string,
  processName: string,
  title: string | null,
): ActivityCategory {
  const category = firstMatch(`${appName} ${processName}`.toLowerCase(), APP_PATTERNS);
  if (category === "browser" && title) {
    return firstMatch(title.toLowerCase(), BROWSER_TITLE_PATTERNS) ?? "browser";
  }
  return category ?? "other";
}

export function isPlayingMedia(category: string, appName: string, title: string | null): boolean {
  if (category === "media") return true;
  const name = appName.toLowerCase();
  const heading = (title ?? "").toLowerCase();
  return (
    MEDIA_WORDS.some((word) => name.includes(word) || heading.includes(word)) ||
    (title ?? "").includes("▶")
  );
}

export type TimeOfDay = "morning" | "afternoon" | "evening" | "late-night";

export function timeOfDay(at: number): TimeOfDay {
  const hour = new Date(at).getHours();
  if (hour >= 5 && hour <= 11) return "morning";
  if (hour >= 12 && hour <= 16) return "afternoon";
  if (hour >= 17 && hour <= 21) return "evening";
  return "late-night";
}

/** The local date as the core's daily usage counts it: "2026-12-14". */
export function localDateText(at: number): string {
  const date = new Date(at);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

/** The application id the page keys rules by: the core's `appId`, else the process name. */
export function pageAppId(appId: string | undefined, processName: string): string {
  return (appId || processName).trim().toLowerCase();
}

/**
 * Whether a rule's application id names this application. A path-like id must equal
 * the page's id; a plain one may also name the process.
 */
export function ruleAppIdMatches(ruleAppId: string, appId: string, processName: string): boolean {
  const wanted = ruleAppId.trim().toLowerCase();
  if (wanted.includes("/") || wanted.includes("\\")) return wanted === appId;
  return wanted === processName.trim().toLowerCase() || wanted === appId;
}
