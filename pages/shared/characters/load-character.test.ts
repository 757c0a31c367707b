import { describe, expect, it, vi } from "vitest";
import {
  loadAvatar,
  loadCharacter,
  resolveFrameUrl,
  type CharacterSource,
  type FetchLike,
  type InvokeLike,
  type PosePackMerger,
} from "./load-character";
import { CharacterLoadError } from "./manifest";
import { recordingLogger } from "../testing/recording-logger";

const MANIFEST = {
  schemaVersion: 2,
  id: "ombrin",
  name: "Ombrin",
  version: "1.2.0",
  frameSize: { width: 64, height: 64 },
  movement: {},
  animations: { idle: { format: "png-sequence", frames: ["idle/001.png"] } },
};

function response(status: number, body: string, statusText = "OK") {
  return { ok: status >= 200 && status < 300, status, statusText, text: async () => body };
}

/** Serves manifests by URL; anything else is a 404. */
function fakeFetch(files: Record<string, string>) {
  return vi.fn<FetchLike>(async (url) =>
    url in files ? response(200, files[url]) : response(404, "", "Not Found"),
  );
}

const served = { "/characters/ombrin/character.json": JSON.stringify(MANIFEST) };

async function failure(promise: Promise<unknown>): Promise<CharacterLoadError> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(CharacterLoadError);
  return error as CharacterLoadError;
}

