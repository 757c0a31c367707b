import { describe, expect, it } from "vitest";
import { csvField, recordsCsv } from "./break-csv";

describe("the record as CSV", () => {
  it.each([
    ["Drink water", "Drink water"],
    ["Water, then tea", '"Water, then tea"'],
    ['Say "hi"', '"Say ""hi"""'],
    ["Two\r\nlines", '"Two\r\nlines"'],
    ["One\nline feed", '"One\nline feed"'],
    [" spaced ", " spaced "],
    ["", ""],
  ])("writes %j as %j", (value, field) => {
    expect(csvField(value)).toBe(field);
  });

  it("writes a header and one CRLF line per entry, times local with their offset", () => {
    const csv = recordsCsv([
      {
        at: Date.UTC(2025, 0, 6, 8, 0, 5),
        kind: "reminder",
        itemId: "water",
        title: "Drink water",
        outcome: "done",
      },
      {
        at: Date.UTC(2025, 6, 1, 12, 30),
        kind: "alarm",
        itemId: "alarm-m1",
        title: 'Stand-up, "daily"',
        outcome: "snoozed",
      },
    ]);
    expect(csv).toBe(
      "at,kind,id,title,outcome\r\n" +
        "2025-01-06T09:00:05+01:00,reminder,water,Drink water,done\r\n" +
        '2025-07-01T14:30:00+02:00,alarm,alarm-m1,"Stand-up, ""daily""",snoozed\r\n',
    );
  });
});
