// The AI commands on the real executable, with a local HTTP server standing in for a
// "custom" chat-completions service: the connection test, a comment, and the daily limit
// that stops the next one before any request leaves; then keys on a session whose keyring
// cannot take them, and a service that quotes the key back.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  logLines,
  makeHome,
  startDriver,
  startVersionServer,
  storeSettings,
  waitFor,
} from "./harness.mjs";
import { pages } from "./settings-driver.mjs";

/** Answers every request with `reply` (status and body), a chat completion by default. */
function startChatServer() {
  const seen = [];
  const content = '{"mood":"funny","pose":"Wave","message":"Hello from Pimblet!"}';
  const state = {
    reply: {
      status: 200,
      body: JSON.stringify({ model: "stand-in-1", choices: [{ message: { content } }] }),
    },
  };
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      res.writeHead(state.reply.status, { "content-type": "application/json" });
      res.end(state.reply.body);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        seen,
        answer: (status, body) => (state.reply = { status, body }),
        base: `http://127.0.0.1:${server.address().port}/v1/`,
        close: () => {
          server.closeAllConnections();
          return new Promise((r) => server.close(r));
        },
      }),
    ),
  );
}

describe("the AI commands", () => {
  let home;
  let versions;
  let chat;
  let driver;

  before(async () => {
    home = makeHome();
    versions = await startVersionServer("1.3.7");
    chat = await startChatServer();
    driver = await startDriver(home, [versions.flag], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    await chat?.close();
    await versions?.close();
    home?.remove();
  });

  test("the connection test reaches the service and reads its reply", async () => {
    const reply = await driver.invoke("test_ai_connection", {
      provider: "custom",
      model: "stand-in",
      baseUrl: chat.base,
    });
    assert.equal(reply.error, undefined);
    const { latencyMs, ...rest } = reply.value;
    assert.ok(Number.isInteger(latencyMs));
    assert.deepEqual(rest, {
      ok: true,
      code: null,
      model: "stand-in-1",
      mood: "funny",
      detail: "Hello from Pimblet!",
    });
    assert.equal(chat.seen.length, 1);
    assert.equal(chat.seen[0].method, "POST");
    assert.equal(chat.seen[0].url, "/v1/chat/completions");
    assert.equal(chat.seen[0].headers.authorization, undefined);
  });

  test("a counted comment arrives, and the limit stops the next one before it is sent", async () => {
    const request = {
      provider: "custom",
      model: "stand-in",
      baseUrl: chat.base,
      maxTokens: null,
      maxCallsPerDay: 1,
      localDate: "2026-12-14",
      enforceDailyLimit: true,
      avatarName: "Ombrin",
      persona: "mix",
      category: "coding",
      appName: "Code",
      sanitizedTitle: "main.cc",
      streakMinutes: 12,
      timeOfDay: "afternoon",
      recentMessages: [],
      availablePoses: ["wave"],
      lifecycleEvent: "streak",
    };
    const first = await driver.invoke("generate_activity_comment", { request });
    assert.deepEqual(first.value, {
      mood: "funny",
      message: "Hello from Pimblet!",
      model: "stand-in-1",
      pose: "wave",
    });
    const usage = await driver.invoke("get_ai_daily_usage", { localDate: "2026-12-14" });
    assert.deepEqual(usage.value, { date: "2026-12-14", count: 1 });
    const sent = chat.seen.length;
    const second = await driver.invoke("generate_activity_comment", { request });
    assert.equal(second.error, "daily_limit: Daily AI call limit reached (1/1 today)");
    assert.equal(chat.seen.length, sent);
    assert.equal(JSON.parse(readFileSync(join(home.appData, "ai-usage.json"), "utf8")).count, 1);
  });

  test("no key is reported for a service without one, from the session's keyring", async () => {
    const status = await driver.invoke("get_ai_key_status", { provider: "custom" });
    assert.deepEqual(status.value, { hasKey: false, maskedTail: null });
    // The session bus starts the Secret Service on demand, so no private file is used
    // and nothing about keys is logged.
    assert.equal(existsSync(join(home.appData, "ai-secrets.json")), false);
    assert.deepEqual(
      logLines(home).filter((l) => l.includes("pimblet_lib::ai")),
      [],
    );
  });
});

describe("AI keys when the session's keyring cannot take them", () => {
  // The session bus starts GNOME Keyring on demand, with no unlocked default collection
  // and no one to answer its prompt: storing waits on it for good.
  const KEY = "sk-e2e-QuotedBack-0123456789";
  let home;
  let versions;
  let chat;
  let driver;

  before(async () => {
    home = makeHome();
    versions = await startVersionServer("1.3.7");
    chat = await startChatServer();
    await storeSettings(home, {
      ai: { provider: "custom", model: "stand-in", baseUrl: chat.base },
    });
    driver = await startDriver(home, [versions.flag], { settings: true });
  });
  after(async () => {
    await driver?.quit();
    await chat?.close();
    await versions?.close();
    home?.remove();
  });

  test("saving answers in time and keeps the key in the private file", async () => {
    const saved = await driver.invoke("save_ai_api_key", {
      provider: "custom",
      apiKey: ` ${KEY} `,
    });
    assert.equal(saved.error, undefined);
    const { notice, ...status } = saved.value;
    assert.deepEqual(status, { hasKey: true, maskedTail: "••••6789" });
    assert.match(
      notice,
      /^The desktop keyring (did not answer|could not keep the key \(.+\)); the key is kept in a private file$/,
    );
    const file = join(home.appData, "ai-secrets.json");
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { custom: KEY });
    const read = await driver.invoke("get_ai_key_status", { provider: "custom" });
    assert.deepEqual(read.value, { hasKey: true, maskedTail: "••••6789" });
  });

  test("a service quoting the key gets it removed from the answer and the log", async () => {
    chat.answer(
      401,
      JSON.stringify({
        error: {
          message: `Incorrect API key provided: ${KEY}. Find yours at https://example.test.`,
        },
      }),
    );
    const windows = pages(driver);
    await windows.open();
    await windows.settings();
    await driver.evaluate(`
      const listeners = window.__pimblet.listeners;
      const event = "companion://ai-test-result";
      if (!listeners.has(event)) listeners.set(event, new Set());
      window.aiTestResults = [];
      listeners.get(event).add((payload) => window.aiTestResults.push(payload));
      await window.webkit.messageHandlers.pimblet.postMessage({
        cmd: "event|emit",
        args: { event: "companion://ai-test", payload: null },
      });`);
    const [result] = await waitFor(
      "the AI test result",
      async () => {
        const got = await driver.evaluate("return window.aiTestResults;");
        return got.length > 0 && got;
      },
      { timeout: 40000, interval: 250 },
    );
    assert.deepEqual(result, {
      ok: false,
      error:
        "unauthorized: Incorrect API key provided: [redacted]. Find yours at https://example.test.",
    });
    // The key from the private file went to the service, and nowhere else.
    assert.equal(chat.seen.at(-1).headers.authorization, `Bearer ${KEY}`);
    const lines = await waitFor("the failure in the log", () => {
      const all = logLines(home);
      return all.some((l) => l.includes("AI comment test failed")) && all;
    });
    const pieces = Array.from({ length: KEY.length - 7 }, (_, i) => KEY.slice(i, i + 8));
    assert.deepEqual(
      lines.filter((l) => pieces.some((p) => l.includes(p))),
      [],
    );
  });
});
