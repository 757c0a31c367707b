// Writes RGBA pixels as an indexed PNG (palette + per-entry alpha). The
// drawings have a thousand or so distinct colours, mostly antialiased edges
// and the body's gradient; a 256-entry median-cut palette keeps them visually
// identical at a quarter of the size of a truecolour file.

import zlib from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let crc = 0xffffffff;
  for (const b of buf) crc = CRC_TABLE[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// Median cut over (r, g, b, a); fully transparent pixels get their own entry.
function buildPalette(counts, max) {
  const colors = [];
  for (const [key, n] of counts) {
    if (key === 0) continue;
    colors.push({ c: [(key >>> 24) & 255, (key >>> 16) & 255, (key >>> 8) & 255, key & 255], n });
  }
  const limit = max - 1;
  if (colors.length <= limit) return [[0, 0, 0, 0], ...colors.map((x) => x.c)];
  const boxInfo = (items) => {
    const lo = [255, 255, 255, 255];
    const hi = [0, 0, 0, 0];
    let total = 0;
    for (const it of items) {
      total += it.n;
      for (let k = 0; k < 4; k++) {
        lo[k] = Math.min(lo[k], it.c[k]);
        hi[k] = Math.max(hi[k], it.c[k]);
      }
    }
    let axis = 0;
    let range = -1;
    for (let k = 0; k < 4; k++)
      if (hi[k] - lo[k] > range) {
        range = hi[k] - lo[k];
        axis = k;
      }
    return { items, axis, range, total, score: range * Math.sqrt(total) };
  };
  const boxes = [boxInfo(colors)];
  while (boxes.length < limit) {
    let best = -1;
    for (let i = 0; i < boxes.length; i++)
      if (boxes[i].items.length > 1 && (best < 0 || boxes[i].score > boxes[best].score)) best = i;
    if (best < 0) break;
    const { items, axis, total } = boxes[best];
    items.sort((a, b) => a.c[axis] - b.c[axis]);
    let acc = 0;
    let cut = 1;
    for (let i = 0; i < items.length - 1; i++) {
      acc += items[i].n;
      if (acc >= total / 2) {
        cut = i + 1;
        break;
      }
      cut = i + 1;
    }
    boxes.splice(best, 1, boxInfo(items.slice(0, cut)), boxInfo(items.slice(cut)));
  }
  const pal = [[0, 0, 0, 0]];
  for (const b of boxes) {
    const s = [0, 0, 0, 0];
    for (const it of b.items) for (let k = 0; k < 4; k++) s[k] += it.c[k] * it.n;
    pal.push(s.map((v) => Math.round(v / b.total)));
  }
  return pal;
}

export function encodeIndexed(width, height, rgba) {
  const counts = new Map();
  const px = new Uint32Array(width * height);
  for (let i = 0; i < px.length; i++) {
    const a = rgba[i * 4 + 3];
    // unpremultiplied RGBA; every fully transparent pixel is the same colour
    const key =
      a === 0
        ? 0
        : ((rgba[i * 4] << 24) | (rgba[i * 4 + 1] << 16) | (rgba[i * 4 + 2] << 8) | a) >>> 0;
    px[i] = key;
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const pal = buildPalette(counts, 256);
  const index = new Map();
  for (const key of counts.keys()) {
    if (key === 0) {
      index.set(0, 0);
      continue;
    }
    const c = [(key >>> 24) & 255, (key >>> 16) & 255, (key >>> 8) & 255, key & 255];
    let best = 1;
    let bestD = Infinity;
    for (let j = 1; j < pal.length; j++) {
      const p = pal[j];
      // colour error matters in proportion to how opaque the pixel is
      const w = (c[3] + p[3]) / 510;
      const d =
        w * ((c[0] - p[0]) ** 2 + (c[1] - p[1]) ** 2 + (c[2] - p[2]) ** 2) + 2 * (c[3] - p[3]) ** 2;
      if (d < bestD) {
        bestD = d;
        best = j;
      }
    }
    index.set(key, best);
  }
  const raw = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width + 1)] = 0; // filter: none (best for indexed data)
    for (let x = 0; x < width; x++) raw[y * (width + 1) + 1 + x] = index.get(px[y * width + x]);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 3; // indexed colour
  const plte = Buffer.alloc(pal.length * 3);
  const trns = Buffer.alloc(pal.length);
  pal.forEach((p, i) => {
    plte[i * 3] = p[0];
    plte[i * 3 + 1] = p[1];
    plte[i * 3 + 2] = p[2];
    trns[i] = p[3];
  });
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("PLTE", plte),
    chunk("tRNS", trns),
    chunk("IDAT", zlib.deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
