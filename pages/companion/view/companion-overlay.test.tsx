import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { layoutDuo, layoutSingle } from "../engine/window-layout";
import type { FrameSource } from "./character-view";
import { CompanionOverlay, type CompanionOverlayProps } from "./companion-overlay";

const workArea = { x: 0, y: 0, width: 1920, height: 1040 };
const size = { width: 128, height: 128 };

function frames(clip: string, frameUrl: string): FrameSource {
  return { getState: () => ({ clip, frameUrl }), subscribe: () => () => undefined };
}

// Pose clips are drawn facing right; everything else faces left in this pack.
const sourceFacing = (clip: string) => (clip === "yoga" ? "right" : "left");

function render(overrides: Partial<CompanionOverlayProps> = {}): string {
  const props: CompanionOverlayProps = {
    visible: true,
    layout: layoutSingle(size, { x: 100, y: 900 }, workArea, false),
    character: { frames: frames("idle", "/idle-0.png"), ...size, facing: "left", sourceFacing },
    hitbox: { x: 0.25, y: 0.1, width: 0.5, height: 0.9 },
    ...overrides,
  };
  return renderToStaticMarkup(<CompanionOverlay {...props} />);
}

describe("CompanionOverlay", () => {
  it("draws nothing while the character is not visible", () => {
    expect(render({ visible: false, bubbleText: "Hello" })).toBe("");
  });

  it("draws the frame at the character offset with its hitbox and no bubble", () => {
    const html = render();
    expect(html).toContain(
      '<img class="pimblet-frame" src="/idle-0.png" alt="" draggable="false"/>',
    );
    expect(html).toContain('style="left:0;top:0;width:128px;height:128px"');
    expect(html).toContain('class="pimblet-hitbox" style="left:25%;top:10%;width:50%;height:90%"');
    expect(html).not.toContain("pimblet-bubble");
  });

  it.each([
    // clip, direction, mirrored?
    ["idle", "left", false],
    ["idle", "right", true],
    ["yoga", "right", false],
    ["yoga", "left", true],
  ] as const)("mirrors %s facing %s: %s", (clip, facing, mirrored) => {
    const html = render({
      character: { frames: frames(clip, "/f.png"), ...size, facing, sourceFacing },
    });
    expect(html.includes("pimblet-frame--mirrored")).toBe(mirrored);
    // The hitbox is never mirrored.
    expect(html).toContain("left:25%");
  });

  it("draws the bubble above the character with its tail and status role", () => {
    const layout = layoutSingle(size, { x: 1750, y: 900 }, workArea, true);
    const html = render({ layout, bubbleText: "Time to   drink\nwater" });
    expect(html).toContain(
      '<div class="pimblet-bubble" role="status" style="left:0;top:0;width:240px;height:116px;transform-origin:176px 100%">',
    );
    expect(html).toContain('<p class="pimblet-bubble__text">Time to drink water</p>');
    expect(html).toContain("left:171px;bottom:24px;width:10px;height:10px");
    expect(html).toContain('style="left:112px;top:116px;width:128px;height:128px"');
    // Drawing order: bubble before the character.
    expect(html.indexOf("pimblet-bubble")).toBeLessThan(html.indexOf("pimblet-character"));
  });

  it.each([null, "", "  \n "])("draws no bubble for the text %j", (bubbleText) => {
    const layout = layoutSingle(size, { x: 100, y: 900 }, workArea, true);
    expect(render({ layout, bubbleText })).not.toContain("pimblet-bubble");
  });

  it("draws a visiting partner behind the main character, faded and inert", () => {
    const layout = layoutDuo(
      { size, position: { x: 600, y: 900 } },
      { size, position: { x: 742, y: 900 } },
      workArea,
      true,
      "partner",
    );
    const partner = {
      frames: frames("wave", "/p.png"),
      ...size,
      facing: "left" as const,
      sourceFacing,
      opacity: 0.5,
    };
    const html = render({ layout, partner, bubbleText: "Hi!" });
    expect(html).toContain(
      '<div class="pimblet-character pimblet-character--inert" style="left:142px;top:116px;width:128px;height:128px;opacity:0.5">',
    );
    expect(html.indexOf('src="/p.png"')).toBeLessThan(html.indexOf('src="/idle-0.png"'));
    expect(html).toContain("left:30px;top:0;width:240px;height:116px");
    // Only the main character has a hitbox.
    expect(html.match(/pimblet-hitbox/g)).toHaveLength(1);
  });

  it("leaves the partner out of a single layout", () => {
    const partner = {
      frames: frames("wave", "/p.png"),
      ...size,
      facing: "left" as const,
      sourceFacing,
      opacity: 1,
    };
    expect(render({ partner })).not.toContain("/p.png");
  });

  it("clips and shifts the picture during an entrance and makes a visit inert", () => {
    const html = render({ entrance: { offset: 0.5, tilt: -8 }, reminderVisitMode: true });
    expect(html).toContain("pimblet-character pimblet-character--clipped pimblet-character--inert");
    expect(html).toContain('style="transform:translateX(64px) rotate(-8deg)"');
  });

  it("outlines the hitbox in debug mode", () => {
    expect(render({ debug: true })).toContain('class="pimblet-hitbox pimblet-hitbox--debug"');
  });

  it("draws no picture while the player has no frame", () => {
    const html = render({
      character: { frames: frames("idle", ""), ...size, facing: "left", sourceFacing },
    });
    expect(html).not.toContain("<img");
  });
});
