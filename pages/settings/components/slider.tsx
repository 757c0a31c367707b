// A range input with its value beside it. The value can also be typed: a typed number
// is read like the settings model reads one and put on the slider's steps; text that is
// not a number shows a message and changes nothing.
import { useState } from "react";
import { readNumberField, type NumberRange } from "../number-field";

export interface SliderProps {
  value: number;
  range: NumberRange;
  /** Shown after the number, e.g. " min". */
  unit: string;
  label: string;
  onCommit: (value: number) => void;
  /** Shown and typed as the value times this (100 for a percentage), rounded. */
  scale?: number;
}

export function Slider({ value, range, unit, label, onCommit, scale = 1 }: SliderProps) {
  const show = (v: number) => String(scale === 1 ? v : Math.round(v * scale));
  const typedRange =
    scale === 1
      ? range
      : { min: range.min * scale, max: range.max * scale, step: range.step * scale };
  const [text, setText] = useState(show(value));
  const [problem, setProblem] = useState<string | undefined>();
  const [note, setNote] = useState<string | undefined>();

  // A change from elsewhere (another window, a reset) replaces what is shown.
  const [shown, setShown] = useState(value);
  if (value !== shown) {
    setShown(value);
    setText(show(value));
    setProblem(undefined);
  }

  const commitText = () => {
    const reading = readNumberField(text, typedRange, unit);
    if (!reading.ok) {
      setProblem(reading.message);
      return;
    }
    setProblem(undefined);
    setNote(reading.note);
    const next = scale === 1 ? reading.value : Number((reading.value / scale).toFixed(6));
    setText(show(next));
    if (next !== value) onCommit(next);
  };

  return (
    <span className="slider">
      <input
        type="range"
        aria-label={label}
        min={range.min}
        max={range.max}
        step={range.step}
        value={Math.min(range.max, Math.max(range.min, value))}
        onChange={(e) => {
          setNote(undefined);
          onCommit(Number(e.currentTarget.value));
        }}
      />
      <span className="slider-value">
        <input
          type="text"
          inputMode="decimal"
          className={problem ? "number-field text-field-invalid" : "number-field"}
          aria-label={`${label} value`}
          aria-invalid={problem ? true : undefined}
          value={text}
          size={4}
          onChange={(e) => {
            setText(e.currentTarget.value);
            const reading = readNumberField(e.currentTarget.value, typedRange, unit);
            setProblem(reading.ok ? undefined : reading.message);
          }}
          onBlur={commitText}
          onKeyDown={(e) => {
            if (e.key === "Enter") commitText();
            if (e.key === "Escape") {
              setText(show(value));
              setProblem(undefined);
            }
          }}
        />
        <span className="slider-unit">{unit.trim()}</span>
      </span>
      {problem && (
        <span className="field-problem" role="alert">
          {problem}
        </span>
      )}
      {!problem && note && <span className="field-note">{note}</span>}
    </span>
  );
}
