import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { layoutSingle } from "../engine/window-layout";
import { CompanionOverlay, type CompanionOverlayProps } from "./companion-overlay";

const workArea = { x: 0, y: 0, width: 1920, height: 1040 };
const size = { width: 128, height: 128 };

function render(overrides: Partial<CompanionOverlayProps> = {}): string {
  const props: CompanionOverlayProps = {
    visible: true,
    layout: layoutSingle(size, { x: 100, y: 900 }, workArea, false),
    character: size,
    hitbox: { x: 0.25, y: 0.1, width: 0.5, height: 0.9 },
    ...overrides,
  };
  return renderToStaticMarkup(<CompanionOverlay {...props} />);
}

describe("CompanionOverlay", () => {
  it("draws nothing while the character is not visible", () => {
    expect(render({ visible: false, bubbleText: "Hello" })).toBe("");
  });

  it("places the hitbox at the character offset, draws no picture and no bubble", () => {
    const html = render();
    // The core draws the picture beneath the page.
    expect(html).not.toContain("<img");
    expect(html).toContain('style="left:0;top:0;width:128px;height:128px"');
    expect(html).toContain('class="pimblet-hitbox" style="left:25%;top:10%;width:50%;height:90%"');
    expect(html).not.toContain("pimblet-bubble");
  });

  it("carries the bubble's text in a status that paints nothing (the core draws the bubble)", () => {
    const layout = layoutSingle(size, { x: 1750, y: 900 }, workArea, true);
    const html = render({ layout, bubbleText: "Time to   drink\nwater" });
    expect(html).toContain(
      '<p class="pimblet-bubble-status" role="status">Time to drink water</p>',
    );
    expect(html).not.toContain("pimblet-bubble__");
    expect(html).toContain('style="left:112px;top:116px;width:128px;height:128px"');
  });

  it.each([null, "", "  \n "])("draws no bubble for the text %j", (bubbleText) => {
    const layout = layoutSingle(size, { x: 100, y: 900 }, workArea, true);
    expect(render({ layout, bubbleText })).not.toContain("pimblet-bubble");
  });

  it("clips and shifts the hitbox with an entrance and makes a visit inert", () => {
    const html = render({ entrance: { offset: 0.5, tilt: -8 }, reminderVisitMode: true });
    expect(html).toContain("pimblet-character pimblet-character--clipped pimblet-character--inert");
    expect(html).toContain('style="transform:translateX(64px) rotate(-8deg)"');
  });

  it("outlines the hitbox in debug mode", () => {
    expect(render({ debug: true })).toContain('class="pimblet-hitbox pimblet-hitbox--debug"');
  });
});
