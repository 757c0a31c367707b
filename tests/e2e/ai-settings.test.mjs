// The settings page's AI section on the real executable: the "custom" service pointed at
// a local chat-completions server, a key saved into the session's keyring and never shown
// back, the connection test with its latency, and a key store that refuses.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { makeHome, sleep, startDriver, startVersionServer, waitFor } from "./harness.mjs";
import { database, pages } from "./settings-driver.mjs";

function startChatServer() {
  const seen = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ url: req.url, headers: req.headers, body });
      const content = '{"mood":"funny","message":"Hello from Pimblet!"}';
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ model: "stand-in-1", choices: [{ message: { content } }] }));
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        seen,
        base: `http://127.0.0.1:${server.address().port}/v1/`,
        close: () => {
          server.closeAllConnections();
          return new Promise((r) => server.close(r));
        },
      }),
    ),
  );
}

const KEY = "sk-e2e-Stand1nKey";
const SHOTS = process.env.PIMBLET_SCREENSHOTS;

/**
 * An unlocked GNOME Keyring in the throwaway home, answering as the Secret Service on the
 * test's session bus in place of one started on demand (whose login collection is locked,
 * so storing a key would wait for a password prompt).
 */
function startKeyring(home) {
  const run = join(home.base, "run");
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const child = spawn(
    "gnome-keyring-daemon",
    ["--foreground", "--replace", "--unlock", "--components=secrets"],
    {
      env: { ...home.env, HOME: home.base, XDG_RUNTIME_DIR: run },
      stdio: ["pipe", "pipe", "ignore"],
    },
  );
  child.stdin.end("throwaway-password");
  const exited = new Promise((r) => child.on("exit", r));
  return new Promise((resolve, reject) => {
    let out = "";
    child.on("exit", (code) => reject(new Error(`gnome-keyring-daemon exited (${code})`)));
    child.stdout.on("data", (d) => {
      out += d;
      // It prints its control address once it owns the bus name.
      if (out.includes("GNOME_KEYRING_CONTROL"))
        resolve({
          stop: async () => {
            if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
            await exited;
          },
        });
    });
  });
}

describe("the AI section", () => {
  let home;
  let versions;
  let chat;
  let driver;
  let ui;
  let keyring;

  before(async () => {
    home = makeHome();
    keyring = await startKeyring(home);
    versions = await startVersionServer();
    chat = await startChatServer();
    driver = await startDriver(home, [versions.flag], { settings: true });
    ui = pages(driver);
    await ui.open();
    await ui.clickButton("AI", "Settings sections");
    // The Reminders and Alarms sections stay mounted (hidden), so their cards come first.
    await waitFor("the AI section", () =>
      driver.evaluate(
        "return [...document.querySelectorAll('.card-title')].some((t) => t.textContent === 'AI Companion');",
      ),
    );
  });
  after(async () => {
    await driver?.quit();
    await chat?.close();
    await versions?.close();
    await keyring?.stop();
    home?.remove();
  });

  const status = () => ui.text('[role="status"].ai-status');
  const stored = () =>
    JSON.parse(
      database(home).query("SELECT value FROM settings WHERE key = 'settings'")[0]?.value ?? "{}",
    ).ai;

  test("a custom service with a saved key passes the connection test", async () => {
    await ui.choose("AI provider", "custom");
    await waitFor("the Base URL row", () => ui.exists('input[aria-label="AI base URL"]'));
    await ui.type('input[aria-label="AI base URL"]', chat.base);
    await ui.type('input[aria-label="AI model"]', "stand-in");
    await waitFor("the stored service", () => {
      const ai = stored();
      return ai?.provider === "custom" && ai.baseUrl === chat.base && ai.model === "stand-in";
    });

    await ui.type('input[aria-label="AI API key"]', `  ${KEY}  `);
    await ui.clickButton("Save key");
    const hint = "Saved (••••nKey) — stored locally, never sent to the webview";
    await waitFor("the saved key's hint", () =>
      driver.evaluate("return document.body.innerText.includes(args[0]);", hint),
    );
    // The field is emptied and the key appears nowhere in the page.
    assert.equal(
      await driver.evaluate(
        "return document.querySelector('input[aria-label=\"AI API key\"]').value;",
      ),
      "",
    );
    assert.equal(
      await driver.evaluate(
        "return document.documentElement.outerHTML.includes(args[0]) || document.body.innerText.includes(args[0]);",
        KEY,
      ),
      false,
    );

    await ui.clickButton("Test connection");
    const line = await waitFor(
      "the connection result",
      async () => {
        const text = await status();
        return text?.startsWith("Connected") && text;
      },
      { timeout: 40000 },
    );
    assert.match(line, /^Connected in \d+ms · stand-in-1 \[funny\] — "Hello from Pimblet!"$/);
    // The key went to the service, trimmed.
    assert.equal(chat.seen.at(-1).headers.authorization, `Bearer ${KEY}`);

    // The same service through the companion: the page's round trip over the events.
    await ui.clickButton("Test on companion");
    const shown = await waitFor(
      "the companion's answer",
      async () => {
        const text = await status();
        return text?.startsWith("Shown") && text;
      },
      { timeout: 40000 },
    );
    assert.equal(shown, 'Shown on companion [funny] (stand-in-1): "Hello from Pimblet!"');
  });

  test("a key store that refuses shows its message and the window stays usable", async () => {
    // An unreadable old key file is reported and never overwritten.
    mkdirSync(home.appData, { recursive: true });
    writeFileSync(join(home.appData, "ai-secrets.json"), "{ not json");
    await ui.type('input[aria-label="AI API key"]', "sk-another-key");
    await ui.clickButton("Save key");
    const line = await waitFor("the refusal", async () => {
      const text = await status();
      return text?.startsWith("Could not") && text;
    });
    assert.match(line, /^Could not parse secrets file: not valid JSON \(at byte \d+\)$/);
    // Still usable: another setting is saved at once.
    await ui.click('input[aria-label="Share window titles"]');
    await waitFor("the stored change", () => stored()?.shareWindowTitles === false);
  });

  test("a pose rule and an exclusion chip, as the lower half of the section shows them", async () => {
    await ui.clickButton("+ Add pose rule");
    await waitFor("the stored rule", () => stored()?.poseRules?.length === 1);
    await ui.choose("Match type", "category");
    await waitFor("the category rule", () => stored().poseRules[0].matchType === "category");
    // The new rule's field is empty: typed into without WebDriver's clear, which WebKit
    // refuses for a field inside the sideways-scrolling table.
    await waitFor("the category field", () => ui.exists('input[aria-label="Rule category"]'));
    const category = await ui.find('input[aria-label="Rule category"]');
    await driver.request("POST", `/element/${category}/value`, { text: "coding" });
    await ui.type('textarea[aria-label="Excluded app keywords"]', "slack, bank");
    await ui.click('input[aria-label="Share window titles"]'); // leaves the text area
    await waitFor("the stored keywords", () => stored().excludedApps.join() === "slack,bank");
    assert.equal(stored().poseRules[0].match, "coding");
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      await driver.evaluate("document.querySelector('.panel').scrollTo({ top: 1e6 });");
      await sleep(300);
      await ui.screenshot(join(SHOTS, "settings-ai-rules-light.png"));
    }
  });
});
