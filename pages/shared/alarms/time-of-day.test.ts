import { beforeAll, describe, expect, it } from "vitest";
import { formatMinuteOfDay, nextOccurrence, parseMinuteOfDay } from "./time-of-day";

beforeAll(() => {
  // The daylight-saving cases need a zone that has it; `npm test` runs in Europe/Berlin.
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe("Europe/Berlin");
});

describe("formatMinuteOfDay", () => {
  it.each([
    [0, "00:00"],
    [545, "09:05"],
    [1439, "23:59"],
    [1440, "00:00"],
    [-1, "23:59"],
    [425.4, "07:05"],
    [Number.NaN, "00:00"],
  ])("%d reads %s", (value, text) => {
    expect(formatMinuteOfDay(value)).toBe(text);
  });
});

describe("parseMinuteOfDay", () => {
  it.each<[string, number | undefined]>([
    ["7:05", 425],
    ["07:05", 425],
    [" 09:30\t", 570],
    ["0:00", 0],
    ["23:59", 1439],
    ["24:00", undefined],
    ["12:60", undefined],
    ["7:5", undefined],
    ["007:05", undefined],
    ["7:055", undefined],
    ["7.05", undefined],
    ["+7:05", undefined],
    ["7:05 pm", undefined],
    ["", undefined],
    ["٧:٠٥", undefined],
  ])("%j gives %s", (text, minute) => {
    expect(parseMinuteOfDay(text)).toBe(minute);
  });
});

describe("nextOccurrence", () => {
  const local = (y: number, mo: number, d: number, h: number, mi: number, s = 0) =>
    new Date(y, mo - 1, d, h, mi, s).getTime();

  // Expected moments are written in UTC so that the offset each day uses is visible.
  it.each([
    ["later today", 570, local(2027, 1, 11, 8, 0), Date.UTC(2027, 0, 11, 8, 30)],
    ["exactly now: tomorrow", 570, local(2027, 1, 11, 9, 30), Date.UTC(2027, 0, 12, 8, 30)],
    ["a second past: tomorrow", 570, local(2027, 1, 11, 9, 30, 1), Date.UTC(2027, 0, 12, 8, 30)],
    ["across midnight", 15, local(2027, 1, 11, 23, 50), Date.UTC(2027, 0, 11, 23, 15)],
    [
      "a wrapped minute (1500 is 01:00)",
      1500,
      local(2027, 1, 11, 0, 30),
      Date.UTC(2027, 0, 11, 0, 0),
    ],
    // Spring forward on 2027-03-28: clocks jump from 02:00 to 03:00.
    ["skipped 02:30 rings at 03:30", 150, local(2027, 3, 28, 0, 0), Date.UTC(2027, 2, 28, 1, 30)],
    ["07:00 the day after the jump", 420, local(2027, 3, 27, 7, 0), Date.UTC(2027, 2, 28, 5, 0)],
    ["07:00 the day before the jump", 420, local(2027, 3, 26, 7, 0), Date.UTC(2027, 2, 27, 6, 0)],
    // Fall back on 2027-10-31: clocks go from 03:00 back to 02:00.
    [
      "repeated 02:30 is its first occurrence",
      150,
      local(2027, 10, 31, 0, 0),
      Date.UTC(2027, 9, 31, 0, 30),
    ],
    [
      "repeated 02:30, once passed, is tomorrow's",
      150,
      Date.UTC(2027, 9, 31, 1, 10),
      Date.UTC(2027, 10, 1, 1, 30),
    ],
    [
      "07:00 the day after falling back",
      420,
      local(2027, 10, 30, 7, 0),
      Date.UTC(2027, 9, 31, 6, 0),
    ],
  ])("%s", (_, minute, now, expected) => {
    expect(new Date(nextOccurrence(minute, now)).toISOString()).toBe(
      new Date(expected).toISOString(),
    );
  });
});
