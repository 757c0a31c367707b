// What a typed number becomes: checked the way the settings model reads numbers (finite
// numbers only, clamped to the range), then put on the slider's steps.

export interface NumberRange {
  readonly min: number;
  readonly max: number;
  readonly step: number;
}

export type NumberReading =
  | { readonly ok: true; readonly value: number; readonly note?: string }
  | { readonly ok: false; readonly message: string };

const STRICT_NUMBER = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

/** Snaps to min + k·step (halves up) inside [min, max]. */
export function snapToRange(value: number, { min, max, step }: NumberRange): number {
  const clamped = Math.min(max, Math.max(min, value));
  const snapped = min + Math.round((clamped - min) / step) * step;
  // Floating steps (0.25) must not leave 1.2500000001 behind.
  return Math.min(max, Number(snapped.toFixed(6)));
}

export function readNumberField(text: string, range: NumberRange, unit = ""): NumberReading {
  const trimmed = text.trim();
  const span = `${range.min} to ${range.max}${unit}`;
  if (!STRICT_NUMBER.test(trimmed)) return { ok: false, message: `Enter a number from ${span}` };
  const typed = Number(trimmed);
  if (!Number.isFinite(typed)) return { ok: false, message: `Enter a number from ${span}` };
  const value = snapToRange(typed, range);
  if (typed < range.min || typed > range.max)
    return { ok: true, value, note: `Kept within ${span}` };
  return { ok: true, value };
}
