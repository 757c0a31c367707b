// The sliced cells as a grid of small previews, each with its name under it; empty cells
// are marked rather than hidden so the grid keeps the sheet's layout.
import type { SliceCell } from "./slicer-client";
import "./slicer.css";

export function CellPreviews({
  cells,
  columns,
  nameOf,
}: {
  cells: readonly SliceCell[];
  columns: number;
  nameOf: (index: number) => string;
}) {
  return (
    <ol
      className="cell-previews"
      aria-label="Sliced poses"
      style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
    >
      {cells.map((cell) => (
        <li key={cell.index} className={cell.isEmpty ? "cell-preview cell-empty" : "cell-preview"}>
          <span className="cell-frame">
            {cell.isEmpty ? (
              <span className="cell-empty-mark">Empty</span>
            ) : (
              <img src={cell.previewUrl} alt={nameOf(cell.index)} />
            )}
          </span>
          <span className="cell-name">{nameOf(cell.index)}</span>
        </li>
      ))}
    </ol>
  );
}
