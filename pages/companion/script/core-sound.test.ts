import { describe, expect, it } from "vitest";

import { ALARM_ALERT_URL } from "../../shared/alarms/alarm-announcement";
import { REMINDER_CHIME_URL } from "../../shared/reminders/reminder-announcement";
import { recordingLogger } from "../../shared/testing/recording-logger";
import { SoundPlayer } from "../reminders/sound-player";
import { coreSoundLoader } from "./core-sound";

function player(refuse: (args: Record<string, unknown>) => string | null = () => null) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const log = recordingLogger();
  const sound = new SoundPlayer(
    coreSoundLoader(async (command, args) => {
      calls.push([command, args]);
      const refusal = refuse(args ?? {});
      if (refusal) throw refusal;
      return null;
    }),
    log,
  );
  return { sound, calls, log };
}

describe("sounds played by the core", () => {
  it.each([
    [REMINDER_CHIME_URL, "chime"],
    [ALARM_ALERT_URL, "alert"],
    ["pimblet://localhost/sounds/alert.wav", "alert"],
  ])("plays %s as %s at half volume", async (url, name) => {
    const { sound, calls } = player();
    await sound.play(url);
    expect(calls).toEqual([["play_sound", { name, volume: 0.5 }]]);
  });

  it("asks nothing while sound is off, and plays again once it is on", async () => {
    const { sound, calls } = player();
    sound.setEnabled(false);
    await sound.play(REMINDER_CHIME_URL);
    expect(calls).toEqual([]);
    sound.setEnabled(true);
    await sound.play(REMINDER_CHIME_URL);
    await sound.play(REMINDER_CHIME_URL);
    expect(calls).toHaveLength(2);
  });

  it.each([
    ["a sound the core does not have", "/sounds/custom.wav", 0],
    ["a refusal", ALARM_ALERT_URL, 1],
  ])("silences %s after one warning; the other sound still plays", async (_name, url, asked) => {
    const { sound, calls, log } = player((args) =>
      args.name === "alert" ? "play_sound: the volume must be 0..1" : null,
    );
    await sound.play(url);
    await sound.play(url);
    await sound.play(REMINDER_CHIME_URL);
    expect(calls.filter(([, args]) => args?.name !== "chime")).toHaveLength(asked);
    expect(calls.at(-1)).toEqual(["play_sound", { name: "chime", volume: 0.5 }]);
    expect(log.lines.map((line) => [line.level, line.message])).toEqual([
      ["warn", `Could not play "${url}"; sounds for it are disabled`],
    ]);
  });
});
