/** clamp(v, lo, hi) as used throughout the pages: lo when lo > hi, else v limited to [lo, hi]. */
export function clamp(value: number, lo: number, hi: number): number {
  return lo > hi ? lo : Math.min(hi, Math.max(lo, value));
}
