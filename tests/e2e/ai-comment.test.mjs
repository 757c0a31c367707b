// The settings page's AI test: a local chat-completions server stands in for a "custom"
// provider; the companion shows its comment in the speech bubble and answers the
// settings page with the result.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";

import {
  makeHome,
  startDriver,
  startVersionServer,
  storeSettings,
  waitFor,
  watchBubbles,
} from "./harness.mjs";
import { pages } from "./settings-driver.mjs";

const MESSAGE = "Hello from the stand-in model!";

/** An OpenAI-compatible chat-completions endpoint on 127.0.0.1 that records its requests. */
async function startChatServer() {
  const requests = [];
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body });
      res.writeHead(200, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          id: "chatcmpl-1",
          object: "chat.completion",
          model: "stand-in-1",
          choices: [
            {
              index: 0,
              message: {
                role: "assistant",
                content: `{"mood":"funny","pose":"wave","message":"${MESSAGE}"}`,
              },
              finish_reason: "stop",
            },
          ],
        }),
      );
    });
  });
  await new Promise((resolveListen) => server.listen(0, "127.0.0.1", resolveListen));
  return {
    baseUrl: `http://127.0.0.1:${server.address().port}/v1/`,
    requests,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolveClose) => server.close(resolveClose));
    },
  };
}

describe("the AI comment test", () => {
  let home;
  let chat;
  let versions;
  let driver;
  let windows;
  let bubbles;

  before(async () => {
    home = makeHome();
    chat = await startChatServer();
    versions = await startVersionServer();
    await storeSettings(home, {
      ai: { provider: "custom", model: "stand-in", baseUrl: chat.baseUrl },
    });
    driver = await startDriver(home, [versions.flag], { settings: true });
    bubbles = await watchBubbles(driver);
    windows = pages(driver);
    await windows.open();
  });
  after(async () => {
    await driver?.quit();
    await chat?.close();
    await versions?.close();
    home?.remove();
  });

  test("shows the model's comment on the companion and answers ok", async () => {
    // As the settings page does: listen for the answer, then ask.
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
    const results = await waitFor(
      "the AI test result",
      async () => {
        const got = await driver.evaluate("return window.aiTestResults;");
        return got.length > 0 && got;
      },
      { timeout: 40000, interval: 250 },
    );
    assert.deepEqual(results, [{ ok: true, mood: "funny", message: MESSAGE, model: "stand-in-1" }]);

    // One chat-completions request, without a key, with the test activity in the prompt.
    assert.equal(chat.requests.length, 1);
    const [request] = chat.requests;
    assert.equal(`${request.method} ${request.url}`, "POST /v1/chat/completions");
    assert.equal(request.headers.authorization, undefined);
    const body = JSON.parse(request.body);
    assert.equal(body.model, "stand-in");
    assert.deepEqual(
      body.messages.map((m) => m.role),
      ["system", "user"],
    );
    assert.match(body.messages[0].content, /^You are Pimblet Ombrin, /);

    await windows.companion();
    const text = await waitFor(
      "the speech bubble",
      async () => (await bubbles.all()).find((t) => t.includes(MESSAGE)),
      { timeout: 20000, interval: 250 },
    );
    assert.ok(text.includes(MESSAGE), text);
  });
});
