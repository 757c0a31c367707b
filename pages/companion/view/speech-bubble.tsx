// The speech bubble: a rounded body at the bottom of its area and three dots trailing
// down to the speaker's head. It pops in from slightly smaller and lower, about the tail.
import { memo } from "react";
import { bubbleDisplayText, tailDots } from "./overlay-geometry";

export interface SpeechBubbleProps {
  text: string;
  left: number;
  top: number;
  width: number;
  /** Down to the speaker's head; the body sits at the bottom. */
  height: number;
  /** The tail point, relative to the bubble's left edge. */
  tailX: number;
}

export const SpeechBubble = memo(function SpeechBubble({
  text,
  left,
  top,
  width,
  height,
  tailX,
}: SpeechBubbleProps) {
  return (
    <div
      className="pimblet-bubble"
      role="status"
      style={{ left, top, width, height, transformOrigin: `${tailX}px 100%` }}
    >
      <div className="pimblet-bubble__body">
        <p className="pimblet-bubble__text">{bubbleDisplayText(text)}</p>
      </div>
      {tailDots(tailX).map((dot) => (
        <span
          key={dot.size}
          className="pimblet-bubble__dot"
          style={{ left: dot.left, bottom: dot.bottom, width: dot.size, height: dot.size }}
        />
      ))}
    </div>
  );
});