describe("loadCharacter", () => {
  it("loads a bare id as the built-in pack", async () => {
    const fetch = fakeFetch(served);
    const log = recordingLogger();
    const character = await loadCharacter("ombrin", { fetch, log });
    expect(fetch).toHaveBeenCalledWith("/characters/ombrin/character.json");
    expect(character.origin).toBe("bundled");
    expect(character.manifest.name).toBe("Ombrin");
    expect(resolveFrameUrl(character, "idle/001.png")).toBe("/characters/ombrin/idle/001.png");
    expect(log.lines).toEqual([
      {
        level: "info",
        message: 'Loaded character "Ombrin" v1.2.0',
        detail: { animations: ["idle"], origin: "bundled" },
      },
    ]);
  });

  it.each(["/idle/001.png", "idle/001.png"])(
    "resolves the frame path %s without a leading slash",
    async (path) => {
      const character = await loadCharacter("ombrin", {
        fetch: fakeFetch(served),
        log: recordingLogger(),
      });
      expect(resolveFrameUrl(character, path)).toBe("/characters/ombrin/idle/001.png");
    },
  );

  const badJson = "{ nope";
  const jsonReason = (() => {
    try {
      JSON.parse(badJson);
      return "";
    } catch (error) {
      return (error as Error).message;
    }
  })();

  it.each<[string, FetchLike, string]>([
    ["a 404", fakeFetch({}), "Could not read character manifest: HTTP 404 Not Found"],
    [
      "a failed request",
      () => Promise.reject(new Error("connection refused")),
      "Could not read character manifest: connection refused",
    ],
    [
      "a body that is not JSON",
      fakeFetch({ "/characters/ombrin/character.json": badJson }),
      `Could not read character manifest: ${jsonReason}`,
    ],
  ])("fails on %s", async (_, fetch, message) => {
    const error = await failure(loadCharacter("ombrin", { fetch, log: recordingLogger() }));
    expect(error.message).toBe(message);
    expect(error.characterId).toBe("ombrin");
  });

  it("parses given manifest text without fetching, and reports bad JSON", async () => {
    const fetch = fakeFetch(served);
    const source: CharacterSource = {
      id: "user:pip",
      origin: "user",
      resolve: (p) => `asset:${p}`,
      manifestText: badJson,
    };
    const error = await failure(loadCharacter(source, { fetch, log: recordingLogger() }));
    expect(error.message).toBe(`Manifest is not valid JSON: ${jsonReason}`);
    expect(error.characterId).toBe("user:pip");
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("pose packs of built-in characters", () => {
  const pack = (avatarKey: string, packId: string) => ({
    avatarKey,
    packId,
    directory: `/d/${packId}`,
    manifest: "{}",
    modified: 1,
  });

  it("merges only the packs installed for this avatar", async () => {
    const invoke = vi.fn<InvokeLike>(async () => [
      pack("ombrin", "moods"),
      pack("user:pip", "sports"),
      pack("ombrin", "work"),
    ]);
    const merge = vi.fn<PosePackMerger>((character) => ({
      ...character,
      manifest: {
        ...character.manifest,
        animations: { ...character.manifest.animations, sit: character.manifest.animations.idle },
      },
    }));
    const log = recordingLogger();
    const character = await loadCharacter("ombrin", {
      fetch: fakeFetch(served),
      invoke,
      mergePosePacks: merge,
      log,
    });

    expect(invoke).toHaveBeenCalledWith("list_avatar_poses");
    expect(merge.mock.calls[0][1].map((p) => p.packId)).toEqual(["moods", "work"]);
    expect(Object.keys(character.manifest.animations)).toEqual(["idle", "sit"]);
    expect(log.lines).toEqual([
      {
        level: "info",
        message: 'Loaded character "Ombrin" v1.2.0 with 2 pose pack(s)',
        detail: { animations: ["idle", "sit"], origin: "bundled" },
      },
    ]);
  });

  it.each<[string, InvokeLike | undefined]>([
    ["a failing command", () => Promise.reject("Unknown command: list_avatar_poses")],
    ["an answer that is not a list", async () => ({ packs: [] })],
    ["no packs for this avatar", async () => [pack("user:pip", "moods")]],
    ["no command channel", undefined],
  ])("loads without packs on %s", async (_, invoke) => {
    const merge = vi.fn<PosePackMerger>((c) => c);
    const log = recordingLogger();
    await loadCharacter("ombrin", { fetch: fakeFetch(served), invoke, mergePosePacks: merge, log });
    expect(merge).not.toHaveBeenCalled();
    expect(log.messages("info")).toEqual(['Loaded character "Ombrin" v1.2.0']);
  });

  it("does not ask for pose packs for a user avatar", async () => {
    const invoke = vi.fn<InvokeLike>(async () => []);
    const source: CharacterSource = {
      id: "user:pip",
      origin: "user",
      resolve: (p) => p,
      manifestText: JSON.stringify({ ...MANIFEST, id: "pip" }),
      manifestId: "pip",
    };
    const log = recordingLogger();
    await loadCharacter(source, { fetch: fakeFetch({}), invoke, log });
    expect(invoke).not.toHaveBeenCalled();
    expect(log.messages("warn")).toEqual([]);
  });
});

describe("loadAvatar", () => {
  const userSource = (manifestText: string): CharacterSource => ({
    id: "user:pip",
    origin: "user",
    resolve: (p) => p,
    manifestText,
    manifestId: "pip",
  });
  const goodUser = userSource(JSON.stringify({ ...MANIFEST, id: "pip", name: "Pip" }));

  it("loads the requested avatar", async () => {
    const log = recordingLogger();
    const result = await loadAvatar("user:pip", {
      fetch: fakeFetch({}),
      log,
      resolveAvatar: async () => goodUser,
    });
    expect(result.avatarId).toBe("user:pip");
    expect(result.character.manifest.name).toBe("Pip");
    expect(log.messages("error")).toEqual([]);
  });

  it.each<[string, CharacterSource | null, string]>([
    ["is unknown", null, 'Avatar "user:pip" is not in the catalogue'],
    ["has a broken manifest", userSource("[]"), "Manifest is not an object"],
  ])("falls back to ombrin when the avatar %s", async (_, source, reason) => {
    const log = recordingLogger();
    const fetch = fakeFetch(served);
    const resolveAvatar = (id: string) => (id === "user:pip" ? source : null);
    const result = await loadAvatar("user:pip", { fetch, log, resolveAvatar });

    expect(result.avatarId).toBe("ombrin");
    expect(result.character.manifest.name).toBe("Ombrin");
    // The catalogue did not know "ombrin", so it was loaded as the bare built-in id.
    expect(fetch).toHaveBeenCalledWith("/characters/ombrin/character.json");
    expect(log.lines.filter((l) => l.level !== "info")).toEqual([
      { level: "error", message: 'Avatar "user:pip" could not be loaded', detail: reason },
      { level: "warn", message: 'Falling back to "ombrin"' },
    ]);
  });

  it("fails when the default avatar itself cannot be loaded", async () => {
    const error = await failure(
      loadAvatar("ombrin", {
        fetch: fakeFetch({}),
        log: recordingLogger(),
        resolveAvatar: () => null,
      }),
    );
    expect(error.message).toBe('The default avatar "ombrin" could not be loaded');
    expect(error.characterId).toBe("ombrin");
  });

  it("lets a failing fallback propagate", async () => {
    const error = await failure(
      loadAvatar("user:pip", {
        fetch: fakeFetch({}),
        log: recordingLogger(),
        resolveAvatar: () => null,
      }),
    );
    expect(error.message).toBe("Could not read character manifest: HTTP 404 Not Found");
  });
});
