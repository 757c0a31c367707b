// One pose of a sliced pack, playing its four frames at the pose's own rate.
import { useEffect, useState } from "react";
import type { PoseDefinition } from "../../shared/poses";
import { POSE_TEXTS } from "../../shared/avatars/pose-texts";
import type { SliceCell } from "../slicer/slicer-client";

/** Milliseconds per frame: a rate below 1 counts as 1. */
export function frameInterval(fps: number): number {
  return Math.round(1000 / Math.max(1, fps));
}

export function PosePreviewCard({
  pose,
  frames,
}: {
  pose: PoseDefinition;
  /** The pose's cells in frame order; a missing cell is undefined. */
  frames: readonly (SliceCell | undefined)[];
}) {
  const [frame, setFrame] = useState(0);
  const count = Math.max(1, frames.length);
  useEffect(() => {
    const timer = setInterval(() => setFrame((f) => (f + 1) % count), frameInterval(pose.fps));
    return () => clearInterval(timer);
  }, [pose.fps, count]);
  const cell = frames[frame % count];
  const label = POSE_TEXTS[pose.id].label;
  return (
    <figure className="pose-card" aria-label={label}>
      {cell && !cell.isEmpty ? (
        <img className="pose-frame" src={cell.previewUrl} alt="" />
      ) : (
        <span className="pose-frame pose-frame-empty">No data</span>
      )}
      <figcaption>
        <span className="pose-card-label">{label}</span>
        <span className="pose-card-kind">{pose.motionKind}</span>
      </figcaption>
    </figure>
  );
}
