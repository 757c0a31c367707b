// The erase controls shown once a sheet is sliced: the green-halo switch (which raises a
// low tolerance and asks for a fresh slice), the tolerance slider (which only changes the
// value) and "Re-apply erase". All wait while slicing runs or the erase is off.
import { useId } from "react";
import { OPTIMIZED_TOLERANCE } from "./slice-sheet";
import "./slicer.css";

export const TOLERANCE_RANGE = { min: 40, max: 140, step: 4 } as const;

export interface EraseSettings {
  readonly tolerance: number;
  readonly optimize: boolean;
}

export interface EraseControlsProps {
  readonly removeBackground: boolean;
  readonly tolerance: number;
  readonly optimize: boolean;
  /** True while a slice runs. */
  readonly busy: boolean;
  /** New settings; `reslice` when the sheet should be sliced again with them at once. */
  readonly onChange: (next: EraseSettings, reslice: boolean) => void;
  readonly onReapply: () => void;
}

export function EraseControls({
  removeBackground,
  tolerance,
  optimize,
  busy,
  onChange,
  onReapply,
}: EraseControlsProps) {
  const disabled = busy || !removeBackground;
  const sliderId = useId();
  return (
    <div className="erase-controls" role="group" aria-label="Background erase">
      <label className="check-line">
        <input
          type="checkbox"
          checked={optimize}
          disabled={disabled}
          onChange={(e) => {
            const on = e.currentTarget.checked;
            const raised = on && tolerance < OPTIMIZED_TOLERANCE ? OPTIMIZED_TOLERANCE : tolerance;
            onChange({ optimize: on, tolerance: raised }, true);
          }}
        />
        Optimize background erase (remove green halo &amp; fringe)
      </label>
      <div className="erase-tolerance">
        <label htmlFor={sliderId}>Tolerance ({tolerance})</label>
        <input
          id={sliderId}
          type="range"
          min={TOLERANCE_RANGE.min}
          max={TOLERANCE_RANGE.max}
          step={TOLERANCE_RANGE.step}
          value={tolerance}
          disabled={disabled}
          onChange={(e) => onChange({ optimize, tolerance: Number(e.currentTarget.value) }, false)}
        />
        <button
          type="button"
          className="button button-normal"
          disabled={disabled}
          onClick={onReapply}
        >
          Re-apply erase
        </button>
      </div>
    </div>
  );
}
