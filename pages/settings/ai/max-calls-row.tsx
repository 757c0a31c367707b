import { useState } from "react";
import type { AiDailyUsage } from "../../shared/ai-commentary";
import { Row } from "../components/controls";
import {
  formatMaxCalls,
  MAX_CALLS_LIMIT,
  MAX_CALLS_SLIDER,
  maxCallsHint,
  readExactMaxCalls,
} from "./max-calls";

export function MaxCallsRow({
  limit,
  usage,
  onCommit,
}: {
  limit: number;
  usage: AiDailyUsage | null;
  onCommit: (limit: number) => void;
}) {
  const [text, setText] = useState(String(limit));
  // A new limit (from the slider, another window, or the clamped typed value) replaces
  // the text unless the text already says it: "12." stays while the user types on.
  const [seen, setSeen] = useState(limit);
  if (limit !== seen) {
    setSeen(limit);
    if (Number(text) !== limit) setText(String(limit));
  }
  const onSlider = Math.min(limit, MAX_CALLS_SLIDER);

  return (
    <Row label="Max AI calls per day" hint={maxCallsHint(usage, limit)}>
      <span className="slider">
        <input
          type="range"
          aria-label="Max AI calls per day"
          min={0}
          max={MAX_CALLS_SLIDER}
          step={1}
          value={onSlider}
          onChange={(e) => onCommit(Number(e.currentTarget.value))}
        />
        <span className="slider-value">{formatMaxCalls(onSlider)}</span>
        <input
          type="number"
          className="number-field exact-max-calls"
          aria-label="Exact max AI calls per day"
          min={0}
          max={MAX_CALLS_LIMIT}
          value={text}
          onChange={(e) => {
            const typed = e.currentTarget.value;
            setText(typed);
            const value = readExactMaxCalls(typed);
            if (value !== null && value !== limit) onCommit(value);
          }}
          onBlur={() => setText(String(limit))}
        />
      </span>
    </Row>
  );
}
