import { expect, it } from "vitest";
import { indexThumbnailUrl, parseCharacterIndex } from "./character-index";

it.each<[string, unknown, unknown]>([
  [
    "a full entry",
    [{ id: "ombrin", name: "Pimblet Ombrin", thumbnail: "ombrin/thumbnail.png" }],
    [{ id: "ombrin", name: "Pimblet Ombrin", thumbnail: "ombrin/thumbnail.png" }],
  ],
  ["a name defaulting to the id", [{ id: "moth", name: 3 }], [{ id: "moth", name: "moth" }]],
  [
    "entries without a string id or not objects",
    [null, "ombrin", [], { id: 7 }, { name: "x" }, { id: "a" }],
    [{ id: "a", name: "a" }],
  ],
  ["an object instead of a list", { id: "ombrin" }, []],
  ["null", null, []],
])("parses %s", (_, value, expected) => {
  expect(parseCharacterIndex(value)).toEqual(expected);
});

it("makes thumbnail URLs relative to /characters/", () => {
  const [withThumb, without] = parseCharacterIndex([
    { id: "ombrin", thumbnail: "ombrin/thumbnail.png" },
    { id: "moth" },
  ]);
  expect(indexThumbnailUrl(withThumb)).toBe("/characters/ombrin/thumbnail.png");
  expect(indexThumbnailUrl(without)).toBeNull();
});
