// Start-up timing marks for bench/startup.mjs: taken on the wall clock at millisecond
// precision (the core's marks use the same clock) and sent to the core's log as one debug
// line once the controller runs. The core keeps debug lines only while a start is traced.
export interface StartupMarks {
  mark(name: string): void;
  /** "startup mark page-<name> at <ms since the epoch>" for each mark, "; " between. */
  text(): string;
}

/** `clock`: wall-clock milliseconds, as precise as the page has them. */
export function startupMarks(clock: () => number): StartupMarks {
  const marks: string[] = [];
  return {
    mark(name) {
      marks.push(`startup mark page-${name} at ${clock().toFixed(1)}`);
    },
    text: () => marks.join("; "),
  };
}
