import { describe, expect, it } from "vitest";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { SOUND_VOLUME, SoundPlayer, type PlayableSound, type SoundLoader } from "./sound-player";

const CHIME = "/sounds/chime.wav";
const ALERT = "/sounds/alert.wav";
const CUSTOM = "/sounds/custom.wav";

type Failure = "load rejects" | "play throws" | "play rejects";

function sounds(failing: Partial<Record<string, Failure>> = {}) {
  const loads: string[] = [];
  const plays: Array<{ url: string; volume: number }> = [];
  const stops: string[] = [];
  const load: SoundLoader = async (url) => {
    loads.push(url);
    if (failing[url] === "load rejects") throw new Error("decode failed");
    const sound: PlayableSound = {
      play: (volume) => {
        if (failing[url] === "play throws") throw new Error("no output device");
        if (failing[url] === "play rejects") return Promise.reject(new Error("context closed"));
        plays.push({ url, volume });
      },
      stop: () => void stops.push(url),
    };
    return sound;
  };
  const log = recordingLogger();
  return { player: new SoundPlayer(load, log), loads, plays, stops, log };
}

describe("SoundPlayer", () => {
  it("plays at half volume and loads each URL once", async () => {
    const { player, loads, plays } = sounds();
    await Promise.all([player.play(CHIME), player.play(CHIME)]);
    await player.play(CHIME);
    expect(SOUND_VOLUME).toBe(0.5);
    expect(plays).toEqual(Array(3).fill({ url: CHIME, volume: 0.5 }));
    expect(loads).toEqual([CHIME]);
  });

  it.each([[undefined], [""]])("plays nothing without a URL (%j)", async (url) => {
    const { player, loads } = sounds();
    await player.play(url);
    expect(loads).toEqual([]);
  });

  it("plays nothing and loads nothing while switched off, and plays again when on", async () => {
    const { player, loads, plays } = sounds();
    player.setEnabled(false);
    await player.play(CHIME);
    expect([loads, plays]).toEqual([[], []]);
    player.setEnabled(true);
    await player.play(CHIME);
    expect(plays).toEqual([{ url: CHIME, volume: 0.5 }]);
  });

  it("does not start a sound switched off while it was loading", async () => {
    const { player, loads, plays } = sounds();
    const playing = player.play(CHIME);
    player.setEnabled(false);
    await playing;
    expect(loads).toEqual([CHIME]);
    expect(plays).toEqual([]);
  });

  it.each<Failure>(["load rejects", "play throws", "play rejects"])(
    "when %s, that URL is logged once and silenced; others still play",
    async (failure) => {
      const { player, loads, plays, log } = sounds({ [CUSTOM]: failure });
      // Two plays racing the first load must not give two lines either.
      await Promise.all([player.play(CUSTOM), player.play(CUSTOM)]);
      await player.play(CUSTOM);
      await player.play(ALERT);
      expect(log.lines).toEqual([
        {
          level: "warn",
          message: `Could not play "${CUSTOM}"; sounds for it are disabled`,
          detail: expect.any(Error),
        },
      ]);
      expect(loads.filter((url) => url === CUSTOM)).toHaveLength(1);
      expect(plays).toEqual([{ url: ALERT, volume: 0.5 }]);
    },
  );

  it("stops every loaded sound on dispose and plays nothing afterwards", async () => {
    const { player, plays, stops } = sounds();
    await player.play(CHIME);
    await player.play(ALERT);
    player.dispose();
    await player.play(CHIME);
    expect(stops.sort()).toEqual([ALERT, CHIME]);
    expect(plays).toHaveLength(2);
  });
});
