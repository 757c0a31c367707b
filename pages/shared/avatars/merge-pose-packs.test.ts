import { describe, expect, it } from "vitest";

import {
  builtinCharacterSource,
  loadCharacter,
  resolveFrameUrl,
  type LoadedCharacter,
  type PosePackRecord,
} from "../characters/load-character";
import { recordingLogger } from "../testing/recording-logger";
import { mergePosePacks } from "./merge-pose-packs";

const BUILT_IN = {
  schemaVersion: 2,
  id: "ombrin",
  name: "Ombrin",
  version: "1.0.0",
  frameSize: { width: 256, height: 256 },
  movement: {},
  animations: {
    idle: { format: "png-sequence", frames: ["idle/001.png"] },
    sit: { format: "png-sequence", fps: 4, frames: ["sit/001.png", "sit/002.png"] },
  },
};

async function builtIn(): Promise<LoadedCharacter> {
  return loadCharacter(
    { ...builtinCharacterSource("ombrin"), manifestText: JSON.stringify(BUILT_IN) },
    { fetch: async () => Promise.reject(new Error("no fetch")), log: recordingLogger() },
  );
}

function pack(packId: string, animations: unknown, modified = 1700000000000): PosePackRecord {
  return {
    avatarKey: "ombrin",
    packId,
    directory: `/home/me/.local/share/com.pimblet.app/avatar-poses/ombrin/${packId}`,
    manifest: JSON.stringify({ animations, frameSize: { width: 512, height: 512 } }),
    modified,
  };
}

const EVERYDAY = pack("everyday", {
  sit: {
    format: "png-sequence",
    fps: 4,
    loop: false,
    frames: ["sit-01.png", "sit-02.png", "sit-03.png", "sit-04.png"],
  },
  yawn: {
    format: "png-sequence",
    fps: 4,
    loop: false,
    frames: ["yawn-01.png", "yawn-02.png", "yawn-03.png", "yawn-04.png"],
  },
});

describe("mergePosePacks", () => {
  it("returns the character itself without packs", async () => {
    const character = await builtIn();
    expect(mergePosePacks(character, [])).toBe(character);
  });

  it("keeps a built-in character's own poses and plays the pack's others from the pack folder", async () => {
    const merged = mergePosePacks(await builtIn(), [EVERYDAY]);
    expect(Object.keys(merged.manifest.animations)).toEqual(["idle", "sit", "yawn"]);
    expect(merged.manifest.animations.sit.frames).toEqual(["sit/001.png", "sit/002.png"]);
    expect(resolveFrameUrl(merged, "sit/001.png")).toBe("/characters/ombrin/sit/001.png");
    expect(merged.manifest.animations.yawn).toEqual({
      format: "png-sequence",
      fps: 4,
      loop: false,
      frames: ["yawn-01.png", "yawn-02.png", "yawn-03.png", "yawn-04.png"],
    });
    expect(resolveFrameUrl(merged, "yawn-02.png")).toBe(
      "asset://localhost/home/me/.local/share/com.pimblet.app/avatar-poses/ombrin/everyday/yawn-02.png?v=1700000000000",
    );
    expect(resolveFrameUrl(merged, "/yawn-02.png")).toBe(resolveFrameUrl(merged, "yawn-02.png"));
    expect(resolveFrameUrl(merged, "idle/001.png")).toBe("/characters/ombrin/idle/001.png");
    expect(Object.isFrozen(merged.manifest.animations)).toBe(true);
  });

  it("lets the first pack win, maps frames by their last component and skips broken packs", async () => {
    const broken: PosePackRecord = { ...pack("broken", {}), manifest: "{not json" };
    const later = pack(
      "later",
      {
        yawn: { format: "png-sequence", frames: ["other-yawn.png"] },
        cry: { format: "png-sequence", frames: ["poses/sad/cry-01.png"] },
        bad: { format: "gif", frames: ["x.gif"] },
      },
      5,
    );
    const merged = mergePosePacks(await builtIn(), [broken, EVERYDAY, later]);
    expect(Object.keys(merged.manifest.animations)).toEqual(["idle", "sit", "yawn", "cry"]);
    expect(merged.manifest.animations.yawn.frames[0]).toBe("yawn-01.png");
    expect(resolveFrameUrl(merged, "poses/sad/cry-01.png")).toBe(
      "asset://localhost/home/me/.local/share/com.pimblet.app/avatar-poses/ombrin/later/cry-01.png?v=5",
    );
    expect(resolveFrameUrl(merged, "cry-01.png")).toBe(
      resolveFrameUrl(merged, "poses/sad/cry-01.png"),
    );
  });

  it("gives a user character the animations only: its frames live in its own folder", async () => {
    const user = await loadCharacter(
      {
        id: "user:my-cat",
        origin: "user",
        resolve: (p) => `asset://localhost/avatars/my-cat/${p}?v=1`,
        manifestText: JSON.stringify({ ...BUILT_IN, id: "my-cat" }),
        manifestId: "my-cat",
      },
      { fetch: async () => Promise.reject(new Error("no fetch")), log: recordingLogger() },
    );
    const merged = mergePosePacks(user, [
      pack("everyday", {
        yawn: { format: "png-sequence", frames: ["poses/everyday/yawn-01.png"] },
      }),
    ]);
    expect(Object.keys(merged.manifest.animations)).toEqual(["idle", "sit", "yawn"]);
    expect(merged.resolve).toBe(user.resolve);
    expect(resolveFrameUrl(merged, "poses/everyday/yawn-01.png")).toBe(
      "asset://localhost/avatars/my-cat/poses/everyday/yawn-01.png?v=1",
    );
  });
});
