// The AI commands on the real executable, with a local HTTP server standing in for a
// "custom" chat-completions service: the connection test, a comment, and the daily limit
// that stops the next one before any request leaves.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { logLines, makeHome, startDriver, startVersionServer } from "./harness.mjs";

function startChatServer() {
  const seen = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      const content = '{"mood":"funny","pose":"Wave","message":"Hello from Pimblet!"}';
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

describe("the AI commands", () => {
  let home;
  let versions;
  let chat;
  let driver;

  before(async () => {
    home = makeHome();
    versions = await startVersionServer("1.3.7");
    chat = await startChatServer();
    driver = await startDriver(home, [versions.flag]);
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
